#include "RelaunchCopy.h"
#include "TextConvert.h"
#include "UniqueHandle.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "ScratchFiles.h"
#include "StandInProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <utility>

namespace {

// What the folder's access list lets others than administrators and SYSTEM do, as far as it can
// tell: empty when Everyone is granted nothing and neither Users, Everyone nor Authenticated Users
// may change anything. (Wine keeps no access lists: it reads back one made from the folder's Unix
// mode, where Everyone stands for "other".)
std::string OthersMayChange(const std::wstring& folder)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its security cannot be read: " + std::to_string(error);
    const CLocalMemory freed(descriptor);
    if (!dacl)
        return "it has no access list: everyone may do anything";
    const DWORD change = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD |
                         DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    struct Group {
        WELL_KNOWN_SID_TYPE type;
        const char* name;
    };
    const Group groups[] = {{WinWorldSid, "Everyone"}, {WinBuiltinUsersSid, "Users"},
                            {WinAuthenticatedUserSid, "Authenticated Users"}};
    std::string found;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        for (const Group& group : groups) {
            BYTE wanted[SECURITY_MAX_SID_SIZE] = {};
            DWORD size = sizeof wanted;
            if (!CreateWellKnownSid(group.type, nullptr, wanted, &size) || !EqualSid(sid, wanted))
                continue;
            if (group.type == WinWorldSid || (allowed->Mask & change))
                found += std::string(group.name) + " is granted " + std::to_string(allowed->Mask) + "; ";
        }
    }
    return found;
}

TEST(RelaunchFolder, OnlyAdministratorsAndSystemMayChangeIt)
{
    CTempFolder scratch;
    const std::wstring made = scratch.Child(L"vemo-remover-00000000000000aa");
    ASSERT_TRUE(CreateRelaunchFolder(made)) << GetLastError();
    EXPECT_EQ("", OthersMayChange(made));

    // The check tells: a folder made with default security below TEMP fails it.
    const std::wstring plain = scratch.Child(L"plain");
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
    EXPECT_NE("", OthersMayChange(plain));

    EXPECT_FALSE(CreateRelaunchFolder(made));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
}

// Runs command line in a process of its own and waits for it.
void RunAndWait(std::wstring command)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    CScopedHandle thread(process.hThread);
    CScopedHandle running(process.hProcess);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(running.Get(), 60000)) << "still runs: " << WideToUtf8(command);
}

// What another program tries on the held copy, through the system's command interpreter: %1 is the
// copy's path, %2 the path of a file of its own, %3 a new name beside the copy.
struct Attempt {
    const char* name;
    const wchar_t* command;
};

void PrintTo(const Attempt& c, std::ostream* os) { *os << c.name; }

class HeldCopyTest : public ::testing::TestWithParam<Attempt> {};

TEST_P(HeldCopyTest, CannotBeChangedByAnotherProcessWhileHeld)
{
    CTempFolder scratch;
    const std::wstring copy = scratch.Child(L"remover.exe");
    const std::wstring other = scratch.Child(L"other.exe");
    const std::wstring moved = scratch.Child(L"moved.exe");
    const std::string bytes = "MZ the copy's own bytes";
    ASSERT_TRUE(WriteTestFile(other, "MZ another program"));
    std::wstring command = GetParam().command;
    const std::pair<std::wstring, std::wstring> marks[] = {{L"%1", copy}, {L"%2", other}, {L"%3", moved}};
    for (const auto& [mark, value] : marks) {
        const size_t at = command.find(mark);
        if (at != std::wstring::npos)
            command.replace(at, mark.size(), value);
    }
    DWORD error = ERROR_GEN_FAILURE;
    CScopedHandle held = WriteHeldFile(copy, bytes, error);
    ASSERT_TRUE(held) << error;

    RunAndWait(command);
    EXPECT_TRUE(FileHolds(copy, bytes)) << "the held copy was changed by: " << WideToUtf8(command);
    EXPECT_FALSE(Exists(moved));

    // Once the hold has gone, the same attempt succeeds: it is one that would change the copy.
    held.Close();
    RunAndWait(command);
    EXPECT_FALSE(FileHolds(copy, bytes)) << "without the hold nothing changed either: " << WideToUtf8(command);
}

const Attempt kAttempts[] = {
    {"Write", L"cmd.exe /c echo forged> \"%1\""},
    {"PutAnotherFileInItsPlace", L"cmd.exe /c move /y \"%2\" \"%1\""},
    {"RenameItAway", L"cmd.exe /c ren \"%1\" moved.exe"},
};

INSTANTIATE_TEST_SUITE_P(Attempts, HeldCopyTest, ::testing::ValuesIn(kAttempts), RowName{});

