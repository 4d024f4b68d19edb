/*
 * Tests CZipFolder's packing of a folder into an archive, its unpacking into a target folder, its
 * folder-path creation, and the AppendBackslash helper. Archives come either from ZipFolder itself
 * or from the RawZip fixture, which writes chosen entry names, flags and attributes. Each test
 * works in its own TempFolder and compares results through Tree, a map from a path below the given
 * root, with a leading backslash, to the file's contents or "<dir>". Several tests are
 * parameterized over tables of rows whose PrintTo gives the row's printed name.
 */
#include "ZipFolder.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "SafeReplace.h"
#include "ZipFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// The same constant both encrypts the entry that RawZip writes and is handed to UnzipTo, so the
// test needs no second copy of the password.
const char kPassword[] = "Lr8vQ2mX";

// Gives repeatable bytes for a given seed, so packed and unpacked contents can be compared exactly
// without storing fixtures.
std::string Bytes(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++) {
        // A linear congruential step: the seed is advanced for every index, even where the byte is
        // not taken from it.
        seed = seed * 1103515245u + 12345u;
        // Every seventh byte, starting at index 0, comes from the seed's upper bits. The others
        // cycle through 13 letters, so index 1 gives 'b' and index 13 gives 'a'. The result is
        // partly random and partly repetitive, so it compresses to a size between the two
        // extremes.
        bytes[i] = static_cast<char>((i % 7 == 0) ? (seed >> 16) : 'a' + i % 13);
    }
    return bytes;
}

// True for a file or a folder alike; any failure to read attributes counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(ZipFolder, RoundTripKeepsTreeWithEmptyFoldersAndChineseNames)
{
    // The Chinese names below are written through wide-character calls, but the test asserts the
    // system code page so that names stored by the packer are read back under that page.
    ASSERT_EQ(936u, GetACP()) << "run under the Chinese code page (CTest sets LOCPATH and VEMO_WINE_LANG)";
    TempFolder scratch;
    const std::wstring root = scratch / L"client";
    ASSERT_TRUE(CZipFolder().CreateFolderPath((root + L"\\子目录\\更深").c_str()));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\空目录").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\子目录\\空的").c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(root + L"\\vemo.exe", Bytes(700 * 1024, 1)));
    ASSERT_TRUE(WriteTestFile(root + L"\\说明.txt", "更新说明"));
    ASSERT_TRUE(WriteTestFile(root + L"\\子目录\\更深\\数据.dat", Bytes(3000, 2)));
    ASSERT_TRUE(WriteTestFile(root + L"\\empty.txt", ""));
    // The snapshot is taken before the archive exists, so it holds only what must be packed.
    const auto before = Tree(root);

    // Written inside the tree it packs, and named in another letter case than the listing gives.
    ASSERT_TRUE(CZipFolder().ZipFolder(root.c_str(), (root + L"\\PATCH.zip").c_str(), nullptr));
    // The same bytes are written again through a lower-case spelling. On a case-insensitive file
    // system this is the same file, so the name that UnzipTo gets differs in case from the name
    // the folder listing gives.
    ASSERT_TRUE(WriteTestFile(root + L"\\patch.zip", ReadTestFile(root + L"\\PATCH.zip")));

    const std::vector<std::string> names = EntryNames(root + L"\\patch.zip");
    // Equal counts show two things: the archive inside the tree was not packed into itself, and
    // each folder, including the empty ones, got its own entry.
    EXPECT_EQ(before.size(), names.size());
    for (const std::string& name : names)
        EXPECT_EQ('/', name[0]) << name;

    const std::wstring target = scratch / L"out";
    ASSERT_TRUE(CZipFolder().UnzipTo((root + L"\\patch.zip").c_str(), target.c_str(), nullptr));
    // The target holds no archive, because none was packed, so it must match the snapshot exactly,
    // including the empty folders and the empty file.
    EXPECT_EQ(before, Tree(target));
}

