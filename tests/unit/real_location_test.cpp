/*
 * Checks three path predicates on \\?\-prefixed locations. IsRealLocationBelow holds only for
 * something strictly inside the folder, IsRealLocationWithin also for the folder itself, and
 * IsRealLocationOf only for the named entry directly in it. Names are compared without regard to
 * case and by whole components, so vemo2 is not inside vemo and bb is not b.
 */
#include "RealLocation.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The judgements of where an entry lies, on real locations as the system gives them.
struct Judgement {
    const char* name;
    const wchar_t* real;
    const wchar_t* folder;
    bool below, within, isEntryB;  // isEntryB: real is folder + "\\b"
};

void PrintTo(const Judgement& c, std::ostream* os) { *os << c.name; }

class RealLocationJudgementTest : public ::testing::TestWithParam<Judgement> {};

TEST_P(RealLocationJudgementTest, ComparesWholeComponentsWithoutRegardToCase)
{
    const Judgement& c = GetParam();
    EXPECT_EQ(c.below, IsRealLocationBelow(c.real, c.folder));
    EXPECT_EQ(c.within, IsRealLocationWithin(c.real, c.folder));
    EXPECT_EQ(c.isEntryB, IsRealLocationOf(c.real, c.folder, L"b"));
}

// A drive root is given with its trailing backslash, and an empty folder or an empty location
// makes all three predicates false.
const Judgement kJudgements[] = {
    {"EntryDirectlyIn", L"\\\\?\\C:\\vemo\\b", L"\\\\?\\C:\\vemo", true, true, true},
    {"OtherCase", L"\\\\?\\C:\\VEMO\\B", L"\\\\?\\c:\\vemo", true, true, true},
    {"Deeper", L"\\\\?\\C:\\vemo\\a\\b", L"\\\\?\\C:\\vemo", true, true, false},
    {"TheFolderItself", L"\\\\?\\C:\\vemo", L"\\\\?\\C:\\vemo", false, true, false},
    {"SiblingWithTheFoldersNameInFront", L"\\\\?\\C:\\vemo2\\b", L"\\\\?\\C:\\vemo", false, false, false},
    {"SiblingFolder", L"\\\\?\\C:\\vemo2", L"\\\\?\\C:\\vemo", false, false, false},
    {"Parent", L"\\\\?\\C:", L"\\\\?\\C:\\vemo", false, false, false},
    {"EntryOfADrivesRoot", L"\\\\?\\C:\\b", L"\\\\?\\C:\\", true, true, true},
    {"DeeperBelowADrivesRoot", L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\", true, true, false},
    {"NameWithTheEntrysNameInFront", L"\\\\?\\C:\\vemo\\bb", L"\\\\?\\C:\\vemo", true, true, false},
    {"NoFolder", L"\\\\?\\C:\\vemo\\b", L"", false, false, false},
    {"NoLocation", L"", L"\\\\?\\C:\\vemo", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RealLocationJudgementTest, ::testing::ValuesIn(kJudgements), RowName{});

}  // namespace
