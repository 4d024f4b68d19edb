#include "ProcessHelper.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "RealLocation.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>

namespace {

constexpr DWORD kNoProcess = static_cast<DWORD>(-1);

std::wstring UpperCase(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// A file that can be opened without sharing is no longer held by anyone.
bool IsUnlocked(const std::wstring& path)
{
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

class ProcessHelperTest : public ::testing::Test {
protected:
    CStandInProcess& StartStandIn(const std::wstring& exeName)
    {
        standIns_.push_back(std::make_unique<CStandInProcess>());
        EXPECT_TRUE(standIns_.back()->Start(folder_.Path(), exeName)) << exeName;
        return *standIns_.back();
    }

    CTempFolder folder_;
    std::vector<std::unique_ptr<CStandInProcess>> standIns_;  // declared last: ended before the folder goes
};

TEST_F(ProcessHelperTest, KillAllEndsEveryProcessOfTheNameBeforeReturningAndNoOther)
{
    const std::wstring name = UniqueExeName(L"pfboth");
    CStandInProcess& first = StartStandIn(name);
    CStandInProcess& second = StartStandIn(name);
    CStandInProcess& bystander = StartStandIn(UniqueExeName(L"pfbothx"));
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(folder_.Path())));

    EXPECT_TRUE(first.HasEnded(0));
    EXPECT_TRUE(second.HasEnded(0));
    EXPECT_TRUE(IsUnlocked(first.LockFile()));
    EXPECT_TRUE(IsUnlocked(second.LockFile()));
    EXPECT_FALSE(bystander.HasEnded(0));
}

TEST_F(ProcessHelperTest, KillOneEndsOnlyOneProcessOfTheName)
{
    const std::wstring name = UniqueExeName(L"pfone");
    CStandInProcess& first = StartStandIn(name);
    CStandInProcess& second = StartStandIn(name);
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, false, InFolderOrBelow(folder_.Path())));

    EXPECT_TRUE(first.HasEnded(0) || second.HasEnded(0));
    EXPECT_FALSE(first.HasEnded(300) && second.HasEnded(300));
}

TEST_F(ProcessHelperTest, NameDifferingInLetterCaseIsFoundButNotKilled)
{
    const std::wstring name = UniqueExeName(L"PfCase");
    CStandInProcess& standIn = StartStandIn(name);
    ASSERT_FALSE(HasFailure());
    const std::wstring upper = UpperCase(name);

    EXPECT_EQ(standIn.Id(), FindProcessByModuleName(name, true));
    EXPECT_EQ(standIn.Id(), FindProcessByModuleName(upper, false));
    EXPECT_EQ(kNoProcess, FindProcessByModuleName(upper, true));

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(upper, true, InFolderOrBelow(folder_.Path())));
    EXPECT_FALSE(standIn.HasEnded(300));
}

TEST(ProcessHelper, NameThatNoProcessHasKillsNothingAndIsNotFound)
{
    const std::wstring name = UniqueExeName(L"pfnobody");
    CTempFolder folder;
    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(folder.Path())));
    EXPECT_EQ(kNoProcess, FindProcessByModuleName(name, false));
}

// A 32-bit program cannot read a 64-bit process's modules: such a process is found by its entry's name.
TEST_F(ProcessHelperTest, ProcessWhoseModulesCannotBeReadIsFoundByItsExecutableName)
{
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "belongs to the 32-bit build: a 64-bit process seen from a 32-bit one";
    const std::wstring name = UniqueExeName(L"pfwide");
    CStandInProcess wide;
    if (!wide.Start64(folder_.Path(), name))
        GTEST_SKIP() << "no 64-bit command interpreter on this system";

    EXPECT_EQ(wide.Id(), FindProcessByModuleName(UpperCase(name), false));
    EXPECT_EQ(wide.Id(), FindProcessByModuleName(name, true));

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(folder_.Path())));
    EXPECT_TRUE(wide.HasEnded(0));
}

} // namespace

namespace {

// The processes a call terminated share one time budget: ten that never end cost it once, not ten times.
TEST(ProcessHelper, WaitForTerminatedProcessesIsBoundedInAll)
{
    constexpr DWORD budget = 1000;
    std::vector<CScopedHandle> events;
    std::vector<HANDLE> handles;
    for (int i = 0; i < 10; ++i) {
        events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        handles.push_back(events.back().Get());
    }

    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitForAllWithin(handles, budget));
    const ULONGLONG waited = GetTickCount64() - start;

