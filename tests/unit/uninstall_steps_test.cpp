#include "PathText.h"
#include "RealLocation.h"
#include "SystemHelpers.h"
#include "UninstallKey.h"
#include "UninstallSteps.h"
#include "UniqueHandle.h"
#include "WriteLogFile.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "ScratchFiles.h"
#include "StandInProcess.h"
#include "TempFolder.h"
#include "TestRegistry.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// One row for the install-folder parser: an uninstall string and the folder it must yield, where
// nullptr means the string must be rejected.
struct FolderCase {
    const wchar_t* uninstallString;
    const wchar_t* folder;  // NULL: no folder
};

// Lets the test framework print a row by its uninstall string when a case fails.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.uninstallString); }

class InstallFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InstallFolderTest, IsTheFolderOfTheFilesPathWhenThatIsAFolderOfItsOwn)
{
    // Starts non-empty so the test can check that the parser clears the output on rejection and
    // overwrites it on success rather than appending.
    std::wstring folder = L"stale";
    const bool found = InstallFolderFromUninstallString(GetParam().uninstallString, folder);
    EXPECT_EQ(GetParam().folder != nullptr, found);
    EXPECT_EQ(std::wstring(GetParam().folder ? GetParam().folder : L""), folder);
}

// The accepted rows show that quotes around the path and arguments after the file name are
// dropped. The folder is cut at the last separator before the file name, and earlier doubled or
// mixed separators are kept verbatim, so "vemo\\\\remover.exe" yields "vemo\\". Rows are rejected
// when the file sits directly in a drive or share root, or the path is relative or drive-less.
// Rejection also covers a path that holds "..", ".", a stream colon, a device name, a trailing
// dot, an unbalanced quote, or a "\\\\?\\" or "\\\\.\\" prefix.
const FolderCase kFolders[] = {
    {L"C:\\Program Files\\vemo\\remover.exe", L"C:\\Program Files\\vemo"},
    {L"\"C:\\Program Files\\vemo\\remover.exe\"", L"C:\\Program Files\\vemo"},
    {L"D:\\游戏\\Lurin加速器\\remover.exe", L"D:\\游戏\\Lurin加速器"},
    {L"C:\\a\\b\\", L"C:\\a\\b"},
    {L"\\\\server\\share\\vemo\\remover.exe", L"\\\\server\\share\\vemo"},
    {L"C:\\remover.exe", nullptr},
    {L"\\\\server\\share\\remover.exe", nullptr},
    {L"remover.exe", nullptr},
    {L"vemo\\remover.exe", nullptr},
    {L"\\vemo\\remover.exe", nullptr},
    {L"C:\\vemo\\..\\remover.exe", nullptr},
    {L"C:\\a\\..\\..\\b\\remover.exe", nullptr},
    {L"\"C:\\vemo\\remover.exe", nullptr},
    {L"C:\\vemo:stream\\remover.exe", nullptr},
    {L"C:\\\\remover.exe", nullptr},
    {L"C:/\\remover.exe", nullptr},
    {L"C:\\Program Files/..\\remover.exe", nullptr},
    {L"C:\\Program Files\\vemo\\sub/../..\\remover.exe", nullptr},
    {L"C:\\x\\./..\\remover.exe", nullptr},
    {L"C:\\x/.\\remover.exe", nullptr},
    {L"\\\\srv\\share\\x/..\\remover.exe", nullptr},
    {L"//srv/share\\remover.exe", nullptr},
    {L"\\\\?\\C:\\vemo\\remover.exe", nullptr},
    {L"\\\\.\\C:\\vemo\\remover.exe", nullptr},
    {L"C:\\vemo.\\remover.exe", nullptr},
    {L"C:\\vemo\\NUL\\remover.exe", nullptr},
    {L"C:/Program Files/vemo\\remover.exe", L"C:/Program Files/vemo"},
    {L"C:\\Program Files\\\\vemo\\remover.exe", L"C:\\Program Files\\\\vemo"},
    {L"C:\\Program Files\\vemo\\\\remover.exe", L"C:\\Program Files\\vemo\\"},
    {L"C:\\Program Files\\vemo/\\remover.exe", L"C:\\Program Files\\vemo/"},
    {L"C:/Program Files/vemo//remover.exe", L"C:/Program Files/vemo/"},
    {L"C:\\Program Files\\vemo/remover.exe", L"C:\\Program Files\\vemo"},
    {L"\"C:\\Program Files\\vemo/remover.exe\"", L"C:\\Program Files\\vemo"},
    {L"C:\\Program Files\\vemo app/remover.exe", L"C:\\Program Files\\vemo app"},
    {L"C:\\Games\\vemo/bin/remover.exe", L"C:\\Games\\vemo/bin"},
    {L"C:/Program Files/vemo/remover.exe", L"C:/Program Files/vemo"},
    {L"C:/remover.exe", nullptr},
    {L"\\\\srv\\share/remover.exe", nullptr},
    {L"C:\\Program Files\\vemo\\remover.exe /S", L"C:\\Program Files\\vemo"},
    {L"C:\\Program Files\\vemo/remover.exe /S", L"C:\\Program Files\\vemo"},
    {L"C:\\vemo\\remover.exe /D=C:/other/place", L"C:\\vemo"},
    {L"C:\\Program Files\\vemo/../remover.exe", nullptr},
    {L"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Values, InstallFolderTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             // Names each instance after its uninstall string, so a failure report
                             // shows which string broke.
                             return CaseName(info.param.uninstallString);
                         });

