/*
 * Checks CMd5A against known MD5 digests in two ways: GetFileMd5 over temporary files, and the
 * Init, Update, Final sequence fed in pieces of several sizes. Message lengths sit on both sides
 * of the 56- and 64-byte padding and block boundaries. Further tests cover unreadable paths, a
 * non-ASCII file name, a file that another handle holds open for writing, the wiping of the
 * context by Final, and HexDigit.
 */
#include "Md5A.h"

#include "CaseName.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Feeds the message to Update in pieces of pieceSize bytes, with a shorter last piece (10 bytes in
// pieces of 3 go in as 3, 3, 3, 1), then writes the 16 digest bytes as 32 hex digits, high nibble
// first. An empty message makes no Update call, so Final alone must give the empty digest.
std::string DigestText(const std::string& message, unsigned int pieceSize)
{
    CMd5A md5;
    Md5Context context;
    md5.Init(context);
    for (size_t at = 0; at < message.size(); at += pieceSize) {
        const size_t n = std::min<size_t>(pieceSize, message.size() - at);
        md5.Update(context, reinterpret_cast<const unsigned char*>(message.data() + at), static_cast<unsigned int>(n));
    }
    unsigned char digest[16];
    md5.Final(digest, context);
    std::string text;
    for (unsigned char byte : digest) {
        // HexDigit uses only the low four bits, so the shift picks the high nibble: byte 0xA7
        // gives 'a' and then '7'.
        text += CMd5A::HexDigit(static_cast<unsigned char>(byte >> 4));
        text += CMd5A::HexDigit(byte);
    }
    return text;
}

// The byte pattern the expected digests below were computed over (python3 hashlib, checked with md5sum).
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>((((i * 131 + 7) >> 3) ^ i) & 0xFF);
    return bytes;
}

struct DigestCase {
    const char* message;
    const char* md5;
};

// Prints a case by its message text, so a failing case shows its input rather than its raw struct
// bytes.
void PrintTo(const DigestCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.message); }

// RFC 1321, appendix A.5.
const DigestCase kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

struct LengthCase {
    size_t length;
    const char* md5;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.length << " bytes"; }

// MD5 pads with one 0x80 byte and an 8-byte length. 55 bytes still fit one 64-byte block (55 + 1 +
// 8 = 64), 56 and 57 need a second one, and 63, 64, 65, 119 to 121 and the larger lengths cross
// further block edges.
const LengthCase kLengths[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e"},      {1, "93b885adfe0da089cdf634904fd59f71"},
    {55, "2ce52acedf03495da8a86e9c265a0b64"},     {56, "346c60693eb99d089074828025c3ca06"},
    {57, "23a7ff33b685c1ef1dce6569d7475579"},     {63, "acfcbb1c9c7badb57b30d1db21d25fcf"},
    {64, "46470e4839457f31c1fb0e5426fd971d"},     {65, "1baf8680b77ad5cab85598067d95f96f"},
    {119, "8be874a0514b97b2c2905a8f2633b3e7"},    {120, "69491cf4166bbf43cfbdbd92426c9da7"},
    {121, "062d4948005f0707e16338225b0a34f1"},    {511, "468947b0968f2a6221ab66534e285fc9"},
    {512, "43498d9e884efdd5146fbeb52caef9a6"},    {513, "d25236aab1f65668a86c87e1338136f3"},
    {1023, "82185b5cd410c83ec3a0f35671aa8223"},   {1024, "24edfab4739932b17fea9f381c69f2c8"},
    {1025, "10da64ec376d138529f15fdeead3dc10"},   {4113, "bd629ee39be3747637970f072496e89e"},
    {100000, "bee25a9bf641195e3e3872909bed5044"},
};

class Md5RfcSuite : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Md5RfcSuite, FileOfTheMessageGivesTheRfcValue)
{
    TempFolder folder;
    const std::wstring path = folder / L"message.bin";
    // The message is written without its terminator, so the file holds exactly the RFC input, and
    // for "" it is empty.
    ASSERT_TRUE(WriteTestFile(path, GetParam().message));
    EXPECT_EQ(GetParam().md5, CMd5A().GetFileMd5(path));
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5RfcSuite, ::testing::ValuesIn(kRfcSuite),
                         [](const ::testing::TestParamInfo<DigestCase>& info) {
                             return CaseName(info.param.message);
                         });

class Md5Lengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Md5Lengths, FileGivesTheStandardDigest)
{
    TempFolder folder;
    const std::wstring path = folder / L"data.bin";
    ASSERT_TRUE(WriteTestFile(path, Pattern(GetParam().length)));
    EXPECT_EQ(GetParam().md5, CMd5A().GetFileMd5(path));
}

TEST_P(Md5Lengths, DigestDoesNotDependOnHowTheMessageIsSplit)
{
    const std::string message = Pattern(GetParam().length);
    // The pieces end before, on and across the 64-byte block edge, and 1 and 3 make Update carry
    // partial blocks many times.
    for (unsigned int piece : {1u, 3u, 63u, 64u, 65u, 500u})
        EXPECT_EQ(GetParam().md5, DigestText(message, piece)) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Md5Lengths, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return "Bytes" + std::to_string(info.param.length);
                         });

TEST(Md5, MissingFileAndFolderGiveEmptyText)
{
    TempFolder folder;
    CMd5A md5;
    // An absent file, a folder and an empty path each give an empty string rather than a digest.
    EXPECT_EQ("", md5.GetFileMd5(folder / L"missing.zip"));
    EXPECT_EQ("", md5.GetFileMd5(folder.Path()));
    EXPECT_EQ("", md5.GetFileMd5(L""));
}

TEST(Md5, FileWithChineseNameIsDigested)
{
    TempFolder folder;
    const std::wstring path = folder / L"补丁包.zip";
    ASSERT_TRUE(WriteTestFile(path, "abc"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", CMd5A().GetFileMd5(path));
}

TEST(Md5, FileOpenForWritingByAnotherHandleIsStillRead)
{
    TempFolder folder;
    const std::wstring path = folder / L"busy.bin";
    ASSERT_TRUE(WriteTestFile(path, "abc"));
    // The writer shares read and write access, so GetFileMd5 must open the file with sharing that
    // allows the writer that is already there.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", CMd5A().GetFileMd5(path));
    CloseHandle(writer);
}

TEST(Md5, FinalLeavesTheContextZeroed)
{
    CMd5A md5;
    Md5Context context;
    md5.Init(context);
    md5.Update(context, reinterpret_cast<const unsigned char*>("abc"), 3);
    unsigned char digest[16];
    md5.Final(digest, context);
    // The value-initialized context is all zero bytes, so the byte compare checks that Final wiped
    // every field.
    const Md5Context zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &context, sizeof(context)));
}

TEST(Md5, HexDigitTakesTheLowFourBitsInLowerCase)
{
    EXPECT_EQ('0', CMd5A::HexDigit(0x00));
    // The high nibble is ignored: 0x19 gives '9' and 0xFA gives 'a', in lower case.
    EXPECT_EQ('9', CMd5A::HexDigit(0x19));
    EXPECT_EQ('a', CMd5A::HexDigit(0xFA));
    EXPECT_EQ('f', CMd5A::HexDigit(0x0F));
}

}  // namespace