// Here the archive sits in the packed root itself and is left out, so only the folder and its file
// are listed.
TEST(ZipFolder, RootWithTrailingSeparatorGivesNamesWithoutLeadingOne)
{
    TempFolder scratch;
    ASSERT_TRUE(CreateDirectoryW((scratch / L"bin").c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(scratch / L"bin\\a.dll", "dll"));
    const std::wstring zip = scratch / L"patch.zip";
    // The root ends in "\", so the names are stored relative to it with no leading "/", as "bin/"
    // and "bin/a.dll".
    ASSERT_TRUE(CZipFolder().ZipFolder((scratch.Path() + L"\\").c_str(), zip.c_str(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"bin/", "bin/a.dll"}), EntryNames(zip));
}

TEST(ZipFolder, FolderHoldingOnlyItsArchiveGivesEmptyArchive)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    // The archive's path already holds a file that is not an archive, so packing has to replace it
    // rather than add to it.
    ASSERT_TRUE(WriteTestFile(zip, "an older archive"));
    // EntryNames reports an unreadable archive as the single name "<not an archive>".
    ASSERT_EQ(std::vector<std::string>{"<not an archive>"}, EntryNames(zip));
    ASSERT_TRUE(CZipFolder().ZipFolder(scratch.Path().c_str(), zip.c_str(), nullptr));
    // The only thing in the folder is the archive being written, so packing gives zero entries and
    // still succeeds.
    EXPECT_EQ(std::vector<std::string>{}, EntryNames(zip));

    const std::wstring target = scratch / L"out";
    // An archive with no entries still unpacks successfully and creates the target folder, left
    // empty.
    EXPECT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(IsExistingFolder(target));
    EXPECT_EQ((std::map<std::wstring, std::string>{}), Tree(target));
}

TEST(ZipFolder, ArchivePathWithoutFileNameOrSeparatorIsRefused)
{
    TempFolder scratch;
    ASSERT_TRUE(WriteTestFile(scratch / L"a.txt", "a"));
    const auto before = Tree(scratch.Path());
    CZipFolder zip;
    // The archive path ends in a separator, so it names no file. The "x" folder must not be
    // created on the way to the refusal.
    EXPECT_FALSE(zip.ZipFolder(scratch.Path().c_str(), (scratch.Path() + L"\\x\\").c_str(), nullptr));
    // A bare name with no separator is refused, so nothing is written to the current directory.
    EXPECT_FALSE(zip.ZipFolder(scratch.Path().c_str(), L"patch.zip", nullptr));
    EXPECT_FALSE(zip.ZipFolder((scratch / L"missing").c_str(), (scratch / L"p.zip").c_str(), nullptr));
    // A null source is refused the same way as a missing folder.
    EXPECT_FALSE(zip.ZipFolder(nullptr, (scratch / L"p.zip").c_str(), nullptr));
    EXPECT_EQ(before, Tree(scratch.Path()));
    // A relative "patch.zip" would resolve against the process's current directory, so that is
    // where the test checks.
    EXPECT_FALSE(Exists(L"patch.zip"));
}

