/*
 * Tests the system helpers: registry reads with conversion by type, size limits and the
 * 32-bit/64-bit views; registry writes and tree deletion; path splitting; whole-file reads;
 * process lookup by executable name and by folder; and the browser emulation setting. Registry
 * tests work in a scratch key from TestKey and write raw bytes built by DwordBytes, TextBytes and
 * TextOfBytes. File and process tests use a CTempFolder, and CStandInProcess supplies a running
 * process to search for. DebuggerMessages captures the text sent to a debugger while it lives, so
 * ReadWholeFile's failure messages can be checked. The view tests skip themselves on the build
 * they do not belong to.
 */
#include "SystemHelpers.h"

#include "CaseName.h"
#include "StandInProcess.h"
#include "TempFolder.h"
#include "TestRegistry.h"
#include "TextConvert.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// The id the process searches return when nothing matches: all 32 bits set, that is (DWORD)-1.
constexpr DWORD kNoProcess = static_cast<DWORD>(-1);
constexpr const wchar_t* kRemoverPath = L"C:\\Program Files\\vemo\\remover.exe";

// The DWORD's bytes as they lie in memory, low byte first on Windows: 8000 (0x1F40) gives {0x40,
// 0x1F, 0, 0}.
Bytes DwordBytes(DWORD value)
{
    const BYTE* first = reinterpret_cast<const BYTE*>(&value);
    return Bytes(first, first + sizeof value);
}

// The text's characters and one terminating NUL (a text with NULs inside makes a REG_MULTI_SZ list).
Bytes TextBytes(const std::wstring& text)
{
    // c_str() guarantees the terminator, so size()+1 characters are copied: L"abc" gives 8 bytes.
    // kTwoTexts (13 characters) gives 28 bytes, ending in the two NULs a list needs.
    const BYTE* first = reinterpret_cast<const BYTE*>(text.c_str());
    return Bytes(first, first + (text.size() + 1) * sizeof(wchar_t));
}

// A REG_SZ value of the given size in bytes, its terminator included.
Bytes TextOfBytes(DWORD bytes) { return TextBytes(std::wstring(bytes / sizeof(wchar_t) - 1, L'x')); }

// True when pointers are 4 bytes, which is the 32-bit build.
bool Is32BitBuild() { return sizeof(void*) == 4; }

constexpr const char* kViewsOf32BitBuild =
    "belongs to the 32-bit build: a 32-bit program sees the machine's software keys through the 32-bit "
    "view, with the 64-bit view as fall-back";

// ReadRegistryValue's result and text, the text pre-filled so that emptying it shows.
struct ReadResult {
    bool read;
    std::wstring text;
};

// Calls ReadRegistryValue with the name defaulting to "value", the name every test key here uses.
ReadResult Read(HKEY root, const std::wstring& subKey, DWORD expectedType, const std::wstring& name = L"value")
{
    // Pre-filled, so that a test expecting "" proves the helper emptied the text rather than left
    // it untouched.
    ReadResult result{false, L"left from before"};
    result.read = ReadRegistryValue(root, subKey, name, expectedType, result.text);
    return result;
}

// --- ReadRegistryValue: conversion by the expected type

struct ConversionCase {
    // Printed name of the row.
    const char* name;
    // The type the value is stored with.
    DWORD storedType;
    // The raw bytes stored.
    Bytes data;
    // The type passed to ReadRegistryValue, which picks the conversion.
    DWORD expectedType;
    // The text the read must give.
    std::wstring text;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ReadRegistryValueConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ReadRegistryValueConversion, GivesTheTextOfTheExpectedType)
{
    const ConversionCase& c = GetParam();
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.Set(L"", L"value", c.storedType, c.data));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, key.Path(), c.expectedType);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(c.text, result.text);
}

// Built with an explicit length of 13; constructing it from the literal alone would stop at the
// first NUL and drop "second".
const std::wstring kTwoTexts(L"first\0second\0", 13);

// The rows show how bytes are read for the expected type. REG_DWORD and REG_BINARY give the first
// four bytes as a signed decimal: 0xFFFFFFFF gives "-1", {0x01,0x02} gives 0x0201 = 513, and L"80"
// (bytes 38 00 30 00) gives 0x00300038 = 3145784. Missing bytes count as zero, so no bytes give
// "0". REG_SZ reads bytes as text up to the first NUL: 8000 becomes one character 0x1F40, and a
// list gives its first text. REG_MULTI_SZ, REG_QWORD and REG_EXPAND_SZ still read successfully but
// give "".
INSTANTIATE_TEST_SUITE_P(
    Values, ReadRegistryValueConversion,
    ::testing::Values(
        ConversionCase{"TextAsText", REG_SZ, TextBytes(kRemoverPath), REG_SZ, kRemoverPath},
        ConversionCase{"ChineseTextAsText", REG_SZ, TextBytes(L"D:\\加速器\\卸载.exe"), REG_SZ, L"D:\\加速器\\卸载.exe"},
        ConversionCase{"EmptyTextAsText", REG_SZ, Bytes(), REG_SZ, L""},
        ConversionCase{"TextWithoutTerminatorAsText", REG_SZ, Bytes{'a', 0, 'b', 0, 'c', 0}, REG_SZ, L"abc"},
        ConversionCase{"ListOfTextsAsText", REG_MULTI_SZ, TextBytes(kTwoTexts), REG_SZ, L"first"},
        ConversionCase{"ExpandableTextAsTextUnexpanded", REG_EXPAND_SZ, TextBytes(L"%TEMP%\\vemo"), REG_SZ,
                       L"%TEMP%\\vemo"},
        ConversionCase{"DwordAsDword", REG_DWORD, DwordBytes(8000), REG_DWORD, L"8000"},
        ConversionCase{"ZeroAsDword", REG_DWORD, DwordBytes(0), REG_DWORD, L"0"},
        ConversionCase{"AllBitsSetAsDword", REG_DWORD, DwordBytes(0xFFFFFFFF), REG_DWORD, L"-1"},
        ConversionCase{"HighestBitAsDword", REG_DWORD, DwordBytes(0x80000000), REG_DWORD, L"-2147483648"},
        ConversionCase{"DwordAsBinary", REG_DWORD, DwordBytes(8000), REG_BINARY, L"8000"},
        ConversionCase{"DwordAsText", REG_DWORD, DwordBytes(8000), REG_SZ, L"\x1F40"},
        ConversionCase{"DwordAsListOfTexts", REG_DWORD, DwordBytes(8000), REG_MULTI_SZ, L""},
        ConversionCase{"DwordAsQword", REG_DWORD, DwordBytes(8000), REG_QWORD, L""},
        ConversionCase{"TextAsExpandableText", REG_SZ, TextBytes(L"abc"), REG_EXPAND_SZ, L""},
        ConversionCase{"TwoBytesAsBinary", REG_BINARY, Bytes{0x01, 0x02}, REG_BINARY, L"513"},
        ConversionCase{"NoBytesAsDword", REG_BINARY, Bytes(), REG_DWORD, L"0"},
        ConversionCase{"SixBytesAsDword", REG_BINARY, Bytes{0x40, 0x1F, 0, 0, 0xFF, 0xFF}, REG_DWORD, L"8000"},
        ConversionCase{"QwordAsDword", REG_QWORD, Bytes{5, 0, 0, 0, 1, 0, 0, 0}, REG_DWORD, L"5"},
        ConversionCase{"TextAsDword", REG_SZ, TextBytes(L"80"), REG_DWORD, L"3145784"}),
    RowName{});

