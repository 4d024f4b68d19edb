/*
 * Tests CWriteLogFile: SetLogFile names the file and its size limit and deletes an empty or
 * oversized file, and each WriteLog formats a message, stamps it with local time and appends it as
 * a UTF-16LE line ended by CR LF, with a byte-order mark before the first line of an empty file. A
 * fixture gives each test a fresh temporary folder; helpers read the file back into lines and
 * strip the 21-character stamp. Further tests cover links at the log's name, long messages, size
 * limits, several writers, a path outside the ANSI code page and g_logFile.
 */
#include "WriteLogFile.h"

#include "FileLinks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Temporary folder, stem, process id and a counter raised on each call, so names differ within one
// run and between processes.
std::wstring TempFolderName(const wchar_t* stem)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    return std::wstring(temp) + stem + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
}

std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The UTF-16LE text of bytes from offset on.
std::wstring Utf16(const std::string& bytes, size_t offset = 0)
{
    std::wstring text;
    // Low byte first; an odd last byte is dropped. For example the bytes '[' and 0 give L"[".
    for (size_t i = offset; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

const std::string kByteOrderMark("\xFF\xFE", 2);

std::wstring Stamp(const SYSTEMTIME& t)
{
    wchar_t text[32] = {};
    // Same 21-character form as the log's stamp, zero-padded so the strings compare in time order.
    _snwprintf_s(text, 32, _TRUNCATE, L"[%04d-%02d-%02d %02d:%02d:%02d]", t.wYear, t.wMonth, t.wDay, t.wHour,
                 t.wMinute, t.wSecond);
    return text;
}

// Splits log text into its lines, each without its CR LF; a piece after the last CR LF is kept.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    // E.g. "a\r\nb" gives "a" and "b", while "a\r\n" gives just "a".
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The message of a line after its 21-character time stamp; flags a line without a stamp.
std::wstring MessageOf(const std::wstring& line)
{
    // The positions checked are the brackets, the date's dashes, the space and the time's colons
    // of "[YYYY-MM-DD hh:mm:ss]"; an unstamped line gets a prefix so a mismatch prints the whole
    // line.
    const bool stamped = line.size() >= 21 && line[0] == L'[' && line[5] == L'-' && line[8] == L'-' &&
                         line[11] == L' ' && line[14] == L':' && line[17] == L':' && line[20] == L']';
    return stamped ? line.substr(21) : L"<no stamp>" + line;
}

class WriteLogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder left by an earlier test program that was ended by force may hold the name (Wine
        // reuses process ids): the next free name is taken.
        bool created = false;
        for (int attempt = 0; attempt < 100 && !created; ++attempt) {
            m_folder = TempFolderName(L"vemo_log_test_");
            created = CreateDirectoryW(m_folder.c_str(), nullptr) != FALSE;
        }
        ASSERT_TRUE(created);
        // The log lives in the fresh folder, so each test starts without it.
        m_path = m_folder + L"\\log2.log";
    }

    void TearDown() override
    {
        DeleteFileW(m_path.c_str());
        // Removes m_path when a test made it a folder; the outer folder goes only if nothing else
        // is left in it.
        RemoveDirectoryW(m_path.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    std::wstring m_folder;
    std::wstring m_path;
};

TEST_F(WriteLogFileTest, NewFileStartsWithByteOrderMarkAndLinesFollowWithoutSeparators)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    log.WriteLog(L"准备更新");
    log.WriteLog(L"第%d个补丁", 2);
    GetLocalTime(&after);

    const std::string bytes = ReadBytes(m_path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(kByteOrderMark, bytes.substr(0, 2));
    // The stamp's '[' follows the mark at once: nothing comes between mark and first line.
    EXPECT_EQ(std::string("[\0", 2), bytes.substr(2, 2));

    const std::wstring text = Utf16(bytes, 2);
    // Each line is the 21-character stamp, its message and CR LF: 2 × (21 + 2) plus messages of 4
    // and 5 characters, 55 in all.
    ASSERT_EQ(2u * (21 + 2) + 4 + 5, text.size()) << "two lines, nothing else";
    const std::vector<std::wstring> lines = Lines(text);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"准备更新", MessageOf(lines[0]));
    EXPECT_EQ(L"第2个补丁", MessageOf(lines[1]));
    const std::wstring stamp = lines[0].substr(0, 21);
    // The written stamp lies between local times taken before and after the writes.
    EXPECT_LE(Stamp(before), stamp);
    EXPECT_GE(Stamp(after), stamp);
}

TEST_F(WriteLogFileTest, StringArgumentsAreWideTextAndTheirPercentSignsAreKept)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    log.WriteLog(L"下载%s失败,err=%ld", L"补丁包", 5L);
    // %s takes a wide string, and the argument's own % signs are copied as they stand, not read as
    // formats again.
    log.WriteLog(L"%s", L"C:\\100%s\\%d%%\\更新");

    const std::vector<std::wstring> lines = Lines(Utf16(ReadBytes(m_path), 2));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"下载补丁包失败,err=5", MessageOf(lines[0]));
    EXPECT_EQ(L"C:\\100%s\\%d%%\\更新", MessageOf(lines[1]));
}