TEST(ZipFolder, FileThatCannotBeReadFailsThePackAndLeavesNoArchive)
{
    TempFolder scratch;
    const std::wstring root = scratch / L"stage";
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(root + L"\\a.txt", "a"));
    ASSERT_TRUE(WriteTestFile(root + L"\\busy.dll", "b"));
    // Share mode 0 denies every other open, so the packer cannot read busy.dll while this handle
    // is held.
    HANDLE busy = CreateFileW((root + L"\\busy.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, busy);
    const std::wstring zip = scratch / L"patch.zip";
    EXPECT_FALSE(CZipFolder().ZipFolder(root.c_str(), zip.c_str(), nullptr));
    // The handle is closed only after the call, because the failure must happen while the file is
    // locked.
    CloseHandle(busy);
    EXPECT_FALSE(Exists(zip));
    // Besides no archive, no temporary file of the kind SafeReplace names may be left anywhere in
    // scratch.
    for (const auto& entry : Tree(scratch.Path()))
        EXPECT_FALSE(IsTemporaryName(entry.first.substr(entry.first.rfind(L'\\') + 1))) << "left behind";
}

// One stored entry name and whether the unpack succeeds.
struct HostileCase {
    const char* storedName;
    bool extracted;  // written as target\x; otherwise refused
};

// The first row's names lose their parent, drive or root parts and land as "x" directly in the
// target. The others are refused: dots or spaces that Windows would trim, colons naming streams or
// drives, and device names.
const HostileCase kHostileNames[] = {
    {"../x", true},      {"..\\x", true},     {"C:/x", true},      {"C:\\x", true},    {"/x", true},
    {"\\\\x", true},     {"a/../../x", true}, {"a\\..\\..\\x", true}, {"./x", true},
    {".../x", false},    {".. /x", false},    {"a/. ./x", false},  {"a/x:stream", false}, {"ab:x", false}, {"a/C:/x", false},
    {"... ", false},
    // Device names resolve outside every folder: such an entry would be "extracted" to the device.
    {"NUL", false},      {"a/nul.txt", false}, {"CON", false},     {"sub/COM1", false}, {"aux.zip", false},
};

// Prints the stored name in quotes, so a failing row shows which name it was.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << '"' << c.storedName << '"'; }

class HostileEntryNames : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileEntryNames, NothingIsWrittenOutsideTheTarget)
{
    TempFolder scratch;
    // The target is two levels deep, so a "..", "../.." or rooted name resolved literally would
    // land in a folder inside scratch that Tree can see.
    const std::wstring target = scratch / L"deep\\target";
    const std::wstring zip = scratch / L"hostile.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.IsOpen());
        ASSERT_TRUE(raw.Add(GetParam().storedName, "payload"));
    }
    const bool result = CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr);
    EXPECT_EQ(GetParam().extracted, result);

    // Besides the target's own folders and the archive, only "x" may appear, and only on rows
    // marked extracted. Any path that escaped within scratch shows up as an extra key.
    std::map<std::wstring, std::string> expected = {
        {L"\\deep", "<dir>"}, {L"\\deep\\target", "<dir>"}, {L"\\hostile.zip", ReadTestFile(zip)}};
    if (GetParam().extracted)
        expected[L"\\deep\\target\\x"] = "payload";
    EXPECT_EQ(expected, Tree(scratch.Path()));
    // Checks the drive-rooted names ("C:/x", "C:\x") against the real drive, which lies outside
    // scratch.
    EXPECT_FALSE(Exists(L"C:\\x"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileEntryNames, ::testing::ValuesIn(kHostileNames),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             // CaseName makes a test name from the stored bytes, which may hold
                             // characters that test names cannot.
                             return CaseName(info.param.storedName);
                         });

// Ways a file of the client's folder can stand in the way of an entry of the same name.
enum class Obstacle { OpenWithoutShareWrite, ReadOnly };

void PrintTo(Obstacle obstacle, std::ostream* os)
{
    *os << (obstacle == Obstacle::ReadOnly ? "ReadOnly" : "OpenWithoutShareWrite");
}

class ZipUnzipObstacle : public ::testing::TestWithParam<Obstacle> {};

// Entries are unpacked in archive order, and the first one that cannot be written stops the rest:
// a is written, b fails, and c is never reached.
TEST_P(ZipUnzipObstacle, FileInTheWayFailsThatEntryAndKeepsTheOnesBefore)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("a.txt", "new a", true));
        ASSERT_TRUE(raw.Add("b.dll", "new b", true));
        ASSERT_TRUE(raw.Add("c.txt", "new c", true));
    }
    const std::wstring target = scratch / L"client";
    const std::wstring inTheWay = target + L"\\b.dll";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(inTheWay, "old b"));
    HANDLE locked = INVALID_HANDLE_VALUE;
    if (GetParam() == Obstacle::OpenWithoutShareWrite) {
        // Only read sharing is granted, so any open for writing or deleting b.dll fails while this
        // handle lives.
        locked = CreateFileW(inTheWay.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, locked);
    } else {
        // The read-only attribute makes the old b.dll refuse to be replaced without any handle
        // held.
        ASSERT_TRUE(SetFileAttributesW(inTheWay.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    if (locked != INVALID_HANDLE_VALUE)
        CloseHandle(locked);

    // The entry before the obstacle stays written; a failure does not undo earlier entries.
    EXPECT_EQ("new a", ReadTestFile(target + L"\\a.txt"));
    // The file in the way keeps its old contents; it is neither truncated nor swapped.
    EXPECT_EQ("old b", ReadTestFile(inTheWay));
    EXPECT_FALSE(Exists(target + L"\\c.txt"));
}

INSTANTIATE_TEST_SUITE_P(Obstacles, ZipUnzipObstacle,
                         ::testing::Values(Obstacle::OpenWithoutShareWrite, Obstacle::ReadOnly),
                         [](const ::testing::TestParamInfo<Obstacle>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// Entries stored with a leading "/" still land below the target, whatever separator the target
// path ends with.
TEST(ZipUnzip, TargetWithTrailingSeparatorGetsEntriesDirectlyBelow)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("/bin/", ""));
        ASSERT_TRUE(raw.Add("/bin/a.dll", "dll"));
    }
    // Each suffix runs against a fresh folder, because RemoveTree at the end of the loop deletes
    // what the previous run made.
    for (const wchar_t* suffix : {L"\\", L"/", L"\\\\"}) {
        const std::wstring target = scratch / L"out";
        ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), (target + suffix).c_str(), nullptr));
        EXPECT_EQ("dll", ReadTestFile(target + L"\\bin\\a.dll"));
        TempFolder::RemoveTree(target);
    }
}