// --- ReadRegistryValue: sizes, missing keys and values

struct SizeCase {
    // Size of the stored REG_SZ value in bytes, its terminator included.
    DWORD bytes;
    // Whether the read is expected to succeed.
    bool read;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class ReadRegistryValueSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadRegistryValueSize, ReadsValuesOfUpTo10240Bytes)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.Set(L"", L"value", REG_SZ, TextOfBytes(GetParam().bytes)));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, key.Path(), REG_SZ);
    EXPECT_EQ(GetParam().read, result.read);
    // Two bytes per character, less the terminator: 10240 bytes gives 5119 'x' characters.
    const std::wstring expected = GetParam().read ? std::wstring(GetParam().bytes / 2 - 1, L'x') : L"";
    EXPECT_EQ(expected, result.text);
}

// 10240 bytes is the largest value read; 10242, one character more, already fails with empty text.
INSTANTIATE_TEST_SUITE_P(Bytes, ReadRegistryValueSize,
                         ::testing::Values(SizeCase{10238, true}, SizeCase{10240, true}, SizeCase{10242, false},
                                           SizeCase{20480, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Gives instance names such as "Of10240".
                             return "Of" + std::to_string(info.param.bytes);
                         });

TEST(ReadRegistryValue, MissingKeyGivesFalseAndNoText)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.Create());
    // The test key itself exists, but the subkey below it was never made.
    const ReadResult result = Read(HKEY_LOCAL_MACHINE, key.Below(L"absent"), REG_SZ);
    EXPECT_FALSE(result.read);
    EXPECT_EQ(L"", result.text);
}

TEST(ReadRegistryValue, MissingValueGivesFalseAndNoText)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    // The key exists but holds only "other", not the "value" that Read asks for.
    ASSERT_TRUE(key.Set(L"", L"other", REG_SZ, TextBytes(kRemoverPath)));
    const ReadResult result = Read(HKEY_LOCAL_MACHINE, key.Path(), REG_SZ);
    EXPECT_FALSE(result.read);
    EXPECT_EQ(L"", result.text);
}

TEST(ReadRegistryValue, ReadsUserWideValuesToo)
{
    TestKey key(HKEY_CURRENT_USER);
    ASSERT_TRUE(key.Set(L"", L"UninstallString", REG_SZ, TextBytes(kRemoverPath)));
    const ReadResult result = Read(HKEY_CURRENT_USER, key.Path(), REG_SZ, L"UninstallString");
    EXPECT_TRUE(result.read);
    EXPECT_EQ(kRemoverPath, result.text);
}

// --- ReadRegistryValue: the two registry views

class RegistryViews : public ::testing::Test {
protected:
    // A scratch key opened in the 32-bit view. The tests read view64_'s values through
    // view32_.Path(), so the two keys name the same path.
    TestKey view32_{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
    // The same scratch key in the 64-bit view.
    TestKey view64_{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
};

TEST_F(RegistryViews, ValueMissingFromThe32BitViewIsReadFromThe64BitView)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << kViewsOf32BitBuild;
    // Created empty so the key exists in the 32-bit view and only the value is missing there.
    ASSERT_TRUE(view32_.Create());
    ASSERT_TRUE(view64_.Set(L"", L"value", REG_SZ, TextBytes(kRemoverPath)));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, view32_.Path(), REG_SZ);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(kRemoverPath, result.text);
}

TEST_F(RegistryViews, ValueFromThe64BitViewIsConvertedByTheExpectedType)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << kViewsOf32BitBuild;
    ASSERT_TRUE(view32_.Create());
    ASSERT_TRUE(view64_.Set(L"", L"value", REG_DWORD, DwordBytes(0xFFFFFFFF)));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, view32_.Path(), REG_DWORD);
    EXPECT_TRUE(result.read);
    EXPECT_EQ(L"-1", result.text);
}