TEST(InstallFolder, HoldsAtMostItsLimit)
{
    const std::wstring base = L"C:\\";
    // Builds a folder of exactly kInstallFolderLimit characters: "C:\\" is 3 characters and the
    // rest is 'a'. Adding one more 'a' then gives a folder one character over the limit, which
    // must be refused with the output emptied.
    const std::wstring longest = base + std::wstring(kInstallFolderLimit - base.size(), L'a');
    std::wstring folder;
    EXPECT_TRUE(InstallFolderFromUninstallString(longest + L"\\remover.exe", folder));
    EXPECT_EQ(longest, folder);
    EXPECT_FALSE(InstallFolderFromUninstallString(longest + L"a\\remover.exe", folder));
    EXPECT_EQ(L"", folder);
}

// One spelling of the install folder as an uninstall key might hold it, and whether
// JudgeInstallFolder must accept that spelling.
struct JudgementCase {
    const char* name;
    std::wstring (*spelling)(const std::wstring& scratch);  // the folder as the key names it
    // True when the spelling must give back the same path, the made folder's real location and a
    // live hold; false when all three must come back empty.
    bool judged;
};

void PrintTo(const JudgementCase& c, std::ostream* os) { *os << c.name; }

// An install folder "vemo long name" in a scratch folder, beside a link "link" that leads to it,
// a link "above" that leads to the scratch folder itself, and a file.
class JudgedInstallFolderTest : public ::testing::TestWithParam<JudgementCase> {
protected:
    void SetUp() override
    {
        // The install folder is made before the links, because the "link" entry must point at an
        // existing folder.
        MakeFolder(m_install);
        Touch(m_scratch.Child(L"file.txt"));
        ASSERT_TRUE(m_link.Make(m_scratch.Child(L"link"), m_install, true));
        ASSERT_TRUE(m_above.Make(m_scratch.Child(L"above"), m_scratch.Path(), true));
    }

    CTempFolder m_scratch;
    const std::wstring m_install = m_scratch.Child(L"vemo long name");
    CFileLink m_link, m_above;
};

TEST_P(JudgedInstallFolderTest, IsTheFolderTheKeyNamesWithNoLinkOnTheWay)
{
    // Each row turns the scratch folder's path into its own spelling of the install folder, so one
    // fixture serves every row.
    const std::wstring spelt = GetParam().spelling(m_scratch.Path());
    const JudgedInstallFolder judged = JudgeInstallFolder(spelt);
    if (GetParam().judged) {
        EXPECT_EQ(spelt, judged.path);
        // However the folder is spelt, its real location must equal that of the folder as made.
        EXPECT_EQ(GetRealLocation(m_install), judged.realLocation);
        EXPECT_TRUE(judged.hold);
    } else {
        EXPECT_EQ(L"", judged.path);
        EXPECT_EQ(L"", judged.realLocation);
        EXPECT_FALSE(judged.hold);
    }
}

// The accepted spellings differ only in letter case, short names, slash kind, doubled separators
// or a trailing separator. Rejected rows reach the folder through a link, whether at the end or on
// the way, or name something missing, a file, or nothing.
const JudgementCase kJudgements[] = {
    {"AsMade", [](const std::wstring& s) { return s + L"\\vemo long name"; }, true},
    {"OtherLetterCase",
     [](const std::wstring& s) {
         std::wstring upper = s + L"\\vemo long name";
         for (wchar_t& c : upper)
             c = static_cast<wchar_t>(towupper(c));
         return upper;
     },
     true},
    {"ShortNames",
     [](const std::wstring& s) {
         wchar_t shortName[MAX_PATH] = {};
         // The call's result is not checked here. If the volume makes no short names, the buffer
         // holds the long name and the row then tests the folder as made, which the next test
         // reports with a skip.
         GetShortPathNameW((s + L"\\vemo long name").c_str(), shortName, MAX_PATH);
         return std::wstring(shortName);
     },
     true},
    {"ForwardSlashes", [](const std::wstring& s) { return s + L"/vemo long name"; }, true},
    // What a separator doubled before the file name in the key leaves ("vemo\\\\remover.exe").
    {"DoubledSeparators", [](const std::wstring& s) { return s + L"\\\\vemo long name"; }, true},
    {"MixedSeparators", [](const std::wstring& s) { return s + L"/\\vemo long name"; }, true},
    {"ATrailingBackslash", [](const std::wstring& s) { return s + L"\\vemo long name\\"; }, true},
    {"ATrailingSlash", [](const std::wstring& s) { return s + L"/vemo long name/"; }, true},
    {"ALinkToIt", [](const std::wstring& s) { return s + L"\\link"; }, false},
    {"ALinkToItWithATrailingSeparator", [](const std::wstring& s) { return s + L"\\link\\"; }, false},
    {"ALinkOnItsWay", [](const std::wstring& s) { return s + L"\\above\\vemo long name"; }, false},
    {"Missing", [](const std::wstring& s) { return s + L"\\missing"; }, false},
    {"AFile", [](const std::wstring& s) { return s + L"\\file.txt"; }, false},
    {"Empty", [](const std::wstring&) { return std::wstring(); }, false},
};

