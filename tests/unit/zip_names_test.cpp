// Entry names on a system whose code page is not the Chinese one (this program runs under code page
// 1252): names that Chinese archivers store in code page 936 read the same as on a
// Chinese system, and the names the updater writes read back whatever the system.
#include "ZipFolder.h"

#include "ZipArchive.h"

#include "CaseName.h"
#include "TempFolder.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// One entry of a fixture archive and the file or folder it must become below the target folder.
struct StoredEntry {
    const char* stored;      // the name's bytes
    const wchar_t* written;  // a folder's ends with "\\"
    unsigned host = 0;       // the system that made the entry: 0 MS-DOS, 3 Unix, 10 NTFS
    bool utf8Flag = false;
};

// The entries of one archive, made by one archiver: their names are judged together.
struct StoredNameCase {
    const char* name;
    std::vector<StoredEntry> entries;
};

void PrintTo(const StoredNameCase& c, std::ostream* os) { *os << c.name; }

class ChineseStoredNameTest : public ::testing::TestWithParam<StoredNameCase> {};

TEST_P(ChineseStoredNameTest, IsReadInTheChineseCodePageWhateverTheSystemsOne)
{
    ASSERT_NE(936u, GetACP()) << "run under a code page other than the Chinese one";
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    std::map<std::wstring, std::string> expected;
    {
        RawZip raw(zip);
        int number = 0;
        for (const StoredEntry& entry : GetParam().entries) {
            std::wstring written = entry.written;
            const bool folder = written.back() == L'\\';
            const std::string data = folder ? "" : "new " + std::to_string(++number);
            ASSERT_TRUE(raw.Add(entry.stored, data, false, nullptr, entry.utf8Flag, entry.host << 8 | 20));
            if (folder)
                written.pop_back();
            expected[L"\\" + written] = folder ? "<dir>" : data;
            for (size_t at = written.find(L'\\'); at != std::wstring::npos; at = written.find(L'\\', at + 1))
                expected[L"\\" + written.substr(0, at)] = "<dir>";
        }
    }
    const std::wstring target = scratch / L"client";

    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();

    EXPECT_EQ(expected, Tree(target));
}

// GBK bytes of the names below: 停止 CD A3 D6 B9, 伟业 CE B0 D2 B5, 说明 CB B5 C3 F7, 数据 CA FD BE DD.
const StoredNameCase kStoredNames[] = {
    {"notes", {{"\xcb\xb5\xc3\xf7.txt", L"说明.txt"}}},
    {"data_config", {{"\xca\xfd\xbe\xdd/\xc5\xe4\xd6\xc3.txt", L"数据\\配置.txt"}}},
    {"bin_accelerate", {{"bin/\xbc\xd3\xcb\xd9.dll", L"bin\\加速.dll"}}},
    // The second byte of 乗 is the code of "\": it must not become a folder.
    {"trail_byte_of_backslash", {{"\x81\x5c.txt", L"乗.txt"}}},
    {"ascii", {{"bin/core.dll", L"bin\\core.dll"}}},
    // Info-ZIP's zip on Linux stores UTF-8 names without the flag, as made on Unix.
    {"unix_utf8", {{"data/\xe8\x8a\x82\xe7\x82\xb9/\xe5\x88\x97\xe8\xa1\xa8.json", L"data\\节点\\列表.json", 3}}},
    {"unix_utf8_archive", {{"data/\xe8\x8a\x82\xe7\x82\xb9/\xe5\x88\x97\xe8\xa1\xa8.json", L"data\\节点\\列表.json", 3},
                           {"\xe6\x9b\xb4\xe6\x96\xb0/\xe9\x85\x8d\xe7\xbd\xae.ini", L"更新\\配置.ini", 3}}},
    // The names are judged at the first that needs it, and each entry keeps its own data.
    {"ascii_names_before_unix_utf8", {{"bin/", L"bin\\", 3},
                                      {"bin/core.dll", L"bin\\core.dll", 3},
                                      {"\xe6\x9b\xb4\xe6\x96\xb0.ini", L"更新.ini", 3},
                                      {"readme.txt", L"readme.txt", 3}}},
    // A name of two-byte characters alone would read as GBK; beside Chinese in UTF-8 it is UTF-8 too.
    {"unix_utf8_beside_a_two_byte_name", {{"caf\xc3\xa9.txt", L"café.txt", 3},
                                          {"\xe6\x9b\xb4\xe6\x96\xb0.ini", L"更新.ini", 3}}},
    {"unix_not_utf8", {{"\xcb\xb5\xc3\xf7.txt", L"说明.txt", 3}}},
    // Info-ZIP's zip under a GBK locale: GBK names, as made on Unix. Some happen to be valid UTF-8
    // (of two-byte characters), others not: one archiver wrote them all, in GBK.
    {"unix_gbk_some_valid_utf8", {{"\xcb\xb5\xc3\xf7.txt", L"说明.txt", 3},
                                  {"\xca\xfd\xbe\xdd/", L"数据\\", 3},
                                  {"\xca\xfd\xbe\xdd/\xcd\xa3\xd6\xb9.txt", L"数据\\停止.txt", 3},
                                  {"\xce\xb0\xd2\xb5.dll", L"伟业.dll", 3},
                                  {"\xcd\xa3\xd6\xb9.txt", L"停止.txt", 3}}},
    {"unix_gbk_all_valid_utf8", {{"\xcd\xa3\xd6\xb9.txt", L"停止.txt", 3}, {"\xce\xb0\xd2\xb5.dll", L"伟业.dll", 3}}},
    // A flagged name is UTF-8 and tells nothing of the others.
    {"flagged_utf8_beside_unix_gbk", {{"\xe6\x9b\xb4\xe6\x96\xb0.ini", L"更新.ini", 3, true},
                                      {"\xcd\xa3\xd6\xb9.txt", L"停止.txt", 3}}},
    // The same UTF-8 bytes from a system of MS-DOS attributes are Chinese code page text.
    {"dos_utf8_bytes", {{"data/\xe8\x8a\x82\xe7\x82\xb9.json", L"data\\鑺傜偣.json", 0}}},
    {"ntfs_utf8_bytes", {{"data/\xe8\x8a\x82\xe7\x82\xb9.json", L"data\\鑺傜偣.json", 10}}},
    {"dos_utf8_bytes_beside_unix_utf8", {{"data/\xe8\x8a\x82\xe7\x82\xb9.json", L"data\\鑺傜偣.json", 0},
                                         {"\xe6\x9b\xb4\xe6\x96\xb0.ini", L"更新.ini", 3}}},
};