TEST(ZipUnzip, EntryFlaggedAsUtf8IsReadAsUtf8)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        // The fifth argument sets the UTF-8 flag, so these bytes must be decoded as UTF-8 rather
        // than in the system code page.
        ASSERT_TRUE(raw.Add("\xE8\xAF\xB4\xE6\x98\x8E.txt", "notes", false, nullptr, true));  // 说明.txt
    }
    const std::wstring target = scratch / L"out";
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    EXPECT_EQ("notes", ReadTestFile(target + L"\\说明.txt"));
}

// An end-of-central-directory record written alone, with an optional comment, and whether UnzipTo
// must accept it.
struct EndRecordCase {
    const char* name;
    unsigned char entries;  // the count the record claims, with no directory before it
    const char* comment;
    bool unpacked;
};

void PrintTo(const EndRecordCase& c, std::ostream* os) { *os << c.name; }

class ZipUnzipEndRecordAlone : public ::testing::TestWithParam<EndRecordCase> {};

TEST_P(ZipUnzipEndRecordAlone, ArchiveWithoutEntriesUnpacksToNothing)
{
    const EndRecordCase& c = GetParam();
    // The record's signature, followed by the two zero disk numbers.
    std::string record("PK\x05\x06\0\0\0\0", 8);
    // The entry counts for this disk and in total, each two bytes little-endian. Only the low byte
    // is set.
    record += {static_cast<char>(c.entries), 0, static_cast<char>(c.entries), 0};
    // The central directory's size and offset, each four bytes, both zero because there is no
    // directory.
    record.append(8, '\0');
    // The comment length, two bytes. The comment itself is appended when the file is written,
    // giving 22 bytes plus the comment.
    record += {static_cast<char>(strlen(c.comment)), 0};
    TempFolder scratch;
    const std::wstring zip = scratch / L"empty.zip";
    ASSERT_TRUE(WriteTestFile(zip, record + c.comment));

    const std::wstring target = scratch / L"out";
    // With zero entries the unpack succeeds; a record that claims one entry but has no directory
    // fails. Either way nothing appears in the target.
    EXPECT_EQ(c.unpacked, CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();
    EXPECT_EQ((std::map<std::wstring, std::string>{}), Tree(target));
}

INSTANTIATE_TEST_SUITE_P(Records, ZipUnzipEndRecordAlone,
                         ::testing::Values(EndRecordCase{"Alone", 0, "", true},
                                           EndRecordCase{"WithComment", 0, "no files", true},
                                           EndRecordCase{"ClaimingAnEntry", 1, "", false}),
                         [](const ::testing::TestParamInfo<EndRecordCase>& info) { return info.param.name; });

TEST(ZipUnzip, CorruptedEntryFailsAndLeavesNoFile)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    const std::string damaged = "this entry gets one byte flipped after writing";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("good.txt", "good"));
        ASSERT_TRUE(raw.Add("bad.txt", damaged));
    }
    std::string bytes = ReadTestFile(zip);
    // The damaged text is found verbatim in the file, so the entry's data is stored uncompressed
    // and the flip changes exactly one byte of it.
    const size_t at = bytes.find(damaged);
    ASSERT_NE(std::string::npos, at);
    // Byte 5 is the 'e' of "entry"; XOR 0x20 turns it into 'E'. The size is unchanged, so only the
    // CRC check can catch the damage.
    bytes[at + 5] ^= 0x20;
    ASSERT_TRUE(WriteTestFile(zip, bytes));

    const std::wstring target = scratch / L"out";
    EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    // The failure is reported as a CRC error, not as a generic read failure.
    EXPECT_EQ(ERROR_CRC, GetLastError());
    // The entry before the damaged one is kept; the damaged one leaves no file, not even a partial
    // one.
    EXPECT_EQ("good", ReadTestFile(target + L"\\good.txt"));
    EXPECT_FALSE(Exists(target + L"\\bad.txt"));
}