// Text that a message carries (a URL of the version list, a path) never ends its line or makes
// another: control characters are written as visible escapes.
TEST_F(WriteLogFileTest, ControlCharactersInAMessageAreWrittenAsVisibleEscapes)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    log.WriteLog(L"[%s]下载失败,地址不能用作文件名", L"http://x/\r\n[2026-01-01 00:00:00]更新成功\r\n\x1b[0m\t\x7f\x01");

    const std::vector<std::wstring> lines = Lines(Utf16(ReadBytes(m_path), 2));
    ASSERT_EQ(1u, lines.size());
    // CR LF, ESC, tab, DEL and 0x01 appear as backslash escapes, so the text after the address
    // stays on the one line and starts no stamped line of its own.
    EXPECT_EQ(L"[http://x/\\r\\n[2026-01-01 00:00:00]更新成功\\r\\n\\x1b[0m\\t\\x7f\\x01]下载失败,地址不能用作文件名",
              MessageOf(lines[0]));
}

// Another file at the log's name: a link to a file elsewhere, or a second name of one. The line
// goes to a new file of the log's own, and the other file keeps its contents.
struct TakenName {
    const char* name;
    bool symbolic;
};

void PrintTo(const TakenName& c, std::ostream* os) { *os << c.name; }

class LogNameTakenTest : public WriteLogFileTest, public ::testing::WithParamInterface<TakenName> {};

TEST_P(LogNameTakenTest, TheLineStartsANewFileAndTheOtherFileKeepsItsContents)
{
    const std::wstring other = m_folder + L"\\settings.ini";
    const std::string contents = "[settings]\r\n";
    WriteBytes(other, contents);
    CFileLink link;
    if (GetParam().symbolic) {
        ASSERT_TRUE(link.Make(m_path, other, false));
    } else {
        // m_path becomes a second name of settings.ini, so writing through it would change that
        // file's bytes.
        ASSERT_TRUE(CreateHardLinkW(m_path.c_str(), other.c_str(), nullptr)) << GetLastError();
    }
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    log.WriteLog(L"%s", L"准备更新");
    log.WriteLog(L"%s", L"更新成功");

    // The other file keeps its bytes; the log's name now holds a file of its own beginning with
    // the mark.
    EXPECT_EQ(contents, ReadBytes(other));
    const std::string bytes = ReadBytes(m_path);
    ASSERT_EQ(kByteOrderMark, bytes.substr(0, 2));
    const std::vector<std::wstring> lines = Lines(Utf16(bytes, 2));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"更新成功", MessageOf(lines[1]));
    // The fixture removes only m_path, so the other file is deleted here.
    DeleteFileW(other.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, LogNameTakenTest,
                         ::testing::Values(TakenName{"SymbolicLink", true}, TakenName{"HardLink", false}),
                         [](const ::testing::TestParamInfo<TakenName>& info) { return std::string(info.param.name); });

struct LengthCase {
    size_t messageLength;
    size_t writtenLength;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.messageLength << " characters";
}

class MessageLengthTest : public WriteLogFileTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(MessageLengthTest, LongMessagesAreCutTo10239CharactersAndStillEndTheLine)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    const std::wstring message(GetParam().messageLength, L'长');
    log.WriteLog(L"%s", message.c_str());

    const std::wstring text = Utf16(ReadBytes(m_path), 2);
    const std::vector<std::wstring> lines = Lines(text);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::wstring(GetParam().writtenLength, L'长'), MessageOf(lines[0]));
    EXPECT_EQ(L"\r\n", text.substr(text.size() - 2));
}

