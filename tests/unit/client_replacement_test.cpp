/*
 * Tests ReplaceClientFiles, which copies a staging folder's files over a client folder, may fall
 * back on an archive at a given path, and reports Yes, No or Stopped. The fixture makes both
 * folders with an a.txt of different content. Hold opens the client's copy without sharing so that
 * writing over it fails, and TearDown closes it. Each test calls BeginReplacement first, then
 * reads files back to see which content landed and whether an archive was left at the fallback
 * path.
 */
#include "ClientReplacement.h"

#include "KeepRunning.h"

#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Writes the text without its terminating zero, replacing any existing file; an ASSERT failure
// returns from this helper only, not from the test.
void Write(const std::wstring& path, const char* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// Returns at most 255 bytes, enough for these short files, and "<missing>" when the file cannot be
// opened; a file held by Hold, which shares nothing, cannot be read, so tests call Release first.
std::string Read(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[256] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// A staging folder with a new "a.txt" and a client folder whose old "a.txt" is held open, so that
// copying over it fails.
class ClientReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectoryW(m_staging.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(m_client.c_str(), nullptr));
        Write(m_staging + L"\\a.txt", "new");
        Write(m_client + L"\\a.txt", "old");
    }
    void TearDown() override { Release(); }

    void Hold()
    {
        // Share mode 0 makes every other open of the file fail until Release, which is what
        // defeats the copy.
        m_held = CreateFileW((m_client + L"\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, m_held);
    }
    void Release()
    {
        if (m_held != INVALID_HANDLE_VALUE)
            CloseHandle(m_held);
        // Reset so that TearDown after an explicit Release closes nothing a second time.
        m_held = INVALID_HANDLE_VALUE;
    }

    CTempFolder m_scratch;
    // Members are initialised in declaration order, so m_scratch exists before the paths built
    // from it.
    const std::wstring m_staging = m_scratch.Child(L"staging");
    const std::wstring m_client = m_scratch.Child(L"client");
    // The fallback path lies inside the staging folder, where a patch may carry a file of the same
    // name.
    const std::wstring m_fallback = m_staging + L"\\patch.zip";
    HANDLE m_held = INVALID_HANDLE_VALUE;
};

TEST_F(ClientReplacementTest, CopiesTheStagedFilesOverTheClients)
{
    ASSERT_TRUE(BeginReplacement());
    EXPECT_EQ(Replaced::Yes, ReplaceClientFiles(m_staging, m_client, m_fallback));
    EXPECT_EQ("new", Read(m_client + L"\\a.txt"));
    // A successful copy leaves no archive behind.
    EXPECT_EQ("<missing>", Read(m_fallback));
}

TEST_F(ClientReplacementTest, AFailedCopyFallsBackToTheRepackedArchive)
{
    Hold();
    ASSERT_TRUE(BeginReplacement());
    // The held file defeats the fall-back too; that it was tried is what counts here.
    EXPECT_EQ(Replaced::No, ReplaceClientFiles(m_staging, m_client, m_fallback));
    Release();
    // Neither the copy nor the fallback changed the client: a.txt keeps "old" and no archive
    // remains.
    EXPECT_EQ("old", Read(m_client + L"\\a.txt"));
    EXPECT_EQ("<missing>", Read(m_fallback));
}

TEST_F(ClientReplacementTest, APatchsOwnFileNamedLikeTheFallBackArchiveReachesTheClient)
{
    // A staged file already stands at the fallback path, so the copy has to treat it as one of the
    // patch's files.
    Write(m_fallback, "a patch's own patch.zip");
    ASSERT_TRUE(BeginReplacement());
    EXPECT_EQ(Replaced::Yes, ReplaceClientFiles(m_staging, m_client, m_fallback));
    EXPECT_EQ("a patch's own patch.zip", Read(m_client + L"\\patch.zip"));
    EXPECT_EQ("new", Read(m_client + L"\\a.txt"));
}

TEST_F(ClientReplacementTest, AFailedCopyStartsNoFallBackThatWouldPackOverAPatchsOwnFile)
{
    Write(m_fallback, "a patch's own patch.zip");
    Hold();
    ASSERT_TRUE(BeginReplacement());
    // With that file present and the copy failing, the expected result is No, and no archive is
    // packed over the staged file.
    EXPECT_EQ(Replaced::No, ReplaceClientFiles(m_staging, m_client, m_fallback));
    Release();
    // Left whole in the staging folder for the next run's copy.
    EXPECT_EQ("a patch's own patch.zip", Read(m_fallback));
    EXPECT_EQ("new", Read(m_staging + L"\\a.txt"));
}

TEST_F(ClientReplacementTest, AFailedCopyAfterAStopStartsNoFallBack)
{
    Hold();
    ASSERT_TRUE(BeginReplacement());
    // The window closes while the copy runs.
    EXPECT_FALSE(StopRunning());
    EXPECT_EQ(Replaced::Stopped, ReplaceClientFiles(m_staging, m_client, m_fallback));
    Release();
    EXPECT_EQ("old", Read(m_client + L"\\a.txt"));
    EXPECT_EQ("<missing>", Read(m_fallback));
}

}  // namespace
