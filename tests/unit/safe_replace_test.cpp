/*
 * Tests ReplaceFileSafely, CopyFileSafely and the CReplacement steps behind them. These write a
 * new file under a temporary name beside the target, then put it in the target's place, and they
 * refuse any target whose real location lies outside the given root. A failure leaves the old file
 * as it was, sets the last error and leaves no name that IsTemporaryName accepts. CTemporaryRecord
 * names the temporary file being written in a record, so that a later Open removes what an
 * interrupted run left. CHeldFolder keeps a folder from being renamed across several replacements,
 * and WriteWhole is checked on a pipe that takes only part of a write.
 */
#include "RealLocation.h"
#include "SafeReplace.h"
#include "UniqueHandle.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "ScratchFiles.h"
#include "StandInProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands for a writer that fails and leaves no reason in the last error.
const DWORD kNoReason = 0xFFFFFFFF;

// Writes "new contents" into the new file, or only part of it and fails with error.
std::function<bool(HANDLE)> Writer(DWORD error, bool* called = nullptr)
{
    // The flag pointer is captured by value and set on entry, so a test can tell whether
    // ReplaceFileSafely reached the writer at all; a null pointer is skipped.
    return [error, called](HANDLE file) {
        if (called)
            *called = true;
        // A failing writer still leaves seven bytes behind, so finding the old file intact proves
        // the partial new file was never placed.
        const std::string bytes = error == ERROR_SUCCESS ? "new contents" : "new con";
        if (WriteWhole(file, bytes.data(), static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
            return false;
        // The last error is set after the write, which could itself change it. kNoReason leaves
        // ERROR_SUCCESS there, so the caller must supply a code of its own, which the failure
        // table expects to be ERROR_WRITE_FAULT.
        SetLastError(error == kNoReason ? ERROR_SUCCESS : error);
        return error == ERROR_SUCCESS;
    };
}

// The names in folder.
std::set<std::wstring> NamesIn(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    // A folder that cannot be listed, such as one that does not exist, gives an empty set.
    CFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.insert(name);
        } while (FindNextFileW(find.Get(), &found));
    }
    return names;
}

// Looks only at the folder's own names, not into subfolders.
bool HoldsTemporaryFile(const std::wstring& folder)
{
    for (const std::wstring& name : NamesIn(folder)) {
        if (IsTemporaryName(name))
            return true;
    }
    return false;
}

TEST(SafeReplace, ReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    CTempFolder scratch;
    const std::wstring root = GetRealLocation(scratch.Path());
    const std::wstring target = scratch.Child(L"config.dat");
    // The old file is longer than the new contents, so an exact read-back shows that none of the
    // old bytes remain at its end.
    ASSERT_TRUE(WriteTestFile(target, std::string(1400, 's')));

    ASSERT_TRUE(ReplaceFileSafely(target, root, Writer(ERROR_SUCCESS))) << GetLastError();

    EXPECT_EQ("new contents", ReadTestFile(target));
    ASSERT_TRUE(ReplaceFileSafely(scratch.Child(L"new.txt"), root, Writer(ERROR_SUCCESS))) << "a missing file is created";
    EXPECT_EQ("new contents", ReadTestFile(scratch.Child(L"new.txt")));
    // Exactly these two names remain: nothing else, temporary or otherwise, is left in the folder.
    EXPECT_EQ((std::set<std::wstring>{L"config.dat", L"new.txt"}), NamesIn(scratch.Path()));
}

// Files whose names a replacement's temporary file once took (the target's name and ".vemo-new"):
// they are the client's own now, and stay as they are.
struct Neighbour {
    const char* name;
    const char* kind;  // "file", "readonly" or "folder"
};

void PrintTo(const Neighbour& c, std::ostream* os) { *os << c.name; }

class SafeReplaceNeighbourTest : public ::testing::TestWithParam<Neighbour> {};