// 10239 characters fit as they are; 10240 and 30000 are cut to 10239, and CR LF still follows.
INSTANTIATE_TEST_SUITE_P(Lengths, MessageLengthTest,
                         ::testing::Values(LengthCase{ 10239, 10239 }, LengthCase{ 10240, 10239 },
                                           LengthCase{ 30000, 10239 }),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return "Length" + std::to_string(info.param.messageLength);
                         });

struct SizeCase {
    size_t size;
    bool removed;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.size << " bytes";
}

std::string SizeCaseName(const ::testing::TestParamInfo<SizeCase>& info)
{
    return "Bytes" + std::to_string(info.param.size);
}

class StartupLimitTest : public WriteLogFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StartupLimitTest, EmptyOrOversizedFileIsDeletedWhenTheLogIsSet)
{
    WriteBytes(m_path, std::string(GetParam().size, 'a'));
    CWriteLogFile log;
    EXPECT_EQ(GetParam().size, log.GetFileSize(m_path));
    log.SetLogFile(m_path, 1024);
    EXPECT_EQ(!GetParam().removed, Exists(m_path));
}

// With the limit 1024, 1048576 bytes (1024 × 1024) are kept and one byte more deletes the file; an
// empty file is deleted too, one byte is kept.
INSTANTIATE_TEST_SUITE_P(Sizes, StartupLimitTest,
                         ::testing::Values(SizeCase{ 0, true }, SizeCase{ 1, false }, SizeCase{ 1048576, false },
                                           SizeCase{ 1048577, true }),
                         SizeCaseName);

class WriteLimitTest : public WriteLogFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WriteLimitTest, FileGrownBeyondTheLimitIsReplacedBeforeTheLine)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    const std::string earlier(GetParam().size, 'a');
    // Written after SetLogFile, so only WriteLog can see this size.
    WriteBytes(m_path, earlier);
    log.WriteLog(L"%s", L"更新成功");

    const std::string bytes = ReadBytes(m_path);
    // Stamp, four-character message and CR LF at two bytes each: 2 × 27 = 54 bytes.
    const size_t lineBytes = 2 * (21 + 4 + 2);
    if (GetParam().removed) {
        ASSERT_EQ(2 + lineBytes, bytes.size());
        EXPECT_EQ(kByteOrderMark, bytes.substr(0, 2));
        EXPECT_EQ(L"更新成功", MessageOf(Lines(Utf16(bytes, 2)).at(0)));
    } else {
        // A file that is not empty gets no mark, and its earlier bytes stay in front.
        ASSERT_EQ(earlier.size() + lineBytes, bytes.size()) << "appended, without a byte-order mark";
        EXPECT_TRUE(bytes.compare(0, earlier.size(), earlier) == 0);
        EXPECT_EQ(L"更新成功", MessageOf(Lines(Utf16(bytes, earlier.size())).at(0)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriteLimitTest,
                         ::testing::Values(SizeCase{ 1048576, false }, SizeCase{ 1048577, true }),
                         SizeCaseName);

TEST_F(WriteLogFileTest, ALineAddedToAnEmptyFileIsPrecededByTheByteOrderMark)
{
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    // Left empty after the log was set, as by a full disk that took the first line.
    WriteBytes(m_path, "");
    log.WriteLog(L"%s", L"准备更新");
    log.WriteLog(L"%s", L"更新成功");

    const std::string bytes = ReadBytes(m_path);
    // The mark depends on the file being empty at write time, not only when the log was set.
    ASSERT_EQ(kByteOrderMark, bytes.substr(0, 2)) << "no mark before the first line";
    const std::vector<std::wstring> lines = Lines(Utf16(bytes, 2));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"准备更新", MessageOf(lines[0]));
    EXPECT_EQ(L"更新成功", MessageOf(lines[1])) << "one mark, before the first line only";
}

// Each line is several times the run-time's file buffer, so it reaches the file in several writes;
// without the writers' turn, lines of different threads are torn apart, mixed or written over one
// another. A collision is a matter of timing, so the run is repeated a few times.
TEST_F(WriteLogFileTest, LinesOfSeveralThreadsAreNeverInterleaved)
{
    // Each line is about 10030 characters, some 20 KB, so the 800 lines take about 16 MB; 64 *
    // 1024 keeps the file under its limit, where 1024 would replace it past 1048576 bytes.
    const int rounds = 5;
    const int threads = 8;
    const int linesPerThread = 100;
    const std::wstring padding(10000, L'字');
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from a missing file and a new writer.
        DeleteFileW(m_path.c_str());
        CWriteLogFile log;
        log.SetLogFile(m_path, 64 * 1024);
        auto writer = [&](int thread) {
            for (int i = 0; i < linesPerThread; ++i)
                log.WriteLog(L"t%d %d %s", thread, i, padding.c_str());
        };
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back(writer, t);
        for (std::thread& w : writers)
            w.join();

        const std::string bytes = ReadBytes(m_path);
        ASSERT_EQ(kByteOrderMark, bytes.substr(0, 2));
        const std::vector<std::wstring> lines = Lines(Utf16(bytes, 2));
        ASSERT_EQ(static_cast<size_t>(threads * linesPerThread), lines.size());
        std::vector<int> next(threads, 0);
        for (const std::wstring& line : lines) {
            const std::wstring message = MessageOf(line);
            int thread = -1, index = -1;
            wchar_t rest[8] = {};
            // Three fields read means the thread, index and at least the padding's first character
            // are there; a line cut short fails here with its length.
            ASSERT_EQ(3, swscanf_s(message.c_str(), L"t%d %d %c", &thread, &index, rest, 8)) << "torn: " << message.size();
            ASSERT_TRUE(thread >= 0 && thread < threads);
            // Each thread's lines appear in the order it wrote them, with no index skipped.
            ASSERT_EQ(next[thread]++, index);
            // The whole message, padding included, must be intact.
            ASSERT_EQ(L"t" + std::to_wstring(thread) + L" " + std::to_wstring(index) + L" " + padding, message);
        }
    }
}