TEST(ZipUnzip, EntryWhoseNameCannotBeReadStopsBeforeWritingAnything)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("first.txt", "first"));
        // The bytes carry the UTF-8 flag but are not valid UTF-8, so the name cannot be decoded.
        ASSERT_TRUE(raw.Add("\xFF\xFE.txt", "second", false, nullptr, true));  // not UTF-8
    }
    const std::wstring target = scratch / L"out";
    EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    EXPECT_EQ("first", ReadTestFile(target + L"\\first.txt"));
    // Only first.txt is in the target; nothing, not even an empty file, was made for the second
    // entry.
    EXPECT_EQ(1u, Tree(target).size());
}

TEST(ZipUnzip, EncryptedEntryNeedsItsPassword)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"skin.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("bk/", ""));
        ASSERT_TRUE(raw.Add("bk/MainWnd.xml", "<Window size=\"400,300\"/>", true, kPassword));
    }
    const std::wstring withPassword = scratch / L"ok";
    EXPECT_TRUE(CZipFolder().UnzipTo(zip.c_str(), withPassword.c_str(), kPassword));
    EXPECT_EQ("<Window size=\"400,300\"/>", ReadTestFile(withPassword + L"\\bk\\MainWnd.xml"));

    // Both a missing password and a wrong one must fail without leaving the encrypted file in the
    // target.
    for (const char* password : {static_cast<const char*>(nullptr), "wrongpwd"}) {
        const std::wstring target = scratch / L"refused";
        EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), password));
        EXPECT_FALSE(Exists(target + L"\\bk\\MainWnd.xml")) << (password ? password : "no password");
    }
}

TEST(ZipUnzip, MissingArchiveOrFolderFailsWithoutCreatingTheTarget)
{
    TempFolder scratch;
    const std::wstring target = scratch / L"out";
    EXPECT_FALSE(CZipFolder().UnzipTo((scratch / L"missing.zip").c_str(), target.c_str(), nullptr));
    // A folder given as the archive path fails like a missing file, and neither failure creates
    // the target.
    EXPECT_FALSE(CZipFolder().UnzipTo(scratch.Path().c_str(), target.c_str(), nullptr));
    EXPECT_FALSE(Exists(target));
    ASSERT_TRUE(WriteTestFile(scratch / L"junk.zip", "not an archive"));
    // A file that exists but is not an archive fails too.
    EXPECT_FALSE(CZipFolder().UnzipTo((scratch / L"junk.zip").c_str(), target.c_str(), nullptr));
}

