#include "SafeReplace.h"
#include "UniqueHandle.h"

#include "CaseName.h"
#include "ScratchFiles.h"
#include "StandInProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Stands for a writer that fails and leaves no reason in the last error.
const DWORD kNoReason = 0xFFFFFFFF;

// Writes "new contents" into the temporary file, or only part of it and fails with error.
std::function<bool(const std::wstring&)> Writer(DWORD error, bool* called = nullptr)
{
    return [error, called](const std::wstring& temporary) {
        if (called)
            *called = true;
        CScopedHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
        if (!file)
            return false;
        const std::string bytes = error == ERROR_SUCCESS ? "new contents" : "new con";
        if (WriteWhole(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
            return false;
        if (!file.Close())
            return false;
        SetLastError(error == kNoReason ? ERROR_SUCCESS : error);
        return error == ERROR_SUCCESS;
    };
}

TEST(SafeReplace, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    CTempFolder scratch;
    const std::wstring target = scratch.Child(L"config.dat");
    ASSERT_TRUE(WriteTestFile(target, std::string(1400, 's')));
    // A temporary file of a replacement that was cut short, read-only as a copied file may be.
    ASSERT_TRUE(WriteTestFile(TemporaryBeside(target), "stale"));
    SetFileAttributesW(TemporaryBeside(target).c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(ReplaceFileSafely(target, Writer(ERROR_SUCCESS))) << GetLastError();

    EXPECT_EQ("new contents", ReadTestFile(target));
    EXPECT_FALSE(Exists(TemporaryBeside(target)));
    ASSERT_TRUE(ReplaceFileSafely(scratch.Child(L"new.txt"), Writer(ERROR_SUCCESS))) << "a missing file is created";
    EXPECT_EQ("new contents", ReadTestFile(scratch.Child(L"new.txt")));
}

// A replacement that fails: the old file stays as it was, the temporary one goes, and the last
// error says why.
struct FailedReplacement {
    const char* name;
    DWORD writerError;  // what the writer fails with
    const char* obstacle;  // "readonly", "folder", "held", "missingfolder" or "" for none
    DWORD expected;
    bool writerCalled;
};

void PrintTo(const FailedReplacement& c, std::ostream* os) { *os << c.name; }

class SafeReplaceFailureTest : public ::testing::TestWithParam<FailedReplacement> {};

TEST_P(SafeReplaceFailureTest, LeavesTheOldFileWhole)
{
    const FailedReplacement& c = GetParam();
    CTempFolder scratch;
    std::wstring target = scratch.Child(L"vemo.exe");
    const std::string old(4096, 'o');
    const std::string obstacle = c.obstacle;
    CScopedHandle held;
    if (obstacle == "folder") {
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    } else if (obstacle == "missingfolder") {
        target = scratch.Child(L"missing\\vemo.exe");
    } else {
        ASSERT_TRUE(WriteTestFile(target, old));
    }
    if (obstacle == "readonly") {
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (obstacle == "held") {
        // Held as a running program holds its file: reading shared, nothing else.
        held.Reset(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
    }
    bool called = false;

    EXPECT_FALSE(ReplaceFileSafely(target, Writer(c.writerError, &called)));

    EXPECT_EQ(c.expected, GetLastError());
    EXPECT_EQ(c.writerCalled, called);
    held.Close();
    if (obstacle == "folder") {
        EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    } else if (obstacle != "missingfolder") {
        EXPECT_EQ(old, ReadTestFile(target)) << "the old file was touched";
    }
    EXPECT_FALSE(Exists(TemporaryBeside(target)));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

const FailedReplacement kFailures[] = {
    {"DiskFullWhileWriting", ERROR_DISK_FULL, "", ERROR_DISK_FULL, true},
    {"WriterFailsWithoutAReason", kNoReason, "", ERROR_WRITE_FAULT, true},
    {"ReadOnlyTarget", ERROR_SUCCESS, "readonly", ERROR_ACCESS_DENIED, false},
    {"FolderInThePlace", ERROR_SUCCESS, "folder", ERROR_ACCESS_DENIED, false},
    {"TargetInUse", ERROR_SUCCESS, "held", ERROR_SHARING_VIOLATION, false},
    {"FolderMissing", ERROR_SUCCESS, "missingfolder", ERROR_PATH_NOT_FOUND, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SafeReplaceFailureTest, ::testing::ValuesIn(kFailures), RowName{});

TEST(SafeReplace, CopyKeepsTheOldFileWhenTheSourceCannotBeRead)
{
    CTempFolder scratch;
    const std::wstring target = scratch.Child(L"core.dll");
    ASSERT_TRUE(WriteTestFile(target, "old core"));
    ASSERT_TRUE(WriteTestFile(scratch.Child(L"new.dll"), "new core"));

    EXPECT_FALSE(CopyFileSafely(scratch.Child(L"missing.dll"), target));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ("old core", ReadTestFile(target));
    ASSERT_TRUE(CopyFileSafely(scratch.Child(L"new.dll"), target));
    EXPECT_EQ("new core", ReadTestFile(target));
    EXPECT_FALSE(Exists(TemporaryBeside(target)));
}

// A pipe that takes only what fits its buffer and reports the rest unwritten, as a full disk does
// on systems that report its short writes as successes.
TEST(WriteWhole, AWriteThatTakesFewerBytesIsAFullDisk)
{
    const std::wstring name = L"\\\\.\\pipe\\vemo_short_write_" + std::to_wstring(GetCurrentProcessId());
    CScopedHandle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                          4096, 0, nullptr));
    ASSERT_TRUE(server) << GetLastError();
    CScopedHandle client(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << GetLastError();
    DWORD mode = PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(client.Get(), &mode, nullptr, nullptr)) << GetLastError();
    const std::string bytes(1024 * 1024, 'x');

    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), WriteWhole(client.Get(), bytes.data(), static_cast<DWORD>(bytes.size())));
}

}  // namespace