TEST_F(RegistryViews, KeyOnlyInThe64BitViewIsNotLookedFor)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << kViewsOf32BitBuild;
    ASSERT_TRUE(view64_.Set(L"", L"value", REG_SZ, TextBytes(kRemoverPath)));
    // Makes sure the 32-bit view has no such key, so this row tests a missing key, not a missing
    // value.
    ASSERT_FALSE(view32_.Exists());

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, view32_.Path(), REG_SZ);
    EXPECT_FALSE(result.read);
    EXPECT_EQ(L"", result.text);
}

TEST_F(RegistryViews, ValueInBothViewsIsReadFromThe32BitView)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << kViewsOf32BitBuild;
    ASSERT_TRUE(view32_.Set(L"", L"value", REG_SZ, TextBytes(L"32-bit")));
    ASSERT_TRUE(view64_.Set(L"", L"value", REG_SZ, TextBytes(L"64-bit")));

    EXPECT_EQ(L"32-bit", Read(HKEY_LOCAL_MACHINE, view32_.Path(), REG_SZ).text);
}

// Only a missing value sends the read to the 64-bit view; one that is too large does not.
TEST_F(RegistryViews, OversizedValueInThe32BitViewIsNotReplacedByThe64BitOne)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << kViewsOf32BitBuild;
    // Two bytes over the 10240-byte limit, so the 32-bit value exists but cannot be read.
    ASSERT_TRUE(view32_.Set(L"", L"value", REG_SZ, TextOfBytes(10242)));
    ASSERT_TRUE(view64_.Set(L"", L"value", REG_SZ, TextBytes(kRemoverPath)));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, view32_.Path(), REG_SZ);
    EXPECT_FALSE(result.read);
    EXPECT_EQ(L"", result.text);
}

// The 64-bit program's own view is the 64-bit one: its second look goes to the same keys, and the
// 32-bit view is never read.
TEST_F(RegistryViews, In64BitBuildAValueOnlyInThe32BitViewIsNotFound)
{
    if (Is32BitBuild())
        GTEST_SKIP() << "belongs to the 64-bit build: its default view of the machine's software keys is the "
                        "64-bit one";
    // The key exists in the 64-bit view, but the value lies only in the 32-bit view.
    ASSERT_TRUE(view64_.Create());
    ASSERT_TRUE(view32_.Set(L"", L"value", REG_SZ, TextBytes(kRemoverPath)));

    const ReadResult result = Read(HKEY_LOCAL_MACHINE, view64_.Path(), REG_SZ);
    EXPECT_FALSE(result.read);
    EXPECT_EQ(L"", result.text);
}

// --- WriteRegistryValue

struct WriteCase {
    const char* name;
    DWORD type;
    Bytes data;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteRegistryValueData : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRegistryValueData, CreatesTheMissingKeysAndStoresTypeAndBytes)
{
    const WriteCase& c = GetParam();
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_FALSE(key.Exists());

    // Three levels of keys below the scratch key are missing beforehand, and the write must create
    // all of them.
    EXPECT_TRUE(WriteRegistryValue(HKEY_LOCAL_MACHINE, key.Below(L"a\\b\\c"), L"remover.exe", c.type, c.data.data(),
                                   static_cast<DWORD>(c.data.size())));

    // Preset to REG_NONE so that a type left over from a failed Get cannot match.
    DWORD type = REG_NONE;
    Bytes stored;
    ASSERT_TRUE(key.Get(L"a\\b\\c", L"remover.exe", type, stored));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data, stored);
}

INSTANTIATE_TEST_SUITE_P(Values, WriteRegistryValueData,
                         ::testing::Values(WriteCase{"Dword", REG_DWORD, DwordBytes(8000)},
                                           WriteCase{"Text", REG_SZ, TextBytes(kRemoverPath)},
                                           WriteCase{"ThreeBinaryBytes", REG_BINARY, Bytes{1, 2, 3}},
                                           WriteCase{"NoBytes", REG_BINARY, Bytes()}),
                         RowName{});

TEST(WriteRegistryValue, ReplacesTheValueOfAnExistingKeyAndKeepsItsOthers)
{
    TestKey key(HKEY_CURRENT_USER);
    // Two values in one key: only remover.exe is written again below, and other.exe must keep its
    // 11001.
    ASSERT_TRUE(key.Set(L"", L"remover.exe", REG_DWORD, DwordBytes(7000)));
    ASSERT_TRUE(key.Set(L"", L"other.exe", REG_DWORD, DwordBytes(11001)));

    const DWORD level = 8000;
    EXPECT_TRUE(WriteRegistryValue(HKEY_CURRENT_USER, key.Path(), L"remover.exe", REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&level), sizeof level));

    DWORD type = REG_NONE;
    Bytes stored;
    ASSERT_TRUE(key.Get(L"", L"remover.exe", type, stored));
    EXPECT_EQ(DwordBytes(8000), stored);
    ASSERT_TRUE(key.Get(L"", L"other.exe", type, stored));
    EXPECT_EQ(DwordBytes(11001), stored);
}

// Below a volatile key only volatile keys can be made; the helper makes lasting ones.
TEST(WriteRegistryValue, KeyThatCanNeitherBeOpenedNorCreatedGivesFalse)
{
    TestKey key(HKEY_CURRENT_USER);
    // A volatile child of the scratch key.
    CRegistryKey volatileKey = key.Create(L"volatile", REG_OPTION_VOLATILE);
    ASSERT_TRUE(volatileKey);

    const DWORD level = 8000;
    // The child must be created below the volatile key as a lasting key, which the registry
    // refuses, so the write fails.
    EXPECT_FALSE(WriteRegistryValue(volatileKey.Get(), L"child", L"remover.exe", REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&level), sizeof level));
    // The failed write left no key behind.
    EXPECT_FALSE(key.Exists(L"volatile\\child"));
}