INSTANTIATE_TEST_SUITE_P(Spellings, JudgedInstallFolderTest, ::testing::ValuesIn(kJudgements), RowName{});

// Only checks that a short name can be asked for, and skips when it matches the long name, to show
// that the ShortNames row then adds nothing.
TEST(JudgedInstallFolder, ShortNamesAreASpellingOfTheirOwn)
{
    CTempFolder scratch;
    const std::wstring install = scratch.Child(L"vemo long name");
    MakeFolder(install);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameW(install.c_str(), shortName, MAX_PATH));
    if (install == shortName)
        GTEST_SKIP() << "the system makes no short names here: the ShortNames row spells the folder as made";
}

// The hold keeps the folder from being renamed or moved away while entries inside it are still
// being deleted, and closing it frees the folder again.
TEST(JudgedInstallFolder, IsHeldAgainstRenamingWhileItsEntriesCanStillBeDeleted)
{
    CTempFolder scratch;
    const std::wstring install = scratch.Child(L"vemo");
    const std::wstring aside = scratch.Child(L"vemo-aside");
    MakeFolder(install);
    Touch(install + L"\\vemo.exe");
    JudgedInstallFolder judged = JudgeInstallFolder(install);
    ASSERT_TRUE(judged.hold);
    const std::atomic<bool> stop(false);

    // The move must fail with a sharing violation rather than any other error, which shows that
    // the hold is what blocks it.
    EXPECT_FALSE(MoveFileW(install.c_str(), aside.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    // Deleting an entry inside the held folder must still work and count one.
    EXPECT_EQ(1, DeleteListedEntries(judged, {L"vemo.exe"}, stop));
    EXPECT_FALSE(Exists(install + L"\\vemo.exe"));

    judged.hold.Close();
    EXPECT_TRUE(MoveFileW(install.c_str(), aside.c_str())) << "nothing else held the folder: " << GetLastError();
}

// One data file for ReadUninstallList: whether it must read as a list, and the names it must give.
struct ListCase {
    const char* name;
    const char* json;
    bool readable;
    std::vector<std::wstring> names;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class UninstallListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(UninstallListTest, NamesTheEntriesUpToTheFirstEmptyOne)
{
    // Pre-filled so that each row also checks that the list is replaced, and that it is left empty
    // when the file cannot be read.
    std::vector<std::wstring> names = {L"stale"};
    EXPECT_EQ(GetParam().readable, ReadUninstallList(GetParam().json, names));
    EXPECT_EQ(GetParam().names, names);
}

// Reading stops at the first element that is not an object or whose name is missing, empty, null,
// an array or an object. Numbers and booleans turn into their text. Comments are allowed, UTF-8
// names come out as wide characters, and the root must be an array. A leading UTF-8 byte order
// mark makes the file unreadable.
const ListCase kLists[] = {
    {"ThreeEntries", R"([{"name":"a.exe"},{"name":"sub\\b.dll"},{"name":"data"}])", true,
     {L"a.exe", L"sub\\b.dll", L"data"}},
    {"ChineseName", "[{\"name\":\"\xe8\xaf\xb4\xe6\x98\x8e.txt\"}]", true, {L"说明.txt"}},
    {"MissingNameEnds", R"([{"name":"a"},{"other":1},{"name":"b"}])", true, {L"a"}},
    {"EmptyNameEnds", R"([{"name":"a"},{"name":""},{"name":"b"}])", true, {L"a"}},
    {"NullNameEnds", R"([{"name":null},{"name":"b"}])", true, {}},
    {"ArrayNameEnds", R"([{"name":["x"]},{"name":"b"}])", true, {}},
    {"ObjectNameEnds", R"([{"name":{"x":1}},{"name":"b"}])", true, {}},
    {"NumberAndBooleanAsText", R"([{"name":7},{"name":true},{"name":1.5}])", true, {L"7", L"true", L"1.5"}},
    {"NonObjectElementEnds", R"([{"name":"a"},"b",{"name":"c"}])", true, {L"a"}},
    {"EmptyArray", "[]", true, {}},
    {"CommentsAllowed", "// list\n[{\"name\":\"a\"}]", true, {L"a"}},
    {"RootObject", R"({"name":"a"})", false, {}},
    {"RootString", R"("a")", false, {}},
    {"NotJson", "not json", false, {}},
    {"Empty", "", false, {}},
    {"ByteOrderMark", "\xef\xbb\xbf[{\"name\":\"a\"}]", false, {}},
};

INSTANTIATE_TEST_SUITE_P(DataFiles, UninstallListTest, ::testing::ValuesIn(kLists), RowName{});

struct NameCase {
    const wchar_t* name;
    bool deletable;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }

class ListedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListedNameTest, IsDeletableOnlyStrictlyBelowTheInstallFolder)
{
    // Every row is judged against the same install folder, so only the listed name decides the
    // result.
    EXPECT_EQ(GetParam().deletable, IsDeletableListedName(L"C:\\Program Files\\vemo", GetParam().name));
}

// Names may go into subfolders with either slash and may contain dots that are not a whole ".."
// segment. Names are refused when they climb out, are "." or "..", carry a drive, a root or a
// share, hold wildcards or a stream colon, name a device even with an extension, or are empty.
const NameCase kNames[] = {
    {L"vemo.exe", true},         {L"sub\\b.dll", true},         {L"sub/b.dll", true},    {L"数据\\节点.json", true},
    {L"a..b", true},             {L".config", true},
    {L"..\\sentinel.txt", false}, {L"sub\\..\\..\\x", false},    {L"..", false},          {L".", false},
    {L"C:\\x", false},           {L"C:x", false},               {L"\\x", false},         {L"/x", false},
    {L"\\\\server\\share\\x", false}, {L"*", false},            {L"a?.txt", false},      {L"sub\\*.dll", false},
    {L"a:stream", false},        {L"NUL", false},               {L"sub\\con.txt", false}, {L"", false},
};

INSTANTIATE_TEST_SUITE_P(Names, ListedNameTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return CaseName(info.param.name); });

// Full paths of a given length below a folder of 21 characters: the file functions take fewer than
// MAX_PATH (260) characters.
struct LengthCase {
    // The length of folder, separator and name together.
    size_t fullLength;
    bool fits;
};

class ListedNameLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ListedNameLengthTest, FitsThePathLimitOfTheFileFunctions)
{
    const std::wstring folder = L"C:\\Program Files\\vemo";
    ASSERT_EQ(21u, folder.size());
    // Sizes the name so that folder plus one separator plus name gives exactly fullLength. For
    // 259, the name is 259 - 21 - 1 = 237 characters and fits. For 260, it is 238 characters and
    // does not.
    const std::wstring name(GetParam().fullLength - folder.size() - 1, L'c');
    EXPECT_EQ(GetParam().fits, FitsPathLimit(folder, name));
    // A name too long for the file functions must also be refused for deletion, so both checks
    // agree on every row.
    EXPECT_EQ(GetParam().fits, IsDeletableListedName(folder, name));
}