TEST_P(SafeReplaceNeighbourTest, AFileOfAnyOtherNameBesideTheTargetIsKept)
{
    const std::string kind = GetParam().kind;
    CTempFolder scratch;
    const std::wstring target = scratch.Child(L"a.txt");
    const std::wstring neighbour = target + L".vemo-new";
    ASSERT_TRUE(WriteTestFile(target, "old a"));
    if (kind == "folder") {
        MakeFolder(neighbour);
        Touch(neighbour + L"\\inner.txt");
    } else {
        ASSERT_TRUE(WriteTestFile(neighbour, "the client's own"));
    }
    if (kind == "readonly") {
        ASSERT_TRUE(SetFileAttributesW(neighbour.c_str(), FILE_ATTRIBUTE_READONLY));
    }

    ASSERT_TRUE(ReplaceFileSafely(target, GetRealLocation(scratch.Path()), Writer(ERROR_SUCCESS))) << GetLastError();

    EXPECT_EQ("new contents", ReadTestFile(target));
    if (kind == "folder") {
        EXPECT_TRUE(Exists(neighbour + L"\\inner.txt"));
    } else {
        EXPECT_EQ("the client's own", ReadTestFile(neighbour));
    }
    EXPECT_FALSE(HoldsTemporaryFile(scratch.Path()));
    // Clears read-only so the file can be deleted with the scratch folder afterwards; for the
    // other kinds this changes nothing that matters.
    SetFileAttributesW(neighbour.c_str(), FILE_ATTRIBUTE_NORMAL);
}

const Neighbour kNeighbours[] = {
    {"File", "file"},
    {"ReadOnlyFile", "readonly"},
    {"Folder", "folder"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SafeReplaceNeighbourTest, ::testing::ValuesIn(kNeighbours), RowName{});

TEST(SafeReplace, ANameOfTheLongestLengthIsReplacedAndCreated)
{
    CTempFolder scratch;
    const std::wstring root = GetRealLocation(scratch.Path());
    // 251 n's plus ".txt" is 255 characters, the longest name one path component may have, so any
    // name made by adding to it would be too long.
    const std::wstring longest = scratch.Child(std::wstring(251, L'n') + L".txt");
    ASSERT_EQ(255u, longest.size() - scratch.Path().size() - 1);
    ASSERT_TRUE(ReplaceFileSafely(longest, root, Writer(ERROR_SUCCESS))) << "created: " << GetLastError();
    // The second call meets an existing file of that length, which covers replacement as well as
    // creation.
    ASSERT_TRUE(ReplaceFileSafely(longest, root, Writer(ERROR_SUCCESS))) << "replaced: " << GetLastError();
    EXPECT_EQ("new contents", ReadTestFile(longest));
    EXPECT_FALSE(HoldsTemporaryFile(scratch.Path()));
}

TEST(SafeReplace, ALinkAtTheTargetsNameIsReplacedAndWhereItLedKeepsItsContents)
{
    CTempFolder scratch;
    const std::wstring place = scratch.Child(L"place");
    const std::wstring outside = scratch.Child(L"outside.dll");
    MakeFolder(place);
    ASSERT_TRUE(WriteTestFile(outside, "a system library"));
    ASSERT_TRUE(SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_READONLY)) << "a link to a read-only file is no obstacle";
    CFileLink link;
    ASSERT_TRUE(link.Make(place + L"\\hosts.dll", outside, false));

    // The target itself is a link to a read-only file outside place, and the replacement must put
    // a real file at that name instead of writing through the link.
    ASSERT_TRUE(ReplaceFileSafely(place + L"\\hosts.dll", GetRealLocation(place), Writer(ERROR_SUCCESS))) << GetLastError();

    EXPECT_EQ("a system library", ReadTestFile(outside));
    EXPECT_EQ("new contents", ReadTestFile(place + L"\\hosts.dll"));
    EXPECT_EQ(GetRealLocation(place) + L"\\hosts.dll", GetRealLocation(place + L"\\hosts.dll")) << "no link is left";
    SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SafeReplace, AFolderThatReallyLiesOutsideThePlaceIsNotWrittenInto)
{
    CTempFolder scratch;
    const std::wstring client = scratch.Child(L"client");
    const std::wstring system = scratch.Child(L"system");
    MakeFolder(client);
    MakeFolder(system);
    CFileLink link;
    ASSERT_TRUE(link.Make(client + L"\\plugins", system, true));
    bool called = false;

    EXPECT_FALSE(ReplaceFileSafely(client + L"\\plugins\\hosts.dll", GetRealLocation(client), Writer(ERROR_SUCCESS, &called)));

    EXPECT_EQ(kErrorOutsideItsPlace, GetLastError());
    EXPECT_FALSE(called);
    EXPECT_TRUE(NamesIn(system).empty()) << "something was written where the link leads";
    // With system's real location as the root, the same path through the link is accepted, so the
    // judgement follows where the link really leads and not how the path is spelled.
    ASSERT_TRUE(ReplaceFileSafely(client + L"\\plugins\\hosts.dll", GetRealLocation(system), Writer(ERROR_SUCCESS)))
        << "a place that holds where the link leads takes it: " << GetLastError();
}

