/*
 * Table-driven tests for the download progress helpers: BuildReleaseNotes turning update markup
 * into CRLF-ended lines, NextDotsText stepping a status line's trailing dots, ProgressBarWidth and
 * ProgressPercent scaling 32-bit counts, and ProgressImage naming the bar picture. Each
 * parameterised suite pairs a row struct with a PrintTo, which gtest uses in failure messages, and
 * with a case name built from CaseName.
 */
#include "ProgressDisplay.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NotesCase {
    const wchar_t* content;
    const wchar_t* notes;
};

// Only the input is printed, so a failing row is identified by the markup it was given.
void PrintTo(const NotesCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.content); }

class ReleaseNotesTest : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReleaseNotesTest, KeepTheTextAfterEachTag)
{
    EXPECT_EQ(std::wstring(GetParam().notes), BuildReleaseNotes(GetParam().content));
}

// Each kept piece ends in CRLF. Text before the first tag, input without any tag and empty input
// give nothing of their own.
const NotesCase kNotes[] = {
    {L"<p>修复若干问题</p><p>优化速度</p>", L"修复若干问题\r\n优化速度\r\n"},
    {L"开头的文字<p>之后的文字", L"之后的文字\r\n"},
    {L"<p>a>b</p>", L""},
    {L"x>y", L"y\r\n"},
    {L"no markup at all", L""},
    {L"<br><br>", L""},
    {L"", L""},
};

INSTANTIATE_TEST_SUITE_P(Contents, ReleaseNotesTest, ::testing::ValuesIn(kNotes),
                         [](const ::testing::TestParamInfo<NotesCase>& info) { return CaseName(info.param.content); });

// Starting from three dots, the six calls give four and five, then wrap to one, two, three and
// four again.
TEST(StatusDots, RunThroughFourFiveOneTwoThreeDots)
{
    std::wstring text = L"正在下载第1个补丁...";
    const wchar_t* const expected[] = {L"正在下载第1个补丁....", L"正在下载第1个补丁.....", L"正在下载第1个补丁.",
                                       L"正在下载第1个补丁..", L"正在下载第1个补丁...", L"正在下载第1个补丁...."};
    for (const wchar_t* next : expected) {
        text = NextDotsText(text);
        EXPECT_EQ(std::wstring(next), text);
    }
}

struct DotsCase {
    const wchar_t* text;
    const wchar_t* next;
};

void PrintTo(const DotsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class StatusDotsTest : public ::testing::TestWithParam<DotsCase> {};

TEST_P(StatusDotsTest, ReplaceEverythingFromTheFirstDot)
{
    EXPECT_EQ(std::wstring(GetParam().next), NextDotsText(GetParam().text));
}

// A text without a dot comes back unchanged, and six dots wrap round to one.
const DotsCase kDots[] = {
    {L"第1个补丁下载失败", L"第1个补丁下载失败"},
    {L"", L""},
    {L"a.b..", L"a..."},
    {L".abc", L".."},
    {L"x......", L"x."},
};

INSTANTIATE_TEST_SUITE_P(Texts, StatusDotsTest, ::testing::ValuesIn(kDots),
                         [](const ::testing::TestParamInfo<DotsCase>& info) { return CaseName(info.param.text); });

struct BarCase {
    long long received;
    long long expected;
    int width;
    int percent;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.received << " of " << c.expected << " bytes"; }

class ProgressBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBarTest, GrowsFromTheStartToTheFullWidthAndNoFurther)
{
    // The reports carry the low 32 bits of the counts as an int.
    const INT_PTR received = static_cast<int>(static_cast<unsigned>(GetParam().received));
    const INT_PTR expected = static_cast<int>(static_cast<unsigned>(GetParam().expected));
    // Truncating to the low 32 bits and sign-extending copies a report: 0x80000000 arrives as
    // -2147483648 and 0xFFFFFFFF as -1, yet that row expects 50%.
    EXPECT_EQ(GetParam().width, ProgressBarWidth(received, expected));
    EXPECT_EQ(GetParam().percent, ProgressPercent(received, expected));
}

// A zero total gives an empty bar and 0%, and more bytes than the total stop at kBarFullWidth and
// 100%. In the last row only 0x10 of 0x20 arrives, so the bar is half full.
const BarCase kBars[] = {
    {0, 1000, 0, 0},
    {1000, 0, 0, 0},
    {1, 100, 8, 1},
    {50, 100, 197, 50},
    {100, 100, kBarFullWidth, 100},
    {150, 100, kBarFullWidth, 100},
    // Counts above 2 GiB arrive as negative ints; 32-bit arithmetic would overflow on them.
    {0x80000000LL, 0xFFFFFFFFLL, 197, 50},
    {0xFFFFFFF0LL, 0xFFFFFFFFLL, 389, 99},
    // A download above 4 GiB reports its low 32 bits: the bar never leaves its track.
    {0x100000010LL, 0x100000020LL, 197, 50},
};

INSTANTIATE_TEST_SUITE_P(Reports, ProgressBarTest, ::testing::ValuesIn(kBars),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                             return CaseName(info.param.received) + "_Of_" + CaseName(info.param.expected);
                         });

TEST(ProgressImage, NamesTheBarPictureWithItsWidth)
{
    // The width passed in appears as the third number of dest.
    EXPECT_EQ(L"file='bk/unins_pro_bk.png' dest='0,0,42,9' corner='0,0,5,0'", ProgressImage(42));
}

}  // namespace