INSTANTIATE_TEST_SUITE_P(Names, ChineseStoredNameTest, ::testing::ValuesIn(kStoredNames), RowName{});

// The names are judged when the first name needs it, which may be in the middle of an extraction:
// the reader goes on at the entry it was at.
TEST(ZipReaderNames, TheEntryWhoseNameCallsForTheJudgementIsTheOneExtracted)
{
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add("readme.txt", "readme", false, nullptr, false, 3 << 8 | 20));
        ASSERT_TRUE(raw.Add("\xe6\x9b\xb4\xe6\x96\xb0.ini", "config", false, nullptr, false, 3 << 8 | 20));
        ASSERT_TRUE(raw.Add("notes.txt", "notes", false, nullptr, false, 3 << 8 | 20));
    }
    const std::wstring target = scratch / L"client";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    CZipHandle reader(ZipReaderOpen(zip.c_str(), nullptr));
    ASSERT_TRUE(reader);
    ASSERT_EQ(0, ZipReaderSetBaseFolder(reader.Get(), target.c_str()));

    EXPECT_EQ(0, ZipReaderExtractEntry(reader.Get(), 1, L"更新.ini")) << GetLastError();

    EXPECT_EQ((std::map<std::wstring, std::string>{{L"\\更新.ini", "config"}}), Tree(target));
}

TEST(ZipFolderNames, ChineseNamesGoThroughTheFallBackArchiveAndBack)
{
    ASSERT_NE(936u, GetACP()) << "run under a code page other than the Chinese one";
    TempFolder scratch;
    const std::wstring staging = scratch / L"Client";
    ASSERT_TRUE(CZipFolder().CreateFolderPath((staging + L"\\数据").c_str()));
    ASSERT_TRUE(WriteTestFile(staging + L"\\数据\\配置.txt", "config"));
    ASSERT_TRUE(WriteTestFile(staging + L"\\说明.txt", "notes"));
    ASSERT_TRUE(WriteTestFile(staging + L"\\\U0001F600.txt", "smile"));
    const auto before = Tree(staging);
    const std::wstring zip = staging + L"\\patch.zip";

    ASSERT_TRUE(CZipFolder().ZipFolder(staging.c_str(), zip.c_str(), nullptr));

    std::vector<unsigned> flags;
    const std::vector<std::string> names = EntryNames(zip, &flags);
    ASSERT_EQ(4u, names.size());
    for (size_t i = 0; i < names.size(); i++)
        EXPECT_TRUE(flags[i] & 0x800) << "no UTF-8 flag on " << CaseName(names[i]);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "/\xe8\xaf\xb4\xe6\x98\x8e.txt"));  // /说明.txt
    const std::wstring client = scratch / L"Lurin加速器";
    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), client.c_str(), nullptr)) << GetLastError();
    EXPECT_EQ(before, Tree(client));
}

}  // namespace