// --- DeleteRegistryKeyTree

TEST(DeleteRegistryKeyTree, DeletesTheKeyWithItsValuesAndKeysBelowAndNothingBeside)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    // "vemo" with a value, plus two levels of keys below it that also hold values.
    ASSERT_TRUE(key.Set(L"vemo", L"UninstallString", REG_SZ, TextBytes(kRemoverPath)));
    ASSERT_TRUE(key.Set(L"vemo\\inner\\deeper", L"value", REG_DWORD, DwordBytes(1)));
    // A sibling whose name begins with "vemo": deleting "vemo" must not touch it.
    ASSERT_TRUE(key.Set(L"vemo2", L"value", REG_DWORD, DwordBytes(2)));

    EXPECT_TRUE(DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, key.Below(L"vemo")));

    EXPECT_FALSE(key.Exists(L"vemo"));
    EXPECT_TRUE(key.Exists(L"vemo2"));
    // The scratch key above the deleted tree is still there.
    EXPECT_TRUE(key.Exists());
}

TEST(DeleteRegistryKeyTree, MissingKeyGivesFalseAndChangesNothing)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.Set(L"kept", L"value", REG_DWORD, DwordBytes(1)));

    EXPECT_FALSE(DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, key.Below(L"absent")));
    EXPECT_TRUE(key.Exists(L"kept"));
}

// A registry link below the key that leads to a key that is not there cannot be deleted: the key
// stays, and the last error says why.
TEST(DeleteRegistryKeyTree, AKeyWithALinkThatLeadsNowhereStaysAndTheLastErrorSaysWhy)
{
    TestKey key(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.Set(L"vemo", L"UninstallString", REG_SZ, TextBytes(kRemoverPath)));
    ASSERT_TRUE(key.CreateDanglingLink(L"vemo\\link"));
    // Cleared so that the error checked after the call can only come from the delete.
    SetLastError(ERROR_SUCCESS);

    EXPECT_FALSE(DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, key.Below(L"vemo")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(key.Exists(L"vemo"));
}

// An empty name would name the root itself; here the root is this test's own key.
TEST(DeleteRegistryKeyTree, EmptyNameDeletesNothing)
{
    TestKey key(HKEY_CURRENT_USER);
    ASSERT_TRUE(key.Set(L"kept", L"value", REG_DWORD, DwordBytes(1)));
    // A handle to the scratch key, used as the root so an empty name points at the test's own key.
    CRegistryKey root = key.Create();
    ASSERT_TRUE(root);

    EXPECT_FALSE(DeleteRegistryKeyTree(root.Get(), L""));
    EXPECT_TRUE(key.Exists(L"kept"));
}

TEST_F(RegistryViews, DeleteTakesTheKeyFromThe32BitViewOnly)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << "belongs to the 32-bit build: it deletes in its default view, the 32-bit one";
    ASSERT_TRUE(view32_.Set(L"vemo", L"value", REG_DWORD, DwordBytes(1)));
    ASSERT_TRUE(view64_.Set(L"vemo", L"value", REG_DWORD, DwordBytes(1)));

    // Deletes by the 32-bit path; the same key in the 64-bit view must survive.
    EXPECT_TRUE(DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, view32_.Below(L"vemo")));
    EXPECT_FALSE(view32_.Exists(L"vemo"));
    EXPECT_TRUE(view64_.Exists(L"vemo"));
}

// --- SplitPath and GetFileNameAndExt

struct SplitCase {
    const char* name;
    std::wstring path;
    // 0 on success, ERANGE when a part does not fit.
    errno_t result;
    // Expected drive part; the remaining fields are the expected folder, name and extension.
    std::wstring drive;
    std::wstring folder;
    std::wstring fileName;
    std::wstring extension;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitPathParts : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathParts, GivesDriveFolderNameAndExtension)
{
    const SplitCase& c = GetParam();
    // Filled with something else first, so that emptied buffers show.
    wchar_t drive[kSplitPathDriveChars];
    wchar_t folder[kSplitPathPartChars];
    wchar_t name[kSplitPathPartChars];
    wchar_t extension[kSplitPathPartChars];
    // Fills each buffer with "stale", so a part left unwritten or not emptied shows up in the
    // comparison.
    for (wchar_t* buffer : {drive, folder, name, extension})
        wcscpy(buffer, L"stale");

    EXPECT_EQ(c.result, SplitPath(c.path.c_str(), drive, folder, name, extension));
    EXPECT_EQ(c.drive, drive);
    EXPECT_EQ(c.folder, folder);
    EXPECT_EQ(c.fileName, name);
    EXPECT_EQ(c.extension, extension);
}

// 511 characters is the longest part the rows accept; 512 fails.
const std::wstring k511(511, L'n');
const std::wstring k512(512, L'n');

// The extension starts at the last dot of the last component: "b.c.d" splits into "b.c" and ".d",
// and a dot in a folder name does not count. The folder keeps both separators. When any part is
// too long (a 512-character name, a 512-character folder "\\" plus 510 plus "\\", or "." plus
// 511), the result is ERANGE and all four buffers come back empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathParts,
    ::testing::Values(
        SplitCase{"Backslashes", L"C:\\a\\remover.exe", 0, L"C:", L"\\a\\", L"remover", L".exe"},
        SplitCase{"Slashes", L"C:/a/b.c.d", 0, L"C:", L"/a/", L"b.c", L".d"},
        SplitCase{"DriveWithoutFolder", L"C:remover.exe", 0, L"C:", L"", L"remover", L".exe"},
        SplitCase{"NetworkShare", L"\\\\server\\share\\x.txt", 0, L"", L"\\\\server\\share\\", L"x", L".txt"},
        SplitCase{"DotInTheFolderOnly", L"C:\\a.b\\file", 0, L"C:", L"\\a.b\\", L"file", L""},
        SplitCase{"EndsInASeparator", L"C:\\a\\", 0, L"C:", L"\\a\\", L"", L""},
        SplitCase{"NameOnly", L"remover", 0, L"", L"", L"remover", L""},
        SplitCase{"Empty", L"", 0, L"", L"", L"", L""},
        SplitCase{"NameOf511Characters", L"C:\\" + k511, 0, L"C:", L"\\", k511, L""},
        SplitCase{"NameOf512Characters", L"C:\\" + k512, ERANGE, L"", L"", L"", L""},
        SplitCase{"FolderOf512Characters", L"C:\\" + k511.substr(1) + L"\\x.exe", ERANGE, L"", L"", L"", L""},
        SplitCase{"ExtensionOf512Characters", L"C:\\x." + k511, ERANGE, L"", L"", L"", L""}),
    RowName{});

