// Entry names on a system whose code page is not the Chinese one (this program runs under code page
// 1252): names that Chinese archivers store in code page 936 read the same as on a
// Chinese system, and the names the updater writes read back whatever the system.
#include "ZipFolder.h"

#include "CaseName.h"
#include "TempFolder.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct StoredNameCase {
    const char* name;
    const char* stored;      // the name's bytes, no UTF-8 flag
    const wchar_t* written;  // the file it must become, below the target folder
    unsigned host = 0;       // the system that made the entry: 0 MS-DOS, 3 Unix, 10 NTFS
};

void PrintTo(const StoredNameCase& c, std::ostream* os) { *os << c.name; }

class ChineseStoredNameTest : public ::testing::TestWithParam<StoredNameCase> {};

TEST_P(ChineseStoredNameTest, IsReadInTheChineseCodePageWhateverTheSystemsOne)
{
    ASSERT_NE(936u, GetACP()) << "run under a code page other than the Chinese one";
    TempFolder scratch;
    const std::wstring zip = scratch / L"patch.zip";
    {
        RawZip raw(zip);
        ASSERT_TRUE(raw.Add(GetParam().stored, "new", false, nullptr, false, GetParam().host << 8 | 20));
    }
    const std::wstring target = scratch / L"client";

    ASSERT_TRUE(CZipFolder().UnzipTo(zip.c_str(), target.c_str(), nullptr)) << GetLastError();

    std::map<std::wstring, std::string> expected;
    std::wstring written = GetParam().written;
    expected[L"\\" + written] = "new";
    for (size_t at = written.find(L'\\'); at != std::wstring::npos; at = written.find(L'\\', at + 1))
        expected[L"\\" + written.substr(0, at)] = "<dir>";
    EXPECT_EQ(expected, Tree(target));
}

const StoredNameCase kStoredNames[] = {
    {"notes", "\xcb\xb5\xc3\xf7.txt", L"说明.txt"},
    {"data_config", "\xca\xfd\xbe\xdd/\xc5\xe4\xd6\xc3.txt", L"数据\\配置.txt"},
    {"bin_accelerate", "bin/\xbc\xd3\xcb\xd9.dll", L"bin\\加速.dll"},
    // The second byte of 乗 is the code of "\": it must not become a folder.
    {"trail_byte_of_backslash", "\x81\x5c.txt", L"乗.txt"},
    {"ascii", "bin/core.dll", L"bin\\core.dll"},
    // Info-ZIP's zip on Linux stores UTF-8 names without the flag, as made on Unix.
    {"unix_utf8", "data/\xe8\x8a\x82\xe7\x82\xb9/\xe5\x88\x97\xe8\xa1\xa8.json", L"data\\节点\\列表.json", 3},
    {"unix_not_utf8", "\xcb\xb5\xc3\xf7.txt", L"说明.txt", 3},
    // The same UTF-8 bytes from a system of MS-DOS attributes are Chinese code page text.
    {"dos_utf8_bytes", "data/\xe8\x8a\x82\xe7\x82\xb9.json", L"data\\鑺傜偣.json", 0},
    {"ntfs_utf8_bytes", "data/\xe8\x8a\x82\xe7\x82\xb9.json", L"data\\鑺傜偣.json", 10},
};

INSTANTIATE_TEST_SUITE_P(Names, ChineseStoredNameTest, ::testing::ValuesIn(kStoredNames), RowName{});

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