    EXPECT_GE(waited + 20, budget);  // the tick count moves in steps of up to about 16 ms
    EXPECT_LT(waited, 5 * budget);  // ten times the budget, had each been waited for alone
}

TEST(ProcessHelper, WaitForProcessesThatEndedReturnsAtOnce)
{
    CScopedHandle ended(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(WaitForAllWithin({ended.Get(), ended.Get()}, 60000));
    EXPECT_LT(GetTickCount64() - start, 5000u);
}

} // namespace

namespace {

struct CaseFoldCase {
    const char* name;
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
};

void PrintTo(const CaseFoldCase& c, std::ostream* os) { *os << c.name; }

class EqualsIgnoringAsciiCaseTest : public ::testing::TestWithParam<CaseFoldCase> {};

TEST_P(EqualsIgnoringAsciiCaseTest, FoldsOnlyTheLettersAToZ)
{
    const CaseFoldCase& c = GetParam();
    EXPECT_EQ(c.equal, EqualsIgnoringAsciiCase(c.a, c.b));
    EXPECT_EQ(c.equal, EqualsIgnoringAsciiCase(c.b, c.a));
}

// '@' '[' '`' '{' lie 0x20 apart like the letters' cases but are not letters; neither are the
// accented letters of Latin-1 and the Cyrillic ones.
const CaseFoldCase kCaseFoldCases[] = {
    {"UpperAndLowerCase", L"vemo.exe", L"VEMO.EXE", true},
    {"FirstAndLastLetters", L"AZaz", L"azAZ", true},
    {"BothEmpty", L"", L"", true},
    {"OneIsAPrefix", L"vemo.exe", L"vemo.ex", false},
    {"OneEmpty", L"", L"a", false},
    {"AtSignAndBackquote", L"@", L"`", false},
    {"Brackets", L"[", L"{", false},
    {"LatinAccentedLetter", L"\u00e9.exe", L"\u00c9.exe", false},
    {"CyrillicLetter", L"\u0434.exe", L"\u0414.exe", false},
    {"AccentedLetterBesideAsciiCase", L"\u00e9.exe", L"\u00e9.EXE", true},
};

INSTANTIATE_TEST_SUITE_P(Names, EqualsIgnoringAsciiCaseTest, ::testing::ValuesIn(kCaseFoldCases), RowName{});

} // namespace

namespace {

// Where a stand-in runs from, below the test's folder, and whether a kill of its name in the place
// "vemo" (the test's folder\vemo, or below it) ends it.
struct PlaceCase {
    const char* name;
    const wchar_t* folder;
    const wchar_t* link;        // made first, as a link to linkTarget (both below the test's folder); or none
    const wchar_t* linkTarget;
    bool ended;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class KillInPlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    std::wstring Below(const wchar_t* relative) const { return folder_.Child(relative); }

    CTempFolder folder_;
    CFileLink link_;
    CStandInProcess standIn_;  // declared last: ended before the link and the folders go
    CStandInProcess inPlace_;
};

TEST_P(KillInPlace, EndsAProcessOfTheNameOnlyWhereItsProgramReallyLies)
{
    const PlaceCase& c = GetParam();
    for (const wchar_t* folder : {L"vemo", L"vemo\\bin", L"vemo2", L"other"})
        ASSERT_TRUE(CreateDirectoryW(Below(folder).c_str(), nullptr)) << GetLastError();
    if (c.link) {
        ASSERT_TRUE(link_.Make(Below(c.link), Below(c.linkTarget), true));
    }
    const std::wstring name = UniqueExeName(L"pfplace");
    ASSERT_TRUE(standIn_.Start(Below(c.folder), name));
    // The same name in the place: ended whatever the row's process does.
    ASSERT_TRUE(inPlace_.Start(Below(L"vemo"), name));

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(Below(L"vemo"))));

    EXPECT_EQ(c.ended, standIn_.HasEnded(0));
    EXPECT_TRUE(inPlace_.HasEnded(0));
}