struct FileNameCase {
    const char* name;
    std::wstring path;
    std::wstring fileName;
};

void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class GetFileNameAndExtOf : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(GetFileNameAndExtOf, GivesNameAndExtension)
{
    // GetFileNameAndExt returns the last component with its extension.
    EXPECT_EQ(GetParam().fileName, GetFileNameAndExt(GetParam().path));
}

// Unlike SplitPath, a name too long to fit gives an empty string rather than an error code, and a
// path ending in a backslash also gives "".
INSTANTIATE_TEST_SUITE_P(
    Paths, GetFileNameAndExtOf,
    ::testing::Values(FileNameCase{"Backslashes", L"C:\\a\\remover.exe", L"remover.exe"},
                      FileNameCase{"Slashes", L"C:/a/b.c.d", L"b.c.d"},
                      FileNameCase{"DriveWithoutFolder", L"C:remover.exe", L"remover.exe"},
                      FileNameCase{"ChineseName", L"D:\\加速器\\卸载.exe", L"卸载.exe"},
                      FileNameCase{"NoExtension", L"C:\\a\\remover", L"remover"},
                      FileNameCase{"EndsInABackslash", L"C:\\a\\", L""},
                      FileNameCase{"NameOf511Characters", L"C:\\a\\" + k511, k511},
                      FileNameCase{"NameOf512Characters", L"C:\\a\\" + k512, L""},
                      FileNameCase{"Empty", L"", L""}),
    RowName{});

// --- ReadWholeFile

// What this process sends to the debugger while the object lives, taken from the exception that a
// debugger would receive: the wide text where Wine raises that one, otherwise the text in the ANSI
// code page.
class DebuggerMessages {
public:
    // Puts the handler first in the chain. s_current is set so the static handler can reach this
    // object, so only one object may be live at a time.
    DebuggerMessages() : m_handler(AddVectoredExceptionHandler(1, &DebuggerMessages::Handler)) { s_current = this; }
    ~DebuggerMessages()
    {
        // Cleared first, so a message raised while the handler is being removed is not stored into
        // an object being destroyed.
        s_current = nullptr;
        RemoveVectoredExceptionHandler(m_handler);
    }
    DebuggerMessages(const DebuggerMessages&) = delete;
    DebuggerMessages& operator=(const DebuggerMessages&) = delete;

    // True when no message of either kind arrived.
    bool Empty() const { return m_wide.empty() && m_ansi.empty(); }
    // Exactly one message was sent, and it was text.
    ::testing::AssertionResult WasOnly(const std::wstring& text) const
    {
        // Compares the wide list when any wide message arrived, and otherwise the ANSI list
        // against the text converted by WideToAnsi. Either way exactly one message must match; two
        // copies of the same text fail.
        if (!m_wide.empty() ? m_wide == std::vector<std::wstring>{text}
                            : m_ansi == std::vector<std::string>{WideToAnsi(text)})
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << m_wide.size() << " wide and " << m_ansi.size()
                                             << " ANSI messages, not the one expected";
    }

private:
    static constexpr DWORD kAnsiText = 0x40010006;  // DBG_PRINTEXCEPTION_C
    static constexpr DWORD kWideText = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

    // Stores a copy of the text that the exception's second parameter points to, then returns
    // EXCEPTION_CONTINUE_SEARCH. The exception is only observed and goes on to whatever would
    // otherwise handle it.
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* exception)
    {
        const EXCEPTION_RECORD* record = exception->ExceptionRecord;
        // At least two parameters are required before index 1 is read, and nothing is stored when
        // no object is live.
        if (s_current && record->NumberParameters >= 2) {
            if (record->ExceptionCode == kWideText)
                s_current->m_wide.push_back(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
            else if (record->ExceptionCode == kAnsiText)
                s_current->m_ansi.push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    // Static because the handler is a plain function with no context argument.
    static DebuggerMessages* s_current;
    // The handle that RemoveVectoredExceptionHandler needs.
    PVOID m_handler;
    std::vector<std::wstring> m_wide;
    std::vector<std::string> m_ansi;
};

DebuggerMessages* DebuggerMessages::s_current = nullptr;

// The message expected when the file cannot be opened.
constexpr const wchar_t* kOpenFailed = L"文件打开失败\n";
// The message expected when the size or the read fails.
constexpr const wchar_t* kReadFailed = L"文件读写异常\n";

class ReadWholeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two messages differ in Chinese characters only: their ANSI forms must keep them apart.
        ASSERT_EQ(936u, GetACP()) << "run under the Chinese code page (CTest sets LOCPATH and VEMO_WINE_LANG)";
    }

    // A fresh folder for each test's files.
    CTempFolder folder_;
};