// A client folder with a plugins folder in it, and a folder beside it that stands for the system's.
struct PluginsBesideSystem {
    // Builds the three folders and keeps the client's real location as the root that every
    // replacement in these tests is judged against.
    PluginsBesideSystem()
    {
        MakeFolder(client);
        MakeFolder(plugins);
        MakeFolder(system);
        root = GetRealLocation(client);
    }

    // Another program moves the plugins folder away and puts a link to the system's folder in its
    // place; false when the move is refused.
    bool SwapPluginsForALink(CFileLink& link) const
    {
        // A refused rename returns false and leaves the last error for the caller to print.
        if (!MoveFileW(plugins.c_str(), (client + L"\\plugins.old").c_str()))
            return false;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(link.Make(plugins, system, true));
        return true;
    }

    // scratch is declared first because client, plugins and system are built from it, and members
    // are initialised in declaration order before the constructor body runs.
    CTempFolder scratch;
    const std::wstring client = scratch.Child(L"client");
    const std::wstring plugins = client + L"\\plugins";
    const std::wstring system = scratch.Child(L"system");
    std::wstring root;
};

// The folder was written into, and so judged, before it was swapped for a link: where it then
// leads is judged anew.
TEST(SafeReplace, AFolderSwappedForALinkAfterAnEarlierWriteIsNotWrittenInto)
{
    const PluginsBesideSystem place;
    // This first write succeeds and judges plugins while it is still a real folder under client.
    ASSERT_TRUE(ReplaceFileSafely(place.plugins + L"\\first.dll", place.root, Writer(ERROR_SUCCESS))) << GetLastError();
    CFileLink link;
    ASSERT_TRUE(place.SwapPluginsForALink(link)) << GetLastError();
    bool called = false;

    // The same name now leads into system, so the second write must be refused even though plugins
    // passed before.
    EXPECT_FALSE(ReplaceFileSafely(place.plugins + L"\\hosts.dll", place.root, Writer(ERROR_SUCCESS, &called)));

    EXPECT_EQ(kErrorOutsideItsPlace, GetLastError());
    EXPECT_FALSE(called);
    EXPECT_TRUE(NamesIn(place.system).empty()) << "something was written where the link leads";
}

// A folder held for a series of writes is judged once: meanwhile nobody can swap it for a link.
TEST(SafeReplace, AFolderHeldForItsWritesCannotBeSwappedForALinkMeanwhile)
{
    const PluginsBesideSystem place;
    CHeldFolder held;
    // The same CHeldFolder is passed to both calls, so the second write goes into the folder that
    // the first call judged and held.
    ASSERT_TRUE(ReplaceFileSafely(place.plugins + L"\\first.dll", place.root, Writer(ERROR_SUCCESS), FILE_ATTRIBUTE_NORMAL,
                                  &held))
        << GetLastError();

    CFileLink link;
    const bool swapped = place.SwapPluginsForALink(link);
    const bool written = ReplaceFileSafely(place.plugins + L"\\hosts.dll", place.root, Writer(ERROR_SUCCESS),
                                           FILE_ATTRIBUTE_NORMAL, &held);
    // Read before Close, which may itself set the last error.
    const DWORD error = GetLastError();
    held.Close();

    EXPECT_FALSE(swapped) << "the held folder was renamed";
    ASSERT_TRUE(written) << error;
    EXPECT_EQ((std::set<std::wstring>{L"first.dll", L"hosts.dll"}), NamesIn(place.plugins));
    EXPECT_TRUE(NamesIn(place.system).empty()) << "something was written where the link leads";
}

