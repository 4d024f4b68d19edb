/*
 * Checks how the updater derives paths: the client's name and folder from the folder the updater
 * runs in, the download, staging and fallback-archive paths below that folder, and an archive file
 * name from the last piece of a download address. Each table row feeds one parameterized test,
 * named through CaseName from the row's input.
 */
#include "UpdatePaths.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FolderCase {
    const wchar_t* exeFolder;
    const wchar_t* clientName;
    bool hasClientFolder;
    const wchar_t* clientFolder;
};

// Lets gtest print a failing row by its updater folder alone instead of the raw bytes of the
// struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.exeFolder); }

class ClientFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ClientFolderTest, NameAndFolderComeFromTheUpdatersFolder)
{
    const FolderCase& c = GetParam();
    EXPECT_EQ(std::wstring(c.clientName), ClientFolderName(c.exeFolder));
    // Preset so the test sees the output overwritten, and emptied when GetClientFolder returns
    // false.
    std::wstring folder = L"stale";
    EXPECT_EQ(c.hasClientFolder, GetClientFolder(c.exeFolder, folder));
    EXPECT_EQ(std::wstring(c.clientFolder), folder);
}

// The name is the piece before the last one whichever slash separates them, while the folder is
// cut at the last backslash only, so the forward-slash row gets a name but no folder;
// "C:\\Updater" gives the name "C:" yet no folder.
const FolderCase kFolders[] = {
    {L"C:\\Games\\Client\\Updater", L"Client", true, L"C:\\Games\\Client"},
    {L"C:\\Games\\Updater", L"Games", true, L"C:\\Games"},
    {L"C:\\游戏\\加速器\\Updater", L"加速器", true, L"C:\\游戏\\加速器"},
    // Runs of separators count as one for the name; the folder is the text before the last one.
    {L"C:\\Games\\\\Client\\Updater", L"Client", true, L"C:\\Games\\\\Client"},
    // A network path keeps its leading separators.
    {L"\\\\server\\share\\Client\\Updater", L"Client", true, L"\\\\server\\share\\Client"},
    // An updater in a drive's root, or directly below it, has no client folder above it.
    {L"C:\\Updater", L"C:", false, L""},
    {L"C:", L"", false, L""},
    {L"", L"", false, L""},
    // Forward slashes name the piece; only backslashes make folders.
    {L"C:/Games/Client/Updater", L"Client", false, L""},
};

INSTANTIATE_TEST_SUITE_P(Folders, ClientFolderTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& info) {
                             return CaseName(info.param.exeFolder);
                         });

// For "...\\Updater", downloads go to its "downfile" subfolder, staging adds the client name
// "Client" found above it, and the fallback archive is "patch.zip" inside staging.
TEST(UpdatePaths, DownloadStagingAndFallbackLieBelowTheUpdatersFolder)
{
    const std::wstring exe = L"C:\\Games\\Client\\Updater";
    EXPECT_EQ(L"C:\\Games\\Client\\Updater\\downfile", DownloadFolder(exe));
    EXPECT_EQ(L"C:\\Games\\Client\\Updater\\downfile\\Client", StagingFolder(exe));
    EXPECT_EQ(L"C:\\Games\\Client\\Updater\\downfile\\Client\\patch.zip", FallbackArchive(exe));
}

struct UrlCase {
    const wchar_t* url;
    const wchar_t* name;  // NULL: refused
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.url); }

class ArchiveNameTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ArchiveNameTest, IsThePlainLastPieceOfTheAddressOrNothing)
{
    std::wstring name = L"stale";
    const bool accepted = ArchiveNameFromUrl(GetParam().url, name);
    if (GetParam().name) {
        EXPECT_TRUE(accepted);
        EXPECT_EQ(std::wstring(GetParam().name), name);
    } else {
        // The wide name is narrowed one character at a time, only for the failure message.
        EXPECT_FALSE(accepted) << "accepted as " << std::string(name.begin(), name.end());
        EXPECT_EQ(L"", name);
    }
}

// Accepted rows keep the last non-empty piece after a slash or backslash as it stands, percent
// escapes included, so "%2e%2e" is a plain name; refused are a query, "." or "..", a bare host, a
// reserved device name with or without extension in any case, a trailing dot or space, characters
// such as < or " and control characters, and addresses with no piece at all.
const UrlCase kUrls[] = {
    {L"http://cdn.example/vemo/3.2.1/patch_3.2.1.zip", L"patch_3.2.1.zip"},
    {L"https://cdn.example/a/b/", L"b"},
    {L"patch.zip", L"patch.zip"},
    {L"http://cdn.example/补丁/更新包.zip", L"更新包.zip"},
    {L"http://cdn.example/a\\b\\c.zip", L"c.zip"},
    {L"http://cdn.example/%2e%2e", L"%2e%2e"},
    {L"http://cdn.example/p.zip?sig=1", nullptr},
    {L"http://cdn.example/..", nullptr},
    {L"http://cdn.example/a\\..\\..", nullptr},
    {L"http://cdn.example/.", nullptr},
    {L"http://127.0.0.1:8080/", nullptr},
    {L"http://cdn.example/CON", nullptr},
    {L"http://cdn.example/nul.zip", nullptr},
    {L"http://cdn.example/Com1.txt", nullptr},
    {L"http://cdn.example/p.zip.", nullptr},
    {L"http://cdn.example/p.zip ", nullptr},
    {L"http://cdn.example/a<b.zip", nullptr},
    {L"http://cdn.example/a\"b.zip", nullptr},
    {L"http://cdn.example/a\x01.zip", nullptr},
    {L"", nullptr},
    {L"///", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Addresses, ArchiveNameTest, ::testing::ValuesIn(kUrls),
                         [](const ::testing::TestParamInfo<UrlCase>& info) { return CaseName(info.param.url); });

}  // namespace