struct ContentCase {
    const char* name;
    // The bytes written to the file.
    std::string bytes;
    // What ReadWholeFile must return.
    std::string read;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class ReadWholeFileContent : public ReadWholeFileTest, public ::testing::WithParamInterface<ContentCase> {};

// Only the bytes before the first zero byte come back, and a readable file sends nothing to the
// debugger.
TEST_P(ReadWholeFileContent, GivesTheBytesBeforeTheFirstZeroByte)
{
    const std::wstring path = folder_.Child(L"remover.dat");
    ASSERT_TRUE(WriteTestFile(path, GetParam().bytes));
    // Made after the file is written, so only ReadWholeFile's messages are captured.
    DebuggerMessages messages;

    EXPECT_EQ(GetParam().read, ReadWholeFile(path));
    EXPECT_TRUE(messages.Empty());
}

// Repeats a to z and contains no zero byte, so a file of any length comes back whole.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Starts with the UTF-8 byte order mark; the row expects it and every following byte back
// unchanged.
const std::string kUtf8WithMark = "\xEF\xBB\xBF" "[\"C:\\\\vemo\\\\\xE5\x8A\xA0\xE9\x80\x9F\"]\r\n";

// No conversion is made: the UTF-16 row stops at the first zero byte, the high half of 'A', giving
// the mark and "A". A file of 300000 bytes is read whole.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadWholeFileContent,
    ::testing::Values(ContentCase{"Empty", "", ""},
                      ContentCase{"ZeroByteInside", std::string("ab\0c", 4), "ab"},
                      ContentCase{"ZeroByteFirst", std::string("\0ab", 3), ""},
                      ContentCase{"Utf8WithByteOrderMark", kUtf8WithMark, kUtf8WithMark},
                      ContentCase{"Utf16WithByteOrderMark", std::string("\xFF\xFE" "A\0B\0", 6), "\xFF\xFE" "A"},
                      ContentCase{"OfThreeHundredThousandBytes", Pattern(300000), Pattern(300000)}),
    RowName{});

TEST_F(ReadWholeFileTest, MissingFileGivesNothingAndTellsTheDebugger)
{
    DebuggerMessages messages;
    EXPECT_EQ("", ReadWholeFile(folder_.Child(L"absent.dat")));
    EXPECT_TRUE(messages.WasOnly(kOpenFailed));
}

TEST_F(ReadWholeFileTest, FolderGivesNothingAndTellsTheDebugger)
{
    DebuggerMessages messages;
    // A folder cannot be opened as a file, so it fails the same way as a missing file.
    EXPECT_EQ("", ReadWholeFile(folder_.Path()));
    EXPECT_TRUE(messages.WasOnly(kOpenFailed));
}

// The file is opened sharing reading only: a file someone is writing is not read.
TEST_F(ReadWholeFileTest, FileOpenForWritingElsewhereIsNotRead)
{
    const std::wstring path = folder_.Child(L"remover.dat");
    ASSERT_TRUE(WriteTestFile(path, "abc"));
    // This handle writes and shares both reading and writing; the failed read shows that
    // ReadWholeFile's open does not share writing.
    CScopedHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    DebuggerMessages messages;

    EXPECT_EQ("", ReadWholeFile(path));
    EXPECT_TRUE(messages.WasOnly(kOpenFailed));
}

TEST_F(ReadWholeFileTest, FileOpenForReadingElsewhereIsRead)
{
    const std::wstring path = folder_.Child(L"remover.dat");
    ASSERT_TRUE(WriteTestFile(path, "abc"));
    // Shares reading only, so it cannot coexist with any open that asks to write; the successful
    // read shows that ReadWholeFile opens for reading only.
    CScopedHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);

    EXPECT_EQ("abc", ReadWholeFile(path));
}

// A sparse file of the given size whose first bytes are start.
bool MakeLargeFile(const std::wstring& path, ULONGLONG size, const std::string& start)
{
    // Writes start, then moves the end of the file to size bytes; the bytes added behind start
    // read as zeros.
    if (!WriteTestFile(path, start))
        return false;
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    return file && SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.Get());
}

// Only the low 32 bits of the size count: 4 GiB and 2 bytes are read as 2 bytes and the 4 behind them.
TEST_F(ReadWholeFileTest, FileOf4GiBAndMoreIsReadByTheLow32BitsOfItsSize)
{
    const std::wstring path = folder_.Child(L"large.dat");
    // 0x100000002 has 1 in its high 32 bits and 2 in its low ones, so "abcdef" means 2 bytes plus
    // 4 more.
    ASSERT_TRUE(MakeLargeFile(path, 0x100000002ull, "abcdefghij"));
    DebuggerMessages messages;

    EXPECT_EQ("abcdef", ReadWholeFile(path));
    EXPECT_TRUE(messages.Empty());
}

// A size within 4 bytes of 4 GiB leaves no room for the zeros behind the bytes: taken as a buffer
// that cannot be had.
TEST_F(ReadWholeFileTest, FileTooCloseTo4GiBGivesNothingAndTellsTheDebugger)
{
    const std::wstring path = folder_.Child(L"large.dat");
    // 0xFFFFFFFD is 4294967293, three bytes short of 4 GiB.
    ASSERT_TRUE(MakeLargeFile(path, 0xFFFFFFFDull, "abc"));
    DebuggerMessages messages;

    EXPECT_EQ("", ReadWholeFile(path));
    EXPECT_TRUE(messages.WasOnly(kReadFailed));
}

// --- FindProcessByExeName