TEST(ZipUnzip, ExistingFileIsReplacedAndTimeIsKept)
{
    TempFolder scratch;
    const std::wstring source = scratch / L"src";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(source + L"\\a.txt", "new"));
    HANDLE file = CreateFileW((source + L"\\a.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // The fields run year, month, day of week, day, hour, minute, second, millisecond.
    // SystemTimeToFileTime ignores the day of week.
    SYSTEMTIME when = {2020, 5, 0, 17, 10, 30, 42, 0};
    FILETIME stamp;
    SystemTimeToFileTime(&when, &stamp);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &stamp));
    CloseHandle(file);
    const std::wstring zip = scratch / L"patch.zip";
    ASSERT_TRUE(CZipFolder().ZipFolder(source.c_str(), zip.c_str(), nullptr));

    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    // The old content is longer than the new, so a leftover tail would show if the file were
    // overwritten in place instead of truncated.
    ASSERT_TRUE(WriteTestFile(target + L"\\a.txt", "an older and longer content"));
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    EXPECT_EQ("new", ReadTestFile(target + L"\\a.txt"));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((target + L"\\a.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME got;
    FileTimeToSystemTime(&data.ftLastWriteTime, &got);
    // Neither conversion applies a time zone, so the fields read back are the ones set on the
    // source.
    EXPECT_EQ(2020, got.wYear);
    EXPECT_EQ(17, got.wDay);
    EXPECT_EQ(30, got.wMinute);
}

TEST(ZipUnzip, HiddenOrSystemFileIsReplacedAndTakesTheRecordedAttributes)
{
    TempFolder scratch;
    const std::wstring source = scratch / L"src";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(source + L"\\plain.ini", "new plain"));
    ASSERT_TRUE(WriteTestFile(source + L"\\hidden.ini", "new hidden"));
    ASSERT_TRUE(SetFileAttributesW((source + L"\\hidden.ini").c_str(), FILE_ATTRIBUTE_HIDDEN));
    const std::wstring zip = scratch / L"patch.zip";
    ASSERT_TRUE(CZipFolder().ZipFolder(source.c_str(), zip.c_str(), nullptr));

    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    for (const wchar_t* name : {L"\\plain.ini", L"\\hidden.ini"}) {
        ASSERT_TRUE(WriteTestFile(target + name, "old"));
        // Both old copies are hidden and system. After the unpack, each must carry only what was
        // recorded for it when it was packed.
        ASSERT_TRUE(SetFileAttributesW((target + name).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();
    const DWORD hiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ("new plain", ReadTestFile(target + L"\\plain.ini"));
    // plain.ini was packed with neither mark, so the unpack drops both from the old file.
    EXPECT_EQ(0u, GetFileAttributesW((target + L"\\plain.ini").c_str()) & hiddenOrSystem);
    EXPECT_EQ("new hidden", ReadTestFile(target + L"\\hidden.ini"));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN),
              GetFileAttributesW((target + L"\\hidden.ini").c_str()) & hiddenOrSystem);
}

// An entry of a method the unzip library cannot decompress: the library would hand out its raw
// bytes without checking them, and when they are as many as the declared size nothing else tells.
TEST(ZipUnzip, AnEntryOfAnotherMethodIsRefusedBeforeAnythingIsWritten)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    // A bzip2 stream (method 12) as long as what it holds: stored, then marked as method 12.
    const std::string bzip2 = "BZh91AY&SY" + Bytes(464, 12);
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("a.txt", bzip2));
    }
    // Every entry's method field is rewritten to 12 after writing. The stored bytes match the
    // declared size, so nothing but the method marks them as foreign.
    ASSERT_TRUE(SetEveryEntrysMethod(zip, 12));
    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(target + L"\\a.txt", "old a"));

    EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
    // The old a.txt is untouched: the entry is refused before its file is opened for writing.
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"\\a.txt", "old a"}}), Tree(target));
}