// Georgian letters exist in no ANSI code page the programs run under: such a file cannot be opened
// through a narrow path, and its size comes from the directory entry.
TEST_F(WriteLogFileTest, PathOutsideTheAnsiCodePageIsStillMeasuredAndWritten)
{
    const std::wstring path = m_folder + L"\\\u10DA\u10DD\u10D2\u10D8.log";
    // Oversized by one byte, so SetLogFile deletes it.
    WriteBytes(path, std::string(1048577, 'a'));
    CWriteLogFile log;
    EXPECT_EQ(1048577u, log.GetFileSize(path));
    log.SetLogFile(path, 1024);
    EXPECT_FALSE(Exists(path)) << "oversized at start-up";

    log.WriteLog(L"%s", L"准备更新");
    WriteBytes(path, std::string(1048577, 'a'));
    // The file is oversized again before this line, so it is replaced and holds only this line
    // after a new mark.
    log.WriteLog(L"%s", L"更新成功");
    const std::string bytes = ReadBytes(path);
    // Deleted before the assertions, since the fixture removes only m_path.
    DeleteFileW(path.c_str());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(kByteOrderMark, bytes.substr(0, 2)) << "oversized before the line: a new file";
    const std::vector<std::wstring> lines = Lines(Utf16(bytes, 2));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"更新成功", MessageOf(lines[0]));
}

TEST_F(WriteLogFileTest, PathNamingAFolderIsLeftAloneAndNothingIsWritten)
{
    ASSERT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));
    CWriteLogFile log;
    log.SetLogFile(m_path, 1024);
    log.WriteLog(L"准备更新");
    const DWORD attributes = GetFileAttributesW(m_path.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    // The folder stays a folder; TearDown removes it.
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Another global object that logs while it is constructed finds the log writer ready.
std::wstring g_earlyLogPath;
struct EarlyLogger {
    EarlyLogger()
    {
        // g_earlyLogPath is defined earlier in this file, so it is initialized before this
        // constructor runs.
        g_earlyLogPath = TempFolderName(L"vemo_early_log_") + L".log";
        g_logFile.SetLogFile(g_earlyLogPath, 1024);
        g_logFile.WriteLog(L"%s", L"构造");
    }
} g_earlyLogger;

TEST(GlobalLogFile, IsReadyForTheConstructorsOfOtherGlobals)
{
    // Reads the line written during start-up, then deletes the file, which lies outside any
    // fixture folder.
    const std::string bytes = ReadBytes(g_earlyLogPath);
    DeleteFileW(g_earlyLogPath.c_str());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(L"构造", MessageOf(Lines(Utf16(bytes, 2)).at(0)));
}

} // namespace