struct FindCase {
    const char* name;
    std::wstring standInStem;
    std::wstring standInExtension;
    // Stem and extension of the sought name; the process id goes between the stem and the
    // extension in both.
    std::wstring soughtStem;
    std::wstring soughtExtension;
    // Passed to FindProcessByExeName to ask for exact letter case.
    bool exact;
    bool found;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindProcessByExeNameMatch : public ::testing::TestWithParam<FindCase> {
protected:
    CTempFolder folder_;
};

// Both names carry this test program's process id, so that no other test's process can match.
TEST_P(FindProcessByExeNameMatch, ComparesTheExecutableFileName)
{
    const FindCase& c = GetParam();
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    CStandInProcess standIn;
    // Starts a process whose executable carries that file name inside the test's folder.
    ASSERT_TRUE(standIn.Start(folder_.Path(), c.standInStem + id + c.standInExtension));

    const std::wstring sought = c.soughtStem + id + c.soughtExtension;
    // The rows show that the whole file name must match, with no prefix or extra extension.
    // Ignoring case matches A to Z against a to z, but é and É still count as different letters.
    EXPECT_EQ(c.found ? standIn.Id() : kNoProcess, FindProcessByExeName(sought, c.exact));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FindProcessByExeNameMatch,
    ::testing::Values(
        FindCase{"SameNameExact", L"shvemo", L".exe", L"shvemo", L".exe", true, true},
        FindCase{"SameNameIgnoringCase", L"shvemo", L".exe", L"shvemo", L".exe", false, true},
        FindCase{"UpperCaseIgnoringCase", L"shvemo", L".exe", L"SHVEMO", L".EXE", false, true},
        FindCase{"UpperCaseExact", L"shvemo", L".exe", L"SHVEMO", L".EXE", true, false},
        FindCase{"MixedCaseIgnoringCase", L"ShVeMo", L".Exe", L"sHvEmO", L".eXE", false, true},
        FindCase{"AccentedLetterOfOtherCase", L"sh\u00e9mo", L".exe", L"SH\u00c9MO", L".EXE", false, false},
        FindCase{"AccentedLetterOfSameCase", L"sh\u00e9mo", L".exe", L"SH\u00e9MO", L".EXE", false, true},
        FindCase{"ShorterName", L"shvemo", L".exe", L"shvemo", L".ex", false, false},
        FindCase{"NameWithoutExtension", L"shvemo", L".exe", L"shvemo", L"", false, false},
        FindCase{"LongerName", L"shvemo", L".exe", L"shvemo", L".exe.exe", false, false}),
    RowName{});

TEST(FindProcessByExeName, NameThatNoProcessHasGivesMinusOne)
{
    // The same unknown name is looked up both ignoring case and exactly.
    EXPECT_EQ(kNoProcess, FindProcessByExeName(UniqueExeName(L"shnobody"), false));
    EXPECT_EQ(kNoProcess, FindProcessByExeName(UniqueExeName(L"shnobody"), true));
}

TEST(FindProcessByExeName, PathIsNotAnExecutableFileName)
{
    CTempFolder folder;
    const std::wstring name = UniqueExeName(L"shpath");
    CStandInProcess standIn;
    ASSERT_TRUE(standIn.Start(folder.Path(), name));

    EXPECT_EQ(kNoProcess, FindProcessByExeName(folder.Child(name), false));
}

TEST(FindProcessByExeName, OfTwoProcessesOfTheNameOneIsFound)
{
    CTempFolder folder;
    const std::wstring name = UniqueExeName(L"shtwice");
    CStandInProcess first;
    CStandInProcess second;
    ASSERT_TRUE(first.Start(folder.Path(), name));
    ASSERT_TRUE(second.Start(folder.Path(), name));

    const DWORD found = FindProcessByExeName(name, true);
    // Either of the two ids passes; the test does not fix which one is found.
    EXPECT_TRUE(found == first.Id() || found == second.Id()) << found;
}

// The client may be a 64-bit program; the 32-bit uninstaller still sees its executable name.
TEST(FindProcessByExeName, SeesA64BitProcessFromThe32BitBuild)
{
    if (!Is32BitBuild())
        GTEST_SKIP() << "belongs to the 32-bit build: a 64-bit process seen from a 32-bit one";
    CTempFolder folder;
    const std::wstring name = UniqueExeName(L"shwide");
    CStandInProcess wide;
    if (!wide.Start64(folder.Path(), name))
        GTEST_SKIP() << "no 64-bit command interpreter on this system";

    EXPECT_EQ(wide.Id(), FindProcessByExeName(name, false));
}

// --- FindProcessByExeNameIn

// Where a stand-in runs, below the test's folder, and whether a search for its name (in capitals,
// letter case ignored) in the place "vemo" finds it.
struct FindInPlaceCase {
    const char* name;
    const wchar_t* folder;
    const wchar_t* processAccess;  // SDDL of the stand-in's process; none: the default
    bool found;
};

void PrintTo(const FindInPlaceCase& c, std::ostream* os) { *os << c.name; }

class FindProcessByExeNameInPlace : public ::testing::TestWithParam<FindInPlaceCase> {
protected:
    CTempFolder folder_;
    CStandInProcess standIn_;  // declared last: ended before the folder goes
};

TEST_P(FindProcessByExeNameInPlace, FindsOnlyAProcessWhoseProgramLiesThere)
{
    const FindInPlaceCase& c = GetParam();
    for (const wchar_t* folder : {L"vemo", L"vemo\\bin", L"vemo2"})
        ASSERT_TRUE(CreateDirectoryW(folder_.Child(folder).c_str(), nullptr)) << GetLastError();
    const std::wstring name = UniqueExeName(L"shplace");
    const std::wstring folder = *c.folder ? folder_.Child(c.folder) : folder_.Path();
    ASSERT_TRUE(standIn_.Start(folder, name, c.processAccess));
    std::wstring sought = name;
    // The search below is made with the name in capitals and letter case ignored.
    for (wchar_t& letter : sought)
        letter = static_cast<wchar_t>(towupper(letter));

    EXPECT_EQ(c.found ? standIn_.Id() : kNoProcess,
              FindProcessByExeNameIn(sought, false, InFolderOrBelow(folder_.Child(L"vemo"))));
    EXPECT_EQ(standIn_.Id(), FindProcessByExeName(sought, false)) << "the name alone finds it anywhere";
}

const FindInPlaceCase kFindInPlaceCases[] = {
    {"InTheFolder", L"vemo", nullptr, true},
    {"BelowTheFolder", L"vemo\\bin", nullptr, true},
    // "vemo2" begins with "vemo" but is not below it.
    {"InASiblingWhoseNameBeginsWithTheFolders", L"vemo2", nullptr, false},
    {"ElsewhereAltogether", L"", nullptr, false},
    // Where its program lies cannot be asked: it could not be ended there either.
    {"InTheFolderButNobodyMayOpenIt", L"vemo", L"D:P", false},
};

INSTANTIATE_TEST_SUITE_P(Places, FindProcessByExeNameInPlace, ::testing::ValuesIn(kFindInPlaceCases), RowName{});

// --- SetIEBrowserEmulation

// The file name of this test program, which the helper takes for the value name.
constexpr const wchar_t* kOwnExeName = L"system_helpers_test.exe";

struct EmulationCase {
    const char* name;
    bool userWritable;
    // The same for the machine-wide root.
    bool machineWritable;
};

void PrintTo(const EmulationCase& c, std::ostream* os) { *os << c.name; }

// The user-wide path as the helper is expected to spell it. It differs in letter case from the
// machine-wide one, and ExpectLevel checks the stored spelling.
constexpr const wchar_t* kUserEmulationKey =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const wchar_t* kMachineEmulationKey =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

class SetIEBrowserEmulationTest : public ::testing::Test {
protected:
    // Runs the helper with the user-wide root at key\user and the machine-wide one at key\machine.
    // A volatile stand-in root refuses the helper's lasting keys, as a root without the right to
    // write would.
    void RunRedirected(DWORD level, bool userWritable, bool machineWritable)
    {
        // Volatile when the root must refuse, so the helper's lasting keys cannot be created below
        // it.
        CRegistryKey user = key_.Create(L"user", userWritable ? REG_OPTION_NON_VOLATILE : REG_OPTION_VOLATILE);
        CRegistryKey machine = key_.Create(L"machine", machineWritable ? REG_OPTION_NON_VOLATILE : REG_OPTION_VOLATILE);
        ASSERT_TRUE(user && machine);
        // The redirects hold only until this function returns, so SetIEBrowserEmulation must run
        // inside it.
        RootRedirect userRedirect(HKEY_CURRENT_USER, user.Get());
        RootRedirect machineRedirect(HKEY_LOCAL_MACHINE, machine.Get());
        ASSERT_TRUE(userRedirect.Ok() && machineRedirect.Ok());
        SetIEBrowserEmulation(level);
    }

