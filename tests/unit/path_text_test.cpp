/*
 * Table tests for path helpers: turning a path into its long-prefixed full form, taking the folder
 * part before the last separator, and deciding whether a file name is stored as written. The
 * long-form cases run as a parameterised suite named through CaseName. The other two tests loop
 * over local tables and print the input that failed.
 */
#include "PathText.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

struct LongFormCase {
    const wchar_t* path;
    const wchar_t* longForm;
};

// gtest prints a failing parameter through this, using its case name rather than raw bytes.
void PrintTo(const LongFormCase& c, std::ostream* os) { *os << CaseName(std::wstring(c.path)); }

class LongPathFormTest : public ::testing::TestWithParam<LongFormCase> {};

TEST_P(LongPathFormTest, IsTheFullPathBehindTheLongPrefix)
{
    EXPECT_EQ(std::wstring(GetParam().longForm), ToLongPathForm(GetParam().path));
}

// The cases cover forward slashes with "." and ".." resolved, a trailing space dropped, a UNC
// share mapped to the UNC prefix, and a path already prefixed kept as written, trailing dot
// included.
const LongFormCase kLongForms[] = {
    {L"C:\\Games\\Client", L"\\\\?\\C:\\Games\\Client"},
    {L"C:/Games/./Updater/../Client", L"\\\\?\\C:\\Games\\Client"},
    {L"C:\\Games\\data ", L"\\\\?\\C:\\Games\\data"},
    {L"\\\\server\\share\\vemo", L"\\\\?\\UNC\\server\\share\\vemo"},
    {L"\\\\?\\C:\\Games\\a.", L"\\\\?\\C:\\Games\\a."},
};

INSTANTIATE_TEST_SUITE_P(Paths, LongPathFormTest, ::testing::ValuesIn(kLongForms),
                         [](const ::testing::TestParamInfo<LongFormCase>& info) { return CaseName(std::wstring(info.param.path)); });

TEST(PathText, FolderPartIsWhatPrecedesTheLastSeparator)
{
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\dir\\up\\update.exe", L"C:\\dir\\up"},
        {L"C:\\update.exe", L"C:"},
        {L"C:/dir/up/update.exe", L"C:/dir/up"},
        {L"C:\\dir/up/update.exe", L"C:"},  // a backslash wins over later slashes
        {L"update.exe", L"update.exe"},
        {L"", L""},
    };
    // A name with no separator is returned whole, as the update.exe row shows.
    for (const auto& c : cases)
        EXPECT_EQ(c.folder, GetFolderPart(c.path)) << c.path;
}

TEST(PathText, PlainFileNamesAreThoseWindowsStoresAsWrittenInTheirFolder)
{
    const struct {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"patch.zip", true},      {L"更新包 1.zip", true},  {L".hidden", true},        {L"a..b", true},
        {L"CONFIG.SYS", true},     {L"COM10", true},         {L"LPTX.txt", true},       {L"nul_", true},
        {L"", false},              {L".", false},            {L"..", false},            {L"a/b", false},
        {L"a\\b", false},          {L"c:x", false},          {L"a*", false},            {L"a?", false},
        {L"a<b", false},           {L"a>b", false},          {L"a|b", false},           {L"a\"b", false},
        {L"a\tb", false},          {L"a.", false},           {L"a ", false},            {L"CON", false},
        {L"con.zip", false},       {L"Nul .txt", false},     {L"aux", false},           {L"PRN.x.y", false},
        {L"COM1", false},          {L"lpt9.log", false},     {L"COM0", false},          {L"COM\u00B9", false},
        {L"CONIN$", false},        {L"conout$.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.plain, IsPlainFileName(c.name)) << std::string(c.name, c.name + wcslen(c.name));
}

}  // namespace