TEST(ZipUnzip, AnEntryMarkedReadOnlyIsUnpackedWritableWithItsHiddenAndSystemMarks)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        // The recorded attributes include read-only together with hidden and system.
        ASSERT_TRUE(raw.Add("a.txt", "first", true, nullptr, false, 0,
                            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }
    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();
    // A second unpack over the same target must replace the file the first one wrote. That only
    // works if the first unpack did not leave it read-only.
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << "unpacked over again: " << GetLastError();

    const DWORD attributes = GetFileAttributesW((target + L"\\a.txt").c_str());
    // Read-only is dropped while hidden and system are kept.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Clears the remaining marks on the unpacked file before the scratch folder is removed.
    SetFileAttributesW((target + L"\\a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A link at the name of what the zip helper writes (an unpacked entry, the packed archive): the
// link is replaced by the new file, and where it led keeps its contents.
struct LinkAtTheName {
    // The row's printed name.
    const char* name;
    // True tests ZipFolder writing its archive at the link; false tests UnzipTo writing an entry
    // there.
    bool packing;
};

void PrintTo(const LinkAtTheName& c, std::ostream* os) { *os << c.name; }

class ZipLinkAtTheName : public ::testing::TestWithParam<LinkAtTheName> {};

// A link stands where the new file goes and leads to a file outside the folder. The new file must
// replace the link, and the file it led to must keep its contents.
TEST_P(ZipLinkAtTheName, IsReplacedAndWhereItLedKeepsItsContents)
{
    TempFolder scratch;
    const std::wstring outside = scratch / L"hosts";
    ASSERT_TRUE(WriteTestFile(outside, "a file of the system"));
    const std::wstring staging = scratch / L"staging";
    ASSERT_TRUE(CreateDirectoryW(staging.c_str(), nullptr));
    ASSERT_TRUE(WriteTestFile(staging + L"\\b.txt", "b"));
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("a.txt", "new a", true));
    }
    CFileLink link;
    if (GetParam().packing) {
        ASSERT_TRUE(link.Make(staging + L"\\patch.zip", outside, false));
        ASSERT_TRUE(CZipFolder().ZipFolder(staging.c_str(), (staging + L"\\patch.zip").c_str(), nullptr));
        // The link at the archive's own path is neither packed nor followed, so b.txt is the only
        // entry.
        EXPECT_EQ((std::vector<std::string>{"/b.txt"}), EntryNames(staging + L"\\patch.zip"));
    } else {
        ASSERT_TRUE(link.Make(staging + L"\\a.txt", outside, false));
        ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), staging.c_str(), nullptr)) << GetLastError();
        EXPECT_EQ("new a", ReadTestFile(staging + L"\\a.txt"));
    }
    // The file the link led to is unchanged in both cases.
    EXPECT_EQ("a file of the system", ReadTestFile(outside));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipLinkAtTheName,
                         ::testing::Values(LinkAtTheName{"UnpackedEntry", false}, LinkAtTheName{"PackedArchive", true}),
                         RowName{});

// A folder link inside the target leads to a folder outside it. Entries below that link must not
// be written through it.
TEST(ZipUnzip, AFolderLinkThatLeadsOutOfTheTargetIsNotWrittenInto)
{
    TempFolder scratch;
    const std::wstring system = scratch / L"system";
    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CreateDirectoryW(system.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("plugins/hosts.dll", "the patch's", true));
        ASSERT_TRUE(raw.Add("plugins/sub/more.dll", "more", true));
    }
    CFileLink link;
    ASSERT_TRUE(link.Make(target + L"\\plugins", system, true));

    EXPECT_FALSE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr));
    // The failure carries kErrorOutsideItsPlace, the error code that ZipFolder.h exposes.
    EXPECT_EQ(kErrorOutsideItsPlace, GetLastError());
    // Nothing was written into the linked folder, including sub/more.dll.
    EXPECT_TRUE(Tree(system).empty()) << "written where the link leads";
}

// Missing folders are created for each separator, "\" or "/". A path that already exists also
// returns true.
TEST(ZipCreateFolderPath, CreatesTheMissingFolders)
{
    TempFolder scratch;
    CZipFolder zip;
    EXPECT_TRUE(zip.CreateFolderPath((scratch / L"a\\b\\c").c_str()));
    EXPECT_TRUE(IsExistingFolder(scratch / L"a\\b\\c"));
    EXPECT_TRUE(zip.CreateFolderPath((scratch.Path() + L"/d/e").c_str()));
    EXPECT_TRUE(IsExistingFolder(scratch / L"d\\e"));
    EXPECT_TRUE(zip.CreateFolderPath(scratch.Path().c_str()));

    ASSERT_TRUE(WriteTestFile(scratch / L"file", "x"));
    // A component that is an existing file cannot become a folder, so creation fails.
    EXPECT_FALSE(zip.CreateFolderPath((scratch / L"file\\sub").c_str()));
    // A single component of 260 characters is longer than the file system allows for one name, so
    // creation fails.
    EXPECT_FALSE(zip.CreateFolderPath((scratch.Path() + L"\\" + std::wstring(260, L'n')).c_str()));
}

// AppendBackslash leaves an empty string empty. It adds "\" after any other ending, including "/",
// and does not double a trailing "\".
TEST(ZipNames, RelativeNameAndBackslash)
{
    std::wstring text;
    AppendBackslash(text);
    EXPECT_EQ(L"", text);
    text = L"D:\\up/";
    AppendBackslash(text);
    EXPECT_EQ(L"D:\\up/\\", text);
    text = L"D:\\up\\";
    AppendBackslash(text);
    EXPECT_EQ(L"D:\\up\\", text);
}

}  // namespace