// Another program tries to lay a file of its own at the new file's temporary name before it is
// placed.
TEST(SafeReplace, WhatIsPlacedIsTheFileWrittenWhateverIsDoneAtItsTemporaryName)
{
    CTempFolder scratch;
    const std::wstring target = scratch.Child(L"vemo.exe");
    ASSERT_TRUE(WriteTestFile(target, "old contents"));
    const std::string written = "new contents";
    bool placed = false;
    DWORD error = ERROR_SUCCESS;
    {
        CReplacement replacement;
        // Begin creates the temporary file beside the target, and the bytes are written through
        // File() before the temporary's name is looked up.
        ASSERT_TRUE(replacement.Begin(target, GetRealLocation(scratch.Path()))) << GetLastError();
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  WriteWhole(replacement.File(), written.data(), static_cast<DWORD>(written.size())));
        std::wstring temporary;
        for (const std::wstring& name : NamesIn(scratch.Path())) {
            if (IsTemporaryName(name))
                temporary = scratch.Child(name);
        }
        ASSERT_FALSE(temporary.empty());
        // If the rename is allowed, a stranger's file takes the temporary name; if it is refused,
        // nothing is planted. Either way Place must put the written bytes at the target, not
        // whatever now has that name.
        if (MoveFileW(temporary.c_str(), (temporary + L".aside").c_str())) {
            ASSERT_TRUE(WriteTestFile(temporary, "another program's"));
        }
        placed = replacement.Place();
        // Read while replacement is still in scope, before its destructor runs.
        error = GetLastError();
    }

    ASSERT_TRUE(placed) << error;
    EXPECT_EQ(written, ReadTestFile(target));
}

