/*
 * Runs the file helpers against a real folder tree that each test builds under a temporary folder.
 * The helpers cover existence checks, making one folder level, finding a module's folder, and
 * recursive copies with their error texts. SetUp lays out the source tree and an empty target
 * beside it. Each test then calls a helper and reads the outcome back with the small Win32 helpers
 * below. Copy failures are judged by the exact text written into the caller's buffer and by the
 * buffer cells past its capacity, which must stay untouched.
 */
#include "FileHelper.h"

#include "FileLinks.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void WriteFixture(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS replaces any file already there, so a fixture never keeps older bytes.
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    ASSERT_TRUE(file) << "cannot write the fixture file";
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::string ReadFixture(const std::wstring& path)
{
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // "<missing>" cannot match the expected text of any fixture, so a missing file fails the
    // comparison.
    if (!file)
        return "<missing>";
    char buffer[256];
    DWORD read = 0;
    ::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr);
    return std::string(buffer, read);
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // False for missing paths as well as for files.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// temp\tree: a.txt, hidden.txt (hidden), sub\b.txt, sub\deeper\c.txt, empty\ .
class FileHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_ = temp_.Child(L"tree");
        ASSERT_TRUE(CreateDirectoryW(tree_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((tree_ + L"\\sub").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((tree_ + L"\\sub\\deeper").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((tree_ + L"\\empty").c_str(), nullptr));
        WriteFixture(tree_ + L"\\a.txt", "new a");
        WriteFixture(tree_ + L"\\hidden.txt", "hidden");
        // The hidden file checks that copies and existence checks do not skip hidden entries.
        SetFileAttributesW((tree_ + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        WriteFixture(tree_ + L"\\sub\\b.txt", "new b");
        WriteFixture(tree_ + L"\\sub\\deeper\\c.txt", "new c");
        target_ = temp_.Child(L"target");
        ASSERT_TRUE(CreateDirectoryW(target_.c_str(), nullptr));
    }

    CTempFolder temp_;
    std::wstring tree_;
    std::wstring target_;
};

TEST_F(FileHelperTest, FileExistsForFilesAndFoldersOnly)
{
    // A null path is accepted and reported as missing.
    EXPECT_FALSE(FileExists(nullptr));
    const struct {
        std::wstring path;
        bool exists;
    } cases[] = {
        {L"", false},
        {tree_ + L"\\a.txt", true},
        {tree_ + L"\\hidden.txt", true},
        {tree_ + L"\\sub", true},
        {tree_ + L"\\missing.txt", false},
        {tree_ + L"\\missing\\a.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.exists, FileExists(c.path.c_str()) != FALSE) << c.path;
}

TEST_F(FileHelperTest, CreateFolderMakesOnlyTheLastLevel)
{
    const struct {
        std::wstring path;
        bool created;
    } cases[] = {
        {tree_ + L"\\sub", true},                // exists already
        {tree_ + L"\\fresh", true},              // made now
        {tree_ + L"\\missing\\fresh", false},    // its parent is missing
        {tree_ + L"\\a.txt", false},             // a file has that name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.created, CreateFolder(c.path) != FALSE) << c.path;
        // Every case that reports success must leave a folder at the path, and every failure must
        // leave none.
        EXPECT_EQ(c.created, IsFolder(c.path)) << c.path;
    }
}

TEST(FileHelper, ExeFolderIsTheModulesFolderWithoutSeparator)
{
    const std::wstring own = GetExeFolder(nullptr);
    ASSERT_FALSE(own.empty());
    EXPECT_NE(L'\\', own.back());
    EXPECT_TRUE(FileExists((own + L"\\idle_standin.exe").c_str())) << own;

    // kernel32.dll is loaded from the system folder, so the two paths must match apart from letter
    // case.
    const std::wstring system = GetExeFolder(GetModuleHandleW(L"kernel32.dll"));
    wchar_t expected[MAX_PATH] = {};
    GetSystemDirectoryW(expected, MAX_PATH);
    EXPECT_EQ(0, _wcsicmp(expected, system.c_str())) << system;
}

TEST_F(FileHelperTest, CopyBringsTheWholeTreeOverTheTargetOverwriting)
{
    ASSERT_TRUE(CreateDirectoryW((target_ + L"\\sub").c_str(), nullptr));
    WriteFixture(target_ + L"\\a.txt", "old a");
    WriteFixture(target_ + L"\\sub\\b.txt", "old b");
    // kept.txt exists only in the target, so the copy must merge into the target rather than
    // replace it.
    WriteFixture(target_ + L"\\kept.txt", "kept");
    // The capacity of 1023 leaves the last of the 1024 cells for the terminator.
    wchar_t errText[1024] = {};

    ASSERT_TRUE(CopyFolderRecursive(tree_.c_str(), target_.c_str(), errText, 1023)) << errText;

    // A copy that succeeds must leave the error buffer empty.
    EXPECT_STREQ(L"", errText);
    const struct {
        const wchar_t* name;
        const char* bytes;
    } expected[] = {
        {L"\\a.txt", "new a"},
        {L"\\hidden.txt", "hidden"},
        {L"\\sub\\b.txt", "new b"},
        {L"\\sub\\deeper\\c.txt", "new c"},
        {L"\\kept.txt", "kept"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.bytes, ReadFixture(target_ + e.name)) << e.name;
    // Empty folders of the source are recreated in the target.
    EXPECT_TRUE(IsFolder(target_ + L"\\empty"));
}

TEST_F(FileHelperTest, CopyOfAnEmptyFolderCopiesNothing)
{
    // A null error buffer with capacity 0 is allowed when nothing fails.
    EXPECT_TRUE(CopyFolderRecursive((tree_ + L"\\empty").c_str(), target_.c_str(), nullptr, 0));
    EXPECT_FALSE(FileExists((target_ + L"\\a.txt").c_str()));
}

TEST_F(FileHelperTest, CopyFailuresNameWhatFailed)
{
    const std::wstring missing = temp_.Child(L"missing");
    // A file named sub in the target makes creating the sub folder fail.
    WriteFixture(target_ + L"\\sub", "a file where a folder belongs");
    const std::wstring lockedTarget = temp_.Child(L"locked");
    ASSERT_TRUE(CreateDirectoryW(lockedTarget.c_str(), nullptr));
    WriteFixture(lockedTarget + L"\\b.txt", "old b");
    // Held without sharing, as a running client holds its files.
    CScopedHandle lock(CreateFileW((lockedTarget + L"\\b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);

    const struct {
        std::wstring source;
        std::wstring target;
        std::wstring message;
    } cases[] = {
        {missing, target_, L"查找文件失败[" + missing + L"\\*.*]"},
        {L"", target_, L"查找文件失败[\\*.*]"},
        {tree_, L"", L"查找文件失败[" + tree_ + L"\\*.*]"},
        {tree_, target_, L"创建文件夹[sub]失败"},
        {tree_ + L"\\sub", lockedTarget,
         L"[" + tree_ + L"\\sub\\b.txt]新文件覆盖[" + lockedTarget + L"\\b.txt]失败,err=32"},
    };
    for (const auto& c : cases) {
        wchar_t errText[1024] = {};
        EXPECT_FALSE(CopyFolderRecursive(c.source.c_str(), c.target.c_str(), errText, 1023));
        EXPECT_EQ(c.message, errText);
        // The same failure with a null buffer still returns FALSE without writing any text.
        EXPECT_FALSE(CopyFolderRecursive(c.source.c_str(), c.target.c_str(), nullptr, 1023));
    }
}

// Each target folder is judged before the copy goes into it: a folder made below a link that leads
// out of the target would lie where the link leads, though no file is ever written there.
TEST_F(FileHelperTest, CopyMakesNoFolderWhereAFolderLinkOfTheTargetLeads)
{
    const std::wstring patch = temp_.Child(L"patch");
    ASSERT_TRUE(CreateDirectoryW(patch.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((patch + L"\\plugins").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((patch + L"\\plugins\\deeper").c_str(), nullptr));
    WriteFixture(patch + L"\\plugins\\deeper\\c.dll", "new c");
    const std::wstring outside = temp_.Child(L"outside");
    ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
    CFileLink link;
    // target_\plugins becomes a folder link that leads to outside, beyond the target tree.
    ASSERT_TRUE(link.Make(target_ + L"\\plugins", outside, true));
    wchar_t errText[1024] = {};

    EXPECT_FALSE(CopyFolderRecursive(patch.c_str(), target_.c_str(), errText, 1023));

    EXPECT_FALSE(FileExists((outside + L"\\deeper").c_str())) << "a folder was made where the link leads";
    // The copy stops at the link folder itself and names it together with the target root.
    EXPECT_EQ(L"[" + target_ + L"\\plugins]不在[" + target_ + L"]之内,未写入", errText);
}

TEST_F(FileHelperTest, CopyErrorTextIsCutAtTheCapacity)
{
    const std::wstring missing = temp_.Child(L"missing");
    const std::wstring message = L"查找文件失败[" + missing + L"\\*.*]";
    const int full = static_cast<int>(message.size());
    // For a capacity of 10, the first 10 characters are written and the terminator goes into cell
    // 10.
    for (const int capacity : {0, 1, 10, full - 1, full, full + 5}) {
        wchar_t errText[1024];
        // Filling every cell with '#' shows any cell the copy writes.
        std::fill(std::begin(errText), std::end(errText), L'#');
        EXPECT_FALSE(CopyFolderRecursive(missing.c_str(), target_.c_str(), errText, capacity));
        const size_t kept = static_cast<size_t>(std::min(capacity, full));
        EXPECT_EQ(message.substr(0, kept), std::wstring(errText)) << capacity;
        // Cell capacity + 1 must still hold '#': the terminator may take cell capacity, but
        // nothing may go beyond it.
        EXPECT_EQ(L'#', errText[capacity + 1]) << "written beyond the capacity " << capacity;
    }
}

} // namespace
