/*
 * Checks the wide, UTF-8 and ANSI conversions, SplitString and FormatText against fixed inputs and
 * the outputs they must give. The conversions are tried on empty text, on three-byte UTF-8
 * characters, on a character outside the BMP and on text with a nul inside. SplitString runs as a
 * table whose rows take their gtest names from their text and delimiters.
 */
#include "TextConvert.h"

#include "CaseName.h"

#include <gtest/gtest.h>

TEST(TextConvert, EmptyTextGivesEmptyResult)
{
    EXPECT_EQ("", WideToAnsi(L""));
    EXPECT_EQ("", WideToUtf8(L""));
    EXPECT_EQ(L"", Utf8ToWide(""));
}

TEST(TextConvert, ChineseTakesThreeUtf8BytesPerCharacterAndComesBack)
{
    const std::wstring text = L"版本更新";
    const std::string utf8 = WideToUtf8(text);
    // Each of the four characters takes three UTF-8 bytes, so 4 × 3 = 12.
    EXPECT_EQ(12u, utf8.size());
    EXPECT_EQ("\xE7\x89\x88\xE6\x9C\xAC\xE6\x9B\xB4\xE6\x96\xB0", utf8);
    EXPECT_EQ(text, Utf8ToWide(utf8));
}

TEST(TextConvert, ConversionStopsAtTheFirstNul)
{
    // The lengths are passed explicitly so that the nul lies inside both strings. Getting "ab"
    // back shows that every conversion reads its input only up to the first nul.
    const std::wstring wide(L"ab\0cd", 5);
    const std::string narrow("ab\0cd", 5);
    EXPECT_EQ("ab", WideToUtf8(wide));
    EXPECT_EQ("ab", WideToAnsi(wide));
    EXPECT_EQ(L"ab", Utf8ToWide(narrow));
}

TEST(TextConvert, AsciiIsTheSameInTheAnsiCodePage)
{
    EXPECT_EQ("C:\\Program Files\\vemo\\log2.log", WideToAnsi(L"C:\\Program Files\\vemo\\log2.log"));
}

TEST(TextConvert, CharactersOutsideTheBmpSurviveTheRoundTrip)
{
    // U+1F600 takes two wchar_t units on Windows and four UTF-8 bytes, so the round trip holds
    // only if the surrogate pair is joined and then split again.
    const std::wstring text = L"a\U0001F600b";
    EXPECT_EQ("a\xF0\x9F\x98\x80" "b", WideToUtf8(text));
    EXPECT_EQ(text, Utf8ToWide(WideToUtf8(text)));
}

struct SplitCase {
    const wchar_t* text;
    const wchar_t* delimiters;
    std::vector<std::wstring> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.text) << " by " << ::testing::PrintToString(c.delimiters);
}

class SplitStringCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringCases, AppendsThePieces)
{
    const SplitCase& c = GetParam();
    // The vector starts with "kept" so that the check proves SplitString appends its pieces and
    // leaves earlier entries in place.
    std::vector<std::wstring> pieces{L"kept"};
    SplitString(c.text, pieces, c.delimiters);
    std::vector<std::wstring> expected{L"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(expected, pieces) << "text [" << testing::PrintToString(std::wstring(c.text)) << "]";
}

// The rows fix these rules. A run of delimiters counts as one. A leading run gives a single empty
// piece. Trailing delimiters give nothing. Empty text gives one empty piece, and an empty
// delimiter set gives the whole text. For example, ",a,,b," by "," gives "", "a" and "b".
INSTANTIATE_TEST_SUITE_P(Table, SplitStringCases, ::testing::Values(
    SplitCase{L"", L",", {L""}},
    SplitCase{L"abc", L",", {L"abc"}},
    SplitCase{L"abc", L"", {L"abc"}},
    SplitCase{L"a,,b", L",", {L"a", L"b"}},
    SplitCase{L"a,;b", L",;", {L"a", L"b"}},
    SplitCase{L"a;b,c", L",;", {L"a", L"b", L"c"}},
    SplitCase{L",a", L",", {L"", L"a"}},
    SplitCase{L",,a", L",", {L"", L"a"}},
    SplitCase{L"a,", L",", {L"a"}},
    SplitCase{L"a,,,", L",", {L"a"}},
    SplitCase{L",", L",", {L""}},
    SplitCase{L",,,", L",", {L""}},
    SplitCase{L",a,,b,", L",", {L"", L"a", L"b"}},
    SplitCase{L"C:\\dir\\up\\update.exe", L"\\", {L"C:", L"dir", L"up", L"update.exe"}},
    SplitCase{L"D:/游戏/vemo\\update", L"/\\", {L"D:", L"游戏", L"vemo", L"update"}},
    SplitCase{L"<p>1>修复</p>", L"<", {L"", L"p>1>修复", L"/p>"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
        // Both fields go into the name because several rows share the same text or the same
        // delimiters.
        return CaseName(info.param.text) + "_By_" + CaseName(info.param.delimiters);
    });

TEST(FormatText, TakesWideTextForPercentSAndCutsLongTexts)
{
    EXPECT_EQ(L"正在下载第3个补丁... 中文", FormatText(L"正在下载第%d个补丁... %s", 3, L"中文"));
    const std::wstring longText(3000, L'字');
    // 3000 characters come back as the first 1023, so a long %s argument is cut to that length.
    EXPECT_EQ(longText.substr(0, 1023), FormatText(L"%s", longText.c_str()));
}