const LengthCase kLengths[] = {{259, true}, {260, false}, {8022, false}, {40022, false}};

INSTANTIATE_TEST_SUITE_P(Lengths, ListedNameLengthTest, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return "full_path_of_" + std::to_string(info.param.fullLength);
                         });

TEST(ListedName, ManySeparatorsDoNotMakeALongNameDeletable)
{
    std::wstring name;
    // Gives 6000 characters whose segments are each one letter long, so the length limit must
    // apply to the whole path and not to each segment.
    for (int i = 0; i < 3000; ++i)
        name += L"a/";
    EXPECT_FALSE(IsDeletableListedName(L"C:\\Program Files\\vemo", name));
}

TEST(ListedName, NoInstallFolderMakesNothingDeletable)
{
    // An empty install folder makes every name refused, even a plain file name.
    EXPECT_FALSE(IsDeletableListedName(L"", L"vemo.exe"));
}

// A listed name among others, and whether it names the install folder's own remover.exe or
// remover.dat, which go last.
struct OrderCase {
    const wchar_t* name;
    bool last;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }

class DeletionOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DeletionOrderTest, PutsTheOwnRemoverFilesAfterTheKeyAndKeepsTheRestInOrder)
{
    const std::wstring name = GetParam().name;
    // Places the row's name between other entries, so the test also shows that the entries that
    // stay keep their listed order around it.
    const std::vector<std::wstring> listed = {L"vemo.exe", name, L"data", L"lang\\zh-CN.txt"};
    const ListedDeletions order = DeletionOrder(L"C:\\Program Files\\vemo", listed);
    if (GetParam().last) {
        EXPECT_EQ(std::vector<std::wstring>({L"vemo.exe", L"data", L"lang\\zh-CN.txt"}), order.beforeKey);
        EXPECT_EQ(std::vector<std::wstring>({name}), order.afterKey);
    } else {
        EXPECT_EQ(listed, order.beforeKey);
        EXPECT_EQ(std::vector<std::wstring>(), order.afterKey);
    }
}

// Only the remover.exe and remover.dat directly in the install folder go after the key. They are
// matched in any letter case and after "./", a trailing blank or dot, or "sub\\.." is resolved
// away. The same names in a subfolder or above the folder, and names that merely start the same,
// stay in place.
const OrderCase kOrders[] = {
    {L"remover.exe", true},      {L"remover.dat", true},       {L"REMOVER.EXE", true},
    {L"Remover.Dat", true},      {L"./remover.exe", true},     {L".\\remover.dat", true},
    {L"remover.exe ", true},     {L"remover.dat.", true},      {L"sub\\..\\remover.exe", true},
    {L"sub\\remover.exe", false}, {L"data/remover.dat", false}, {L"..\\remover.exe", false},
    {L"remover.exe.bak", false}, {L"remover", false},          {L"remover.exe:stream", false},
};