TEST(HeldCopy, IsReadBackAsWrittenAndNeverWrittenOverAFileThatIsThere)
{
    CTempFolder scratch;
    const std::wstring copy = scratch.Child(L"remover.exe");
    std::string bytes(300 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    DWORD error = ERROR_GEN_FAILURE;
    CScopedHandle held = WriteHeldFile(copy, bytes, error);
    ASSERT_TRUE(held) << error;
    std::string read;
    EXPECT_TRUE(ReadFileBytes(copy, read));
    EXPECT_TRUE(read == bytes);
    EXPECT_FALSE(FileHolds(copy, bytes.substr(1)));
    EXPECT_FALSE(FileHolds(copy, bytes + "x"));

    EXPECT_FALSE(WriteHeldFile(copy, "other", error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), error);
    EXPECT_TRUE(FileHolds(copy, bytes));
}

// A folder that stands in for TEMP, with the copy's own relaunch folder in it, and folders that
// earlier copies, or another program, left beside it.
class EarlierCopiesTest : public ::testing::Test {
protected:
    void MakeCopyFolder(const std::wstring& folder)
    {
        MakeFolder(folder);
        ASSERT_TRUE(WriteTestFile(folder + L"\\remover.exe", "MZ"));
        ASSERT_TRUE(WriteTestFile(folder + L"\\remover.dat", "[]"));
    }
    std::wstring Copy(const char* digits) const { return m_temp + L"\\vemo-remover-" + std::wstring(digits, digits + 16); }

    CTempFolder m_scratch;
    const std::wstring m_temp = m_scratch.Child(L"Temp");
    const std::wstring m_outside = m_scratch.Child(L"outside");
};

TEST_F(EarlierCopiesTest, GoOnlyWhereTheyReallyLieAndNotWhileInUse)
{
    MakeFolder(m_temp);
    MakeFolder(m_outside);
    ASSERT_TRUE(WriteTestFile(m_outside + L"\\remover.exe", "outside exe"));
    ASSERT_TRUE(WriteTestFile(m_outside + L"\\remover.dat", "outside dat"));
    const std::wstring own = Copy("00000000000000aa");
    MakeCopyFolder(own);
    const std::wstring earlier = Copy("0000000000000001");
    MakeCopyFolder(earlier);
    // A copy that still runs holds its data file.
    const std::wstring inUse = Copy("0000000000000002");
    MakeCopyFolder(inUse);
    const CScopedHandle held = HoldForReading(inUse + L"\\remover.dat");
    ASSERT_TRUE(held);
    // Planted: a folder of the relaunch's form whose two files are links to files elsewhere, and
    // one that is itself a link to a folder elsewhere.
    const std::wstring planted = Copy("0000000000000003");
    MakeFolder(planted);
    CFileLink exeLink, dataLink, folderLink;
    ASSERT_TRUE(exeLink.Make(planted + L"\\remover.exe", m_outside + L"\\remover.exe", false));
    ASSERT_TRUE(dataLink.Make(planted + L"\\remover.dat", m_outside + L"\\remover.dat", false));
    ASSERT_TRUE(folderLink.Make(Copy("0000000000000004"), m_outside, true));
    const std::wstring otherName = m_temp + L"\\vemo-remover-mine";
    MakeCopyFolder(otherName);

    RemoveEarlierCopies(m_temp, own);

    EXPECT_FALSE(Exists(earlier));
    EXPECT_TRUE(Exists(own + L"\\remover.exe"));
    EXPECT_TRUE(Exists(own + L"\\remover.dat"));
    EXPECT_TRUE(Exists(inUse + L"\\remover.exe")) << "the folder of a copy in use lost its program";
    EXPECT_TRUE(Exists(inUse + L"\\remover.dat"));
    EXPECT_TRUE(FileHolds(m_outside + L"\\remover.exe", "outside exe")) << "a link led the delete out of TEMP";
    EXPECT_TRUE(FileHolds(m_outside + L"\\remover.dat", "outside dat")) << "a link led the delete out of TEMP";
    EXPECT_TRUE(Exists(otherName + L"\\remover.dat"));
}

TEST_F(EarlierCopiesTest, LoseOnlyWhatTheRelaunchMakesAndStayWhileTheyHoldAnythingElse)
{
    MakeFolder(m_temp);
    const std::wstring own = Copy("00000000000000aa");
    MakeCopyFolder(own);
    const std::wstring withMine = Copy("00112233445566ff");
    MakeCopyFolder(withMine);
    ASSERT_TRUE(WriteTestFile(withMine + L"\\mine.txt", "the user's"));
    MakeFolder(withMine + L"\\notes");
    ASSERT_TRUE(WriteTestFile(withMine + L"\\notes\\a.txt", "the user's too"));

    RemoveEarlierCopies(m_temp, own);

    EXPECT_FALSE(Exists(withMine + L"\\remover.exe"));
    EXPECT_FALSE(Exists(withMine + L"\\remover.dat"));
    EXPECT_TRUE(FileHolds(withMine + L"\\mine.txt", "the user's")) << "a file the relaunch never makes went";
    EXPECT_TRUE(FileHolds(withMine + L"\\notes\\a.txt", "the user's too")) << "a folder the relaunch never makes went";
}

}  // namespace