    // The value below key\root\keyPath, its stored key names checked letter by letter.
    void ExpectLevel(const std::wstring& root, const std::wstring& keyPath, DWORD level)
    {
        // StoredNames gives the key names as the registry stored them, so a differently cased
        // spelling fails here.
        EXPECT_EQ(keyPath, key_.StoredNames(root, keyPath));
        DWORD type = REG_NONE;
        Bytes stored;
        // The value is named after this program's file name and must be a REG_DWORD holding level.
        ASSERT_TRUE(key_.Get(root + L"\\" + keyPath, kOwnExeName, type, stored)) << root;
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(DwordBytes(level), stored);
    }

    TestKey key_{HKEY_CURRENT_USER};
};

class SetIEBrowserEmulationRoots : public SetIEBrowserEmulationTest,
                                   public ::testing::WithParamInterface<EmulationCase> {};

TEST_P(SetIEBrowserEmulationRoots, WritesEveryRootItMayAndGoesOnPastAFailure)
{
    const EmulationCase& c = GetParam();
    RunRedirected(8000, c.userWritable, c.machineWritable);
    // An ASSERT failing inside RunRedirected only returns from that function, so the test stops
    // here on its own.
    ASSERT_FALSE(HasFatalFailure());

    if (c.userWritable)
        ExpectLevel(L"user", kUserEmulationKey, 8000);
    else
        EXPECT_FALSE(key_.Exists(L"user\\Software"));
    if (c.machineWritable)
        ExpectLevel(L"machine", kMachineEmulationKey, 8000);
    else
        EXPECT_FALSE(key_.Exists(L"machine\\SOFTWARE"));
}

// Each row refuses at most one root, and a refusal of one root must not stop the write to the
// other.
INSTANTIATE_TEST_SUITE_P(Roots, SetIEBrowserEmulationRoots,
                         ::testing::Values(EmulationCase{"BothWritable", true, true},
                                           EmulationCase{"MachineWideRefused", true, false},
                                           EmulationCase{"UserWideRefused", false, true}),
                         RowName{});

TEST_F(SetIEBrowserEmulationTest, ReplacesItsOwnLevelAndKeepsOtherPrograms)
{
    const std::wstring userKey = std::wstring(L"user\\") + kUserEmulationKey;
    // Presets this program's level at 7000 and another program's at 11001; only the first may
    // change.
    ASSERT_TRUE(key_.Set(userKey, kOwnExeName, REG_DWORD, DwordBytes(7000)));
    ASSERT_TRUE(key_.Set(userKey, L"other.exe", REG_DWORD, DwordBytes(11001)));

    RunRedirected(8000, true, true);
    ASSERT_FALSE(HasFatalFailure());

    ExpectLevel(L"user", kUserEmulationKey, 8000);
    DWORD type = REG_NONE;
    Bytes stored;
    ASSERT_TRUE(key_.Get(userKey, L"other.exe", type, stored));
    EXPECT_EQ(DwordBytes(11001), stored);
}

} // namespace