INSTANTIATE_TEST_SUITE_P(Names, DeletionOrderTest, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return CaseName(info.param.name); });

// Both own files may appear anywhere in the list. They go after the key in the order listed, not
// in a fixed order.
TEST(DeletionOrder, PutsBothOwnRemoverFilesAfterTheKeyInTheirListedOrder)
{
    const ListedDeletions order =
        DeletionOrder(L"C:\\Program Files\\vemo", {L"remover.dat", L"vemo.exe", L"REMOVER.EXE", L"data", L"lang"});
    EXPECT_EQ(std::vector<std::wstring>({L"vemo.exe", L"data", L"lang"}), order.beforeKey);
    EXPECT_EQ(std::vector<std::wstring>({L"remover.dat", L"REMOVER.EXE"}), order.afterKey);
}

// The uninstall key of the test's prefix, made for one test and deleted with everything in it when
// the test ends.
class UninstallKeyForTest {
public:
    UninstallKeyForTest()
    {
        HKEY key = nullptr;
        // Opened with create-or-open, so Made() is true whether or not the key was already there.
        // The destructor deletes the whole tree in either case.
        m_made = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
        // The handle is only needed to know the key exists, so it is not kept past the
        // constructor.
        CRegistryKey owned(key);
    }
    ~UninstallKeyForTest() { DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath); }
    UninstallKeyForTest(const UninstallKeyForTest&) = delete;
    UninstallKeyForTest& operator=(const UninstallKeyForTest&) = delete;

    bool Made() const { return m_made; }
    // Opens the key for reading only to test that it exists, and closes the handle at once.
    static bool Exists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    bool m_made = false;
};

// Runs the two steps in their needed order: DeleteListedFiles deletes the ordinary entries and
// hands back the own remover files in ownFiles. Only DeleteUninstallKeyAndOwnFiles removes those,
// after the key.
TEST(UninstallSteps, TheKeyGoesBeforeTheInstallFoldersOwnRemoverFiles)
{
    CTempFolder scratch;
    const std::wstring install = scratch.Child(L"vemo");
    MakeFolder(install);
    for (const wchar_t* name : {L"vemo.exe", L"remover.exe", L"remover.dat"})
        Touch(install + L"\\" + name);
    // The list file sits in the scratch folder, not in the install folder, so deleting the listed
    // remover.dat inside the install folder does not remove the list being read.
    const std::wstring dataFile = scratch.Child(L"remover.dat");
    ASSERT_TRUE(WriteTestFile(dataFile, R"([{"name":"remover.exe"},{"name":"remover.dat"},{"name":"vemo.exe"}])"));
    const UninstallKeyForTest key;
    ASSERT_TRUE(key.Made());
    const JudgedInstallFolder folder = JudgeInstallFolder(install);
    const std::atomic<bool> stop(false);

    std::vector<std::wstring> ownFiles;
    EXPECT_EQ(EListedFiles::Done, DeleteListedFiles(folder, dataFile, stop, ownFiles));
    EXPECT_FALSE(Exists(install + L"\\vemo.exe"));
    EXPECT_TRUE(Exists(install + L"\\remover.exe")) << "the key still names the uninstaller, which went in step 1";
    EXPECT_TRUE(Exists(install + L"\\remover.dat")) << "the key still names the uninstaller, whose list went in step 1";
    ASSERT_TRUE(UninstallKeyForTest::Exists());

    EXPECT_TRUE(DeleteUninstallKeyAndOwnFiles(folder, ownFiles, stop));
    EXPECT_FALSE(UninstallKeyForTest::Exists());
    EXPECT_FALSE(Exists(install + L"\\remover.exe"));
    EXPECT_FALSE(Exists(install + L"\\remover.dat"));
}

TEST(ListedEntries, DeleteFilesAndFoldersInOrderAndSkipWhatIsOutside)
{
    CTempFolder scratch;
    const std::wstring install = scratch.Child(L"vemo");
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install + L"\\data").c_str(), nullptr));
    Touch(install + L"\\a.exe");
    Touch(install + L"\\data\\x.json");
    Touch(install + L"\\kept.txt");
    Touch(scratch.Child(L"sentinel.txt"));
    const std::atomic<bool> stop(false);

    // Four names give three: "a.exe" and the folder "data" with its contents go, "missing.dll" is
    // already absent yet still counted, and "..\\sentinel.txt" is skipped because it leads
    // outside.
    EXPECT_EQ(3, DeleteListedEntries(JudgeInstallFolder(install), {L"a.exe", L"..\\sentinel.txt", L"data", L"missing.dll"}, stop));

    EXPECT_FALSE(Exists(install + L"\\a.exe"));
    EXPECT_FALSE(Exists(install + L"\\data"));
    EXPECT_TRUE(Exists(install + L"\\kept.txt"));
    EXPECT_TRUE(Exists(scratch.Child(L"sentinel.txt")));
    EXPECT_TRUE(Exists(install));
}