const PlaceCase kPlaceCases[] = {
    {"InTheFolder", L"vemo", nullptr, nullptr, true},
    {"BelowTheFolder", L"vemo\\bin", nullptr, nullptr, true},
    {"OutsideTheFolder", L"other", nullptr, nullptr, false},
    // "vemo2" begins with "vemo" but is not below it.
    {"InASiblingWhoseNameBeginsWithTheFolders", L"vemo2", nullptr, nullptr, false},
    {"ThroughALinkInTheFolderThatLeadsOutside", L"vemo\\out", L"vemo\\out", L"other", false},
    {"ThroughALinkOutsideThatLeadsIntoTheFolder", L"in", L"in", L"vemo\\bin", true},
};

INSTANTIATE_TEST_SUITE_P(Places, KillInPlace, ::testing::ValuesIn(kPlaceCases), RowName{});

TEST(ProcessHelper, AnEmptyOrMissingFolderHoldsNoProgram)
{
    CTempFolder folder;
    CStandInProcess standIn;
    const std::wstring name = UniqueExeName(L"pfnowhere");
    ASSERT_TRUE(standIn.Start(folder.Path(), name));

    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(L"")));
    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(folder.Child(L"missing"))));

    EXPECT_FALSE(standIn.HasEnded(300));
}

} // namespace

namespace {

// A stand-in whose process lets others open it only as its access list says, running in the place
// "vemo" (below the test's folder) or beside it, and what a kill in that place leaves running.
struct LeftRunningCase {
    const char* name;
    const wchar_t* processAccess;  // SDDL; none: the default
    bool inPlace;
    bool ended;
    bool reported;
    bool programTold;  // the report names where its program lies
};

void PrintTo(const LeftRunningCase& c, std::ostream* os) { *os << c.name; }

class KillLeftRunning : public ::testing::TestWithParam<LeftRunningCase> {
protected:
    CTempFolder folder_;
    CStandInProcess standIn_;  // declared last: ended before the folder goes
};

TEST_P(KillLeftRunning, TellsEveryProcessOfTheNameItLeftRunningInThePlaceOrWhereItCannotTell)
{
    const LeftRunningCase& c = GetParam();
    for (const wchar_t* folder : {L"vemo", L"other"})
        ASSERT_TRUE(CreateDirectoryW(folder_.Child(folder).c_str(), nullptr)) << GetLastError();
    const std::wstring name = UniqueExeName(L"pfleft");
    const std::wstring folder = folder_.Child(c.inPlace ? L"vemo" : L"other");
    ASSERT_TRUE(standIn_.Start(folder, name, c.processAccess));

    std::vector<ProcessLeftRunning> left;
    EXPECT_TRUE(CProcessHelper().KillProcessesByName(name, true, InFolderOrBelow(folder_.Child(L"vemo")), 3000, &left));

    EXPECT_EQ(c.ended, standIn_.HasEnded(c.ended ? 5000 : 0));
    ASSERT_EQ(c.reported ? 1u : 0u, left.size());
    if (c.reported) {
        EXPECT_EQ(standIn_.Id(), left[0].id);
        EXPECT_EQ(c.programTold ? GetRealLocation(folder + L"\\" + name) : std::wstring(), left[0].program);
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), left[0].error);
    }
}

// PROCESS_QUERY_LIMITED_INFORMATION is 0x1000, PROCESS_TERMINATE 0x1.
const LeftRunningCase kLeftRunningCases[] = {
    {"EndedInThePlace", nullptr, true, true, false, false},
    {"RunningElsewhere", nullptr, false, false, false, false},
    {"NobodyMayOpenItInThePlace", L"D:P", true, false, true, false},
    {"NobodyMayOpenItElsewhere", L"D:P", false, false, true, false},
    {"ItMayOnlyBeAskedInThePlace", L"D:P(A;;0x1000;;;WD)", true, false, true, true},
    {"ItMayOnlyBeAskedElsewhere", L"D:P(A;;0x1000;;;WD)", false, false, false, false},
    {"ItMayBeEndedButNotWaitedForInThePlace", L"D:P(A;;0x1001;;;WD)", true, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Processes, KillLeftRunning, ::testing::ValuesIn(kLeftRunningCases), RowName{});

} // namespace