TEST(SafeReplace, TheNewFileIsNeverReadOnlyAndKeepsTheOtherAttributes)
{
    CTempFolder scratch;
    const std::wstring target = scratch.Child(L"a.txt");
    ASSERT_TRUE(ReplaceFileSafely(target, GetRealLocation(scratch.Path()), Writer(ERROR_SUCCESS),
                                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_SYSTEM);
    // Cleared so the hidden system file can be removed with the scratch folder.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A replacement that fails: the old file stays as it was, the new one goes, and the last error
// says why.
struct FailedReplacement {
    const char* name;
    DWORD writerError;  // what the writer fails with
    const char* obstacle;  // "readonly", "folder", "held", "missingfolder" or "" for none
    DWORD expected;
    bool writerCalled;
};

void PrintTo(const FailedReplacement& c, std::ostream* os) { *os << c.name; }

class SafeReplaceFailureTest : public ::testing::TestWithParam<FailedReplacement> {};

TEST_P(SafeReplaceFailureTest, LeavesTheOldFileWhole)
{
    const FailedReplacement& c = GetParam();
    CTempFolder scratch;
    std::wstring target = scratch.Child(L"vemo.exe");
    const std::string old(4096, 'o');
    const std::string obstacle = c.obstacle;
    // Stays empty unless the held row opens the target; it is closed before the old contents are
    // read back.
    CScopedHandle held;
    // Each obstacle is set up before the call: a folder in the target's place, a target whose
    // folder does not exist, or an existing 4 KiB old file that may then be made read-only or
    // opened.
    if (obstacle == "folder") {
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    } else if (obstacle == "missingfolder") {
        target = scratch.Child(L"missing\\vemo.exe");
    } else {
        ASSERT_TRUE(WriteTestFile(target, old));
    }
    if (obstacle == "readonly") {
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (obstacle == "held") {
        // Held as a running program holds its file: reading shared, nothing else.
        held.Reset(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
    }
    bool called = false;

    // In the obstacle rows the target is refused before any new contents are written, so the
    // writer is never reached; the writer rows reach it and fail there.
    EXPECT_FALSE(ReplaceFileSafely(target, GetRealLocation(scratch.Path()), Writer(c.writerError, &called)));

    EXPECT_EQ(c.expected, GetLastError());
    EXPECT_EQ(c.writerCalled, called);
    held.Close();
    if (obstacle == "folder") {
        EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    } else if (obstacle != "missingfolder") {
        EXPECT_EQ(old, ReadTestFile(target)) << "the old file was touched";
    }
    EXPECT_FALSE(HoldsTemporaryFile(scratch.Path()));
    // In the missing-folder row this call simply fails, which does no harm.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// For example, in WriterFailsWithoutAReason the writer leaves ERROR_SUCCESS behind and the failed
// replacement reports ERROR_WRITE_FAULT, while DiskFullWhileWriting passes the writer's own
// ERROR_DISK_FULL through.
const FailedReplacement kFailures[] = {
    {"DiskFullWhileWriting", ERROR_DISK_FULL, "", ERROR_DISK_FULL, true},
    {"WriterFailsWithoutAReason", kNoReason, "", ERROR_WRITE_FAULT, true},
    {"ReadOnlyTarget", ERROR_SUCCESS, "readonly", ERROR_ACCESS_DENIED, false},
    {"FolderInThePlace", ERROR_SUCCESS, "folder", ERROR_ACCESS_DENIED, false},
    {"TargetInUse", ERROR_SUCCESS, "held", ERROR_SHARING_VIOLATION, false},
    {"FolderMissing", ERROR_SUCCESS, "missingfolder", ERROR_PATH_NOT_FOUND, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SafeReplaceFailureTest, ::testing::ValuesIn(kFailures), RowName{});

TEST(SafeReplace, CopyKeepsTheOldFileWhenTheSourceCannotBeRead)
{
    CTempFolder scratch;
    const std::wstring root = GetRealLocation(scratch.Path());
    const std::wstring target = scratch.Child(L"core.dll");
    ASSERT_TRUE(WriteTestFile(target, "old core"));
    ASSERT_TRUE(WriteTestFile(scratch.Child(L"new.dll"), "new core"));
    ASSERT_TRUE(SetFileAttributesW(scratch.Child(L"new.dll").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    EXPECT_FALSE(CopyFileSafely(scratch.Child(L"missing.dll"), target, root));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ("old core", ReadTestFile(target));
    ASSERT_TRUE(CopyFileSafely(scratch.Child(L"new.dll"), target, root));
    EXPECT_EQ("new core", ReadTestFile(target));
    // The source is read-only and hidden, and the copy keeps only hidden. Archive is masked out,
    // since the system may set it on any newly written file.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), GetFileAttributesW(target.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE)
        << "copied less read-only";
    EXPECT_FALSE(HoldsTemporaryFile(scratch.Path()));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(scratch.Child(L"new.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A client folder and its download folder, where the record lies.
struct RecordedClient {
    // The record lies at client\downfile\record.lst, and the client's real location is the root it
    // is judged against.
    RecordedClient()
    {
        MakeFolder(client);
        MakeFolder(client + L"\\downfile");
        realClient = GetRealLocation(client);
    }

    CTempFolder scratch;
    const std::wstring client = scratch.Child(L"client");
    const std::wstring record = client + L"\\downfile\\record.lst";
    std::wstring realClient;
};

// A replacement cut short: its new file stays, named in the record, which the next run reads.
TEST(TemporaryRecord, TheNextRunRemovesWhatARunCutShortLeftAndNothingElse)
{
    const RecordedClient recorded;
    const CTempFolder& scratch = recorded.scratch;
    const std::wstring& client = recorded.client;
    const std::wstring& realClient = recorded.realClient;
    const std::wstring& record = recorded.record;
    std::wstring left;
    {
        CTemporaryRecord first;
        ASSERT_TRUE(first.Open(record, realClient));
        {
            CReplacement cutShort;
            // Begin leaves a temporary file in client, and the open record now names it.
            ASSERT_TRUE(cutShort.Begin(client + L"\\vemo.exe", realClient)) << GetLastError();
            for (const std::wstring& name : NamesIn(client)) {
                if (IsTemporaryName(name))
                    left = client + L"\\" + name;
            }
            ASSERT_FALSE(left.empty());
            // A kill here leaves the new file where it was made: a copy stands in for it.
            ASSERT_TRUE(CopyFileW(left.c_str(), (left + L".kept").c_str(), TRUE));
        }
        // cutShort removed its temporary when it left scope, or this move, which does not replace
        // an existing file, would fail. Putting the copy back leaves the file that a killed run
        // would have left.
        ASSERT_TRUE(MoveFileW((left + L".kept").c_str(), left.c_str()));
    }
    // Names a record may hold that are not a temporary file of the place: they stay.
    const std::wstring outside = scratch.Child(L"~vemo0123456789ab.tmp");
    const std::wstring notTemporary = client + L"\\vemo.dat";
    ASSERT_TRUE(WriteTestFile(outside, "outside"));
    ASSERT_TRUE(WriteTestFile(notTemporary, "client data"));
    {
        CScopedHandle file(CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        // The three names are appended after whatever first wrote, as UTF-16 lines each ending in
        // CRLF.
        const std::wstring text = outside + L"\r\n" + notTemporary + L"\r\n" + left + L"\r\n";
        SetFilePointer(file.Get(), 0, nullptr, FILE_END);
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  WriteWhole(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t))));
    }

    CTemporaryRecord next;
    // Opening the record is what clears the leftovers; no other call is made before the checks.
    ASSERT_TRUE(next.Open(record, realClient));

    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(outside));
    EXPECT_TRUE(Exists(notTemporary));
}

// The record is written over, never cut short: after a longer name it names the file being written
// now alone.
TEST(TemporaryRecord, NamesTheFileBeingWrittenNowAloneAfterALongerName)
{
    const RecordedClient recorded;
    const std::wstring deep = recorded.client + L"\\a folder with a rather long name";
    MakeFolder(deep);
    CTemporaryRecord record;
    ASSERT_TRUE(record.Open(recorded.record, recorded.realClient));
    // The file in the deep folder is written first, so its longer path was in the record before
    // the shorter one that is being written now.
    ASSERT_TRUE(ReplaceFileSafely(deep + L"\\vemo.dll", recorded.realClient, Writer(ERROR_SUCCESS))) << GetLastError();
    CReplacement now;
    ASSERT_TRUE(now.Begin(recorded.client + L"\\vemo.exe", recorded.realClient)) << GetLastError();
    std::wstring temporary;
    // The record holds full paths under realClient, so the expected entry is built on realClient
    // rather than on client.
    for (const std::wstring& name : NamesIn(recorded.client)) {
        if (IsTemporaryName(name))
            temporary = recorded.realClient + L"\\" + name;
    }
    ASSERT_FALSE(temporary.empty());

    std::wstring text(4096, L'\0');
    DWORD got = 0;
    {
        // Shares read, write and delete, so the open is not refused however the live record keeps
        // its file.
        CScopedHandle file(CreateFileW(recorded.record.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
        ASSERT_TRUE(file) << GetLastError();
        ASSERT_TRUE(ReadFile(file.Get(), &text[0], static_cast<DWORD>(text.size() * sizeof(wchar_t)), &got, nullptr));
    }
    text.resize(got / sizeof(wchar_t));
    std::vector<std::wstring> named;
    // Splits on CRLF and drops empty pieces. With text L"A\r\n", end is 1, "A" is kept and at
    // becomes 3, which ends the loop; text without a CRLF is taken whole, since npos is clamped to
    // the size.
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(L"\r\n", at), text.size());
        if (end > at)
            named.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Exactly one name: nothing of the longer earlier path may still read as an entry.
    EXPECT_EQ(std::vector<std::wstring>{temporary}, named);
}

// A file a run cut short left, which another program (a virus scanner) holds open through the next
// run, so that that run cannot remove it.
struct HeldLeftover {
    const char* name;
    bool writesMeanwhile;  // the run that cannot remove it makes replacements of its own
};

void PrintTo(const HeldLeftover& c, std::ostream* os) { *os << c.name; }

class TemporaryRecordHeldLeftoverTest : public ::testing::TestWithParam<HeldLeftover> {};

TEST_P(TemporaryRecordHeldLeftoverTest, StaysInTheRecordAndALaterRunRemovesIt)
{
    const RecordedClient recorded;
    const std::wstring& client = recorded.client;
    const std::wstring& realClient = recorded.realClient;
    const std::wstring& record = recorded.record;
    const std::wstring left = realClient + L"\\~vemo0123456789ab.tmp";
    ASSERT_TRUE(WriteTestFile(left, "half a vemo.exe"));
    // The record is written by hand as the raw UTF-16 bytes of the leftover's path followed by a
    // CRLF.
    const std::wstring listed = left + L"\r\n";
    ASSERT_TRUE(WriteTestFile(record, std::string(reinterpret_cast<const char*>(listed.data()),
                                                  listed.size() * sizeof(wchar_t))));
    {
        // The scanner shares reading only, so the leftover cannot be deleted while this handle is
        // open, yet Open must still succeed.
        CScopedHandle scanner(CreateFileW(left.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(scanner) << GetLastError();
        CTemporaryRecord held;
        ASSERT_TRUE(held.Open(record, realClient));
        ASSERT_TRUE(Exists(left)) << "removed although it was held";
        // When the run writes files of its own, the record is rewritten for each one, and the held
        // leftover must stay named in it.
        if (GetParam().writesMeanwhile) {
            ASSERT_TRUE(ReplaceFileSafely(client + L"\\vemo.exe", realClient, Writer(ERROR_SUCCESS))) << GetLastError();
            ASSERT_TRUE(ReplaceFileSafely(client + L"\\vemo.dll", realClient, Writer(ERROR_SUCCESS))) << GetLastError();
        }
    }

    CTemporaryRecord later;
    // The scanner's handle went out of scope with the block, so this Open can remove the leftover.
    ASSERT_TRUE(later.Open(record, realClient));

    EXPECT_FALSE(Exists(left)) << "the record forgot it";
}

const HeldLeftover kHeldLeftovers[] = {
    {"NothingWrittenMeanwhile", false},
    {"FilesWrittenMeanwhile", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TemporaryRecordHeldLeftoverTest, ::testing::ValuesIn(kHeldLeftovers), RowName{});

TEST(TemporaryRecord, ARecordThatIsALinkIsReplacedAndWhereItLedKeepsItsContents)
{
    CTempFolder scratch;
    const std::wstring downfile = scratch.Child(L"downfile");
    const std::wstring outside = scratch.Child(L"settings.ini");
    MakeFolder(downfile);
    ASSERT_TRUE(WriteTestFile(outside, "settings"));
    CFileLink link;
    ASSERT_TRUE(link.Make(downfile + L"\\record.lst", outside, false));
    {
        CTemporaryRecord record;
        // Opening the record and making one replacement must leave a file of its own at record.lst
        // instead of writing through the link into settings.ini.
        ASSERT_TRUE(record.Open(downfile + L"\\record.lst", GetRealLocation(downfile)));
        ASSERT_TRUE(ReplaceFileSafely(downfile + L"\\p.zip", GetRealLocation(downfile), Writer(ERROR_SUCCESS)));
    }
    EXPECT_EQ("settings", ReadTestFile(outside));
    EXPECT_NE(std::string(), ReadTestFile(downfile + L"\\record.lst")) << "the record is a file of its own";
}

// A pipe that takes only what fits its buffer and reports the rest unwritten, as a full disk does
// on systems that report its short writes as successes.
TEST(WriteWhole, AWriteThatTakesFewerBytesIsAFullDisk)
{
    // The process id keeps this pipe name apart from that of any other test process running at the
    // same time.
    const std::wstring name = L"\\\\.\\pipe\\vemo_short_write_" + std::to_wstring(GetCurrentProcessId());
    // A byte pipe with 4096-byte buffers in non-blocking mode, so a 1 MiB write can only be taken
    // in part.
    CScopedHandle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096,
                                          4096, 0, nullptr));
    ASSERT_TRUE(server) << GetLastError();
    // FILE_WRITE_ATTRIBUTES is among the rights that SetNamedPipeHandleState needs on the client
    // end.
    CScopedHandle client(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << GetLastError();
    DWORD mode = PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(client.Get(), &mode, nullptr, nullptr)) << GetLastError();
    const std::string bytes(1024 * 1024, 'x');

    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), WriteWhole(client.Get(), bytes.data(), static_cast<DWORD>(bytes.size())));
}

}  // namespace