TEST(ListedEntries, ReadOnlyFilesGoAndALongNameIsSkippedWithTheRestDeleted)
{
    CTempFolder scratch;
    const std::wstring install = scratch.Child(L"vemo");
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install + L"\\data").c_str(), nullptr));
    Touch(install + L"\\a.exe");
    Touch(install + L"\\data\\locked.json");
    ASSERT_TRUE(SetFileAttributesW((install + L"\\a.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((install + L"\\data\\locked.json").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::atomic<bool> stop(false);

    // The 8000-character name is skipped without stopping the list. The read-only a.exe and the
    // read-only file inside "data" are still deleted, giving a count of 2.
    EXPECT_EQ(2, DeleteListedEntries(JudgeInstallFolder(install), {std::wstring(8000, L'c'), L"a.exe", L"data"}, stop));

    EXPECT_FALSE(Exists(install + L"\\a.exe"));
    EXPECT_FALSE(Exists(install + L"\\data"));
}

TEST(ListedEntries, AStopDeletesNothingMore)
{
    CTempFolder scratch;
    Touch(scratch.Child(L"a.exe"));
    // Set before the call, so not even the first entry is touched and the count is 0.
    const std::atomic<bool> stop(true);
    EXPECT_EQ(0, DeleteListedEntries(JudgeInstallFolder(scratch.Path()), {L"a.exe"}, stop));
    EXPECT_TRUE(Exists(scratch.Child(L"a.exe")));
}

// An install folder "vemo" in a scratch folder, with the program's log going to the scratch folder's
// log2.log while the test runs.
class ListedEntriesLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeFolder(m_install);
        // The log goes to the scratch folder for each test and is reset in TearDown, so tests
        // never see one another's messages.
        g_logFile.SetLogFile(m_log, 1024);
    }
    void TearDown() override { g_logFile.SetLogFile(std::wstring(), 0); }

    // The messages logged so far, each without its time stamp.
    std::vector<std::wstring> Messages() const
    {
        std::string bytes;
        std::vector<std::wstring> messages;
        // Files shorter than two bytes give no messages. Otherwise the first two bytes are skipped
        // and the rest is read as UTF-16 text, and an odd trailing byte is dropped.
        if (!ReadWholeFile(m_log.c_str(), bytes) || bytes.size() < 2)
            return messages;
        std::wstring text((bytes.size() - 2) / sizeof(wchar_t), L'\0');
        std::memcpy(&text[0], bytes.data() + 2, text.size() * sizeof(wchar_t));
        const size_t stamp = 21;  // "[YYYY-MM-DD hh:mm:ss]"
        // Splits on CRLF and cuts the stamp from the front of each line. Text after the last CRLF
        // is not returned.
        for (size_t start = 0, end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
            messages.push_back(text.substr(start + stamp, end - start - stamp));
        return messages;
    }

    CTempFolder m_scratch;
    const std::wstring m_install = m_scratch.Child(L"vemo");
    const std::wstring m_log = m_scratch.Child(L"log2.log");
    const std::atomic<bool> m_stop{false};
};

// A trailing blank on a listed folder name must still reach the folder and remove it with its
// subfolders, and success logs nothing.
TEST_F(ListedEntriesLogTest, AFolderListedWithATrailingBlankGoesWithItsContents)
{
    MakeFolder(m_install + L"\\data");
    MakeFolder(m_install + L"\\data\\sub");
    Touch(m_install + L"\\data\\a.json");
    Touch(m_install + L"\\data\\sub\\b.json");

    EXPECT_EQ(1, DeleteListedEntries(JudgeInstallFolder(m_install), {L"data "}, m_stop));

    EXPECT_FALSE(Exists(m_install + L"\\data"));
    EXPECT_EQ(std::vector<std::wstring>(), Messages());
}

TEST_F(ListedEntriesLogTest, AFileInUseInAListedFolderStaysLoggedWithItsErrorAndTheListGoesOn)
{
    MakeFolder(m_install + L"\\data");
    Touch(m_install + L"\\data\\a.json");
    Touch(m_install + L"\\data\\held.json");
    Touch(m_install + L"\\b.exe");
    // Held without sharing, as a running program holds its files.
    CScopedHandle held(CreateFileW((m_install + L"\\data\\held.json").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   0, nullptr));
    ASSERT_TRUE(held);

    // The folder entry fails because one file in it stays, but the other file in it and the next
    // entry, b.exe, still go, so the count is 1.
    EXPECT_EQ(1, DeleteListedEntries(JudgeInstallFolder(m_install), {L"data", L"b.exe"}, m_stop));

    EXPECT_TRUE(Exists(m_install + L"\\data\\held.json"));
    EXPECT_FALSE(Exists(m_install + L"\\data\\a.json"));
    EXPECT_FALSE(Exists(m_install + L"\\b.exe"));
    // One message names both the listed entry and the file inside it that failed, with the
    // sharing-violation code 32.
    EXPECT_EQ(std::vector<std::wstring>({L"卸载清单中的[data]未能删除，[data\\held.json]删除失败[32]"}), Messages());
}

TEST_F(ListedEntriesLogTest, AListedNameOfAReadOnlyFileOutsideStaysWithTheFilesAttributeAndIsLogged)
{
    const std::wstring outsideFile = m_scratch.Child(L"outside-readonly.txt");
    Touch(outsideFile);
    // A hard link inside the install folder to a file outside it. Both names are one file with one
    // set of attributes, so clearing read-only through the link would also change the file
    // outside.
    ASSERT_TRUE(CreateHardLinkW((m_install + L"\\link.txt").c_str(), outsideFile.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(SetFileAttributesW(outsideFile.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_EQ(0, DeleteListedEntries(JudgeInstallFolder(m_install), {L"link.txt"}, m_stop));

    EXPECT_TRUE(Exists(m_install + L"\\link.txt"));
    const DWORD attributes = GetFileAttributesW(outsideFile.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the file outside lost its read-only attribute";
    // The link stays and is logged with the access-denied code 5, which shows the read-only
    // attribute was not cleared to force the delete.
    EXPECT_EQ(std::vector<std::wstring>({L"卸载清单中的[link.txt]未能删除，[link.txt]删除失败[5]"}), Messages());
    // Makes the outside file writable again once the checks are done.
    SetFileAttributesW(outsideFile.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ListedEntriesLogTest, AListedFolderGoesWholeWhenPathsBelowItPassMaxPath)
{
    std::wstring deepest = m_install + L"\\data";
    MakeFolder(deepest);
    // Three levels of 100-character folders plus a 104-character file name take the file's path
    // past MAX_PATH while "data" itself stays short.
    for (int level = 0; level < 3; ++level) {
        deepest += L"\\" + std::wstring(100, L'd');
        MakeFolder(deepest);
    }
    const std::wstring file = deepest + L"\\" + std::wstring(100, L'f') + L".txt";
    Touch(file);
    ASSERT_GT(file.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(Exists(file));

    EXPECT_EQ(1, DeleteListedEntries(JudgeInstallFolder(m_install), {L"data"}, m_stop));

    EXPECT_FALSE(Exists(m_install + L"\\data"));
    EXPECT_EQ(std::vector<std::wstring>(), Messages());
}

TEST_F(ListedEntriesLogTest, AnUpdateOfTheInstallThatCannotBeEndedKeepsTheUninstallFromBeginningAndIsLogged)
{
    MakeFolder(m_install + L"\\Updater");
    CStandInProcess ended;
    ASSERT_TRUE(ended.Start(m_install, L"update.exe"));
    // Lets nobody open it, as an update that keeps the administrator from ending it.
    CStandInProcess denying;
    ASSERT_TRUE(denying.Start(m_install + L"\\Updater", L"update.exe", L"D:P"));

    EXPECT_FALSE(EndUpdatesOfInstall(JudgeInstallFolder(m_install), 3000));

    // Shows that the failing process does not stop the others from being ended.
    EXPECT_TRUE(ended.HasEnded(5000)) << "the update that could be ended still runs";
    EXPECT_FALSE(denying.HasEnded());
    EXPECT_EQ(std::vector<std::wstring>({L"更新程序[update.exe]（进程" + std::to_wstring(denying.Id()) +
                                         L"）无法结束[5]，未删除任何文件"}),
              Messages());
}

TEST_F(ListedEntriesLogTest, UpdatesOfTheInstallThatEndLetTheUninstallBegin)
{
    CStandInProcess update;
    ASSERT_TRUE(update.Start(m_install, L"update.exe"));

    EXPECT_TRUE(EndUpdatesOfInstall(JudgeInstallFolder(m_install), 3000));

    // A wait of 0 is enough because the true result must mean the process had already ended when
    // the call returned.
    EXPECT_TRUE(update.HasEnded(0));
    EXPECT_EQ(std::vector<std::wstring>(), Messages());
}

// The uninstall key below this test's own key (HKEY_LOCAL_MACHINE pointed there while the test
// runs), with a registry link in it that leads to a key that is not there, so that the key cannot
// be deleted; the install folder holds its own remover.exe and remover.dat.
class UndeletableUninstallKeyTest : public ListedEntriesLogTest {
protected:
    void SetUp() override
    {
        ListedEntriesLogTest::SetUp();
        ASSERT_TRUE(m_redirect.Ok());
        ASSERT_TRUE(m_uninstallKey.Made());
        // The link inside the uninstall key leads nowhere, so deleting the key tree fails, with
        // code 2 as the next test expects.
        ASSERT_TRUE(m_testKey.CreateDanglingLink(std::wstring(L"machine\\") + kUninstallKeyPath + L"\\link"));
        Touch(m_install + L"\\remover.exe");
        Touch(m_install + L"\\remover.dat");
    }

    TestKey m_testKey{HKEY_CURRENT_USER};
    CRegistryKey m_machine = m_testKey.Create(L"machine");
    // Members are built in declaration order, so the redirect is in place before m_uninstallKey
    // makes its key. They are destroyed in reverse order, so that key is deleted before the
    // redirect is undone.
    RootRedirect m_redirect{HKEY_LOCAL_MACHINE, m_machine.Get()};
    // Made, and deleted, while HKEY_LOCAL_MACHINE still means the test's own key.
    UninstallKeyForTest m_uninstallKey;
};

TEST_F(UndeletableUninstallKeyTest, IsLoggedWithTheKeyAndTheError)
{
    // The key stays and the message gives its full path under HKEY_LOCAL_MACHINE with code 2.
    EXPECT_FALSE(DeleteUninstallKey());

    EXPECT_TRUE(UninstallKeyForTest::Exists());
    EXPECT_EQ(std::vector<std::wstring>(
                  {L"卸载信息[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vemo]删除失败[2]"}),
              Messages());
}

TEST_F(UndeletableUninstallKeyTest, KeepsTheInstallFoldersOwnRemoverFiles)
{
    // When the key cannot go, the own remover files must not be deleted either, so the key never
    // names an uninstaller that is gone.
    EXPECT_FALSE(DeleteUninstallKeyAndOwnFiles(JudgeInstallFolder(m_install), {L"remover.exe", L"remover.dat"}, m_stop));

    EXPECT_TRUE(UninstallKeyForTest::Exists());
    EXPECT_TRUE(Exists(m_install + L"\\remover.exe")) << "the key that stayed names the uninstaller, which went";
    EXPECT_TRUE(Exists(m_install + L"\\remover.dat")) << "the key that stayed names the uninstaller, whose list went";
}

// A scratch folder holding a shortcut file "Lurin.lnk", a folder "Desktop" with a file in it, and
// "rel.lnk", made the current folder while the case runs.
struct ShortcutCase {
    const char* name;
    const wchar_t* value;    // below the scratch folder when it starts with "*"
    const wchar_t* deleted;  // what goes (below the scratch folder), NULL: nothing
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class ShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutTest, OnlyAnExistingFileNamedByItsFullPathIsDeleted)
{
    CTempFolder scratch;
    const std::vector<std::wstring> files = {L"Lurin.lnk", L"Desktop\\a.lnk", L"rel.lnk"};
    ASSERT_TRUE(CreateDirectoryW(scratch.Child(L"Desktop").c_str(), nullptr));
    for (const std::wstring& file : files)
        Touch(scratch.Child(file));
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.Path().c_str()));
    // A value starting with "*" is turned into a full path below the scratch folder by skipping
    // the "*". Other values are passed as written, so relative ones resolve against the current
    // folder set above.
    const std::wstring value = GetParam().value[0] == L'*' ? scratch.Child(GetParam().value + 1) : GetParam().value;

    // DeleteShortcut must return true exactly for the rows that name a file to delete.
    EXPECT_EQ(GetParam().deleted != nullptr, DeleteShortcut(value));

    // Restores the process-wide current folder before the checks, so later tests do not run inside
    // a scratch folder.
    SetCurrentDirectoryW(before);
    for (const std::wstring& file : files) {
        // Only the file the row names may be gone, and every other file must still exist.
        const bool gone = GetParam().deleted && file == GetParam().deleted;
        EXPECT_EQ(!gone, Exists(scratch.Child(file))) << file;
    }
    EXPECT_TRUE(Exists(scratch.Child(L"Desktop")));
}

// Only a full path to an existing file is deleted, with forward slashes accepted. A folder, with
// or without a separator, is refused, as are ".", a relative or drive-relative name, a missing
// file and an empty value.
const ShortcutCase kShortcuts[] = {
    {"FullPathOfAFile", L"*Lurin.lnk", L"Lurin.lnk"},
    {"ForwardSlashes", L"*Desktop/a.lnk", L"Desktop\\a.lnk"},
    {"AFolder", L"*Desktop", nullptr},
    {"AFolderWithASeparator", L"*Desktop\\", nullptr},
    {"CurrentFolder", L".", nullptr},
    {"RelativeName", L"rel.lnk", nullptr},
    {"DriveRelativeName", L"C:rel.lnk", nullptr},
    {"MissingFile", L"*missing.lnk", nullptr},
    {"Empty", L"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Values, ShortcutTest, ::testing::ValuesIn(kShortcuts), RowName{});

TEST(PathBelowFolder, MeansInsideItWhateverTheLetterCaseOrSpelling)
{
    CTempFolder scratch;
    const std::wstring inner = scratch.Child(L"Copy");
    ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
    std::wstring upper = scratch.Path();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    // The first two checks show that the match ignores letter case and a trailing separator on the
    // folder. The third shows that "." segments in the path are resolved before comparing.
    EXPECT_TRUE(IsPathBelowFolder(inner + L"\\remover.exe", scratch.Path()));
    EXPECT_TRUE(IsPathBelowFolder(inner + L"\\remover.exe", upper + L"\\"));
    EXPECT_TRUE(IsPathBelowFolder(scratch.Path() + L"\\.\\copy\\remover.exe", scratch.Path()));
    // A sibling whose name only starts with the folder's name is not inside it, and "..", which
    // climbs back out, is not either.
    EXPECT_FALSE(IsPathBelowFolder(scratch.Path() + L"x\\remover.exe", scratch.Path()));
    EXPECT_FALSE(IsPathBelowFolder(scratch.Path() + L"\\..\\remover.exe", scratch.Path()));
    // The folder itself is not below itself, and an empty folder contains nothing.
    EXPECT_FALSE(IsPathBelowFolder(scratch.Path(), scratch.Path()));
    EXPECT_FALSE(IsPathBelowFolder(L"C:\\remover.exe", L""));
}

}  // namespace
