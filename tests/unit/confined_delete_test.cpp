/*
 * Tests DeleteConfined, DeleteDirectlyIn and DeleteEmptyFolderDirectlyIn, which delete an entry
 * only where it really lies inside a folder given by its GetRealLocation. Each reports Deleted,
 * Missing, Outside or Failed, together with the path found outside, the path that failed and its
 * error. Each test builds a scratch tree, runs the delete and checks which entries remain. The
 * trees hold links, held and read-only files, and very deep paths. The long-path cases point the
 * current folder at files that must survive.
 */
#include "ConfinedDelete.h"
#include "RealLocation.h"
#include "UniqueHandle.h"

#include "CaseName.h"
#include "FileLinks.h"
#include "ScratchFiles.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

TEST(ConfinedDelete, GoesByWhereAnEntryReallyLies)
{
    CTempFolder scratch;
    const std::wstring inside = scratch.Child(L"inside");
    const std::wstring other = scratch.Child(L"other");
    MakeFolder(inside);
    MakeFolder(other);
    Touch(inside + L"\\x.txt");
    const std::wstring realInside = GetRealLocation(inside);
    ASSERT_FALSE(realInside.empty());

    // The second argument is the real location of the confining folder; x.txt lies in inside, not
    // in other, so it is Outside and is named as the path was given.
    ConfinedDeleteResult outcome = DeleteConfined(inside + L"\\x.txt", GetRealLocation(other));
    EXPECT_EQ(EConfinedDelete::Outside, outcome.result);
    EXPECT_EQ(inside + L"\\x.txt", outcome.outside);
    EXPECT_TRUE(Exists(inside + L"\\x.txt"));
    EXPECT_EQ(EConfinedDelete::Outside, DeleteConfined(inside, realInside).result) << "the folder itself is not below it";
    // A missing file and a path through a missing folder both count as Missing, not Failed.
    EXPECT_EQ(EConfinedDelete::Missing, DeleteConfined(inside + L"\\missing.txt", realInside).result);
    EXPECT_EQ(EConfinedDelete::Missing, DeleteConfined(inside + L"\\missing\\deeper", realInside).result);
    EXPECT_EQ(EConfinedDelete::Deleted, DeleteConfined(inside + L"\\x.txt", realInside).result);
    EXPECT_FALSE(Exists(inside + L"\\x.txt"));
    // GetRealLocation gives an empty string for a path that no longer exists.
    EXPECT_TRUE(GetRealLocation(inside + L"\\x.txt").empty());
}

// A tree below the scratch folder whose deepest file has a full path of about the given length,
// made of folders with names of 100 characters.
struct LongTreeCase {
    size_t fileLength;
};

void PrintTo(const LongTreeCase& c, std::ostream* os) { *os << c.fileLength; }

class ConfinedDeleteLongPathTest : public ::testing::TestWithParam<LongTreeCase> {};

TEST_P(ConfinedDeleteLongPathTest, TakesATreeOfAnyDepthAndLeavesTheCurrentFolderAlone)
{
    CTempFolder scratch;
    // The current folder is full of files that must stay: a delete that lost its way in a long path
    // must never fall back on it.
    const std::wstring current = scratch.Child(L"current");
    MakeFolder(current);
    Touch(current + L"\\marker.txt");
    MakeFolder(current + L"\\bin");
    Touch(current + L"\\bin\\core.dll");
    const std::wstring top = scratch.Child(L"downfile");
    MakeFolder(top);
    Touch(top + L"\\first.txt");
    std::wstring deepest = top;
    // Adds 100-character folders while one more, with its separator and a 9-character file name,
    // still fits. With top at 40 characters and fileLength 400, folders are added at 150, 251 and
    // 352 but not at 453, so deepest is 343 characters long.
    while (deepest.size() + 1 + 100 + 9 <= GetParam().fileLength) {
        deepest += L"\\" + std::wstring(100, L'd');
        MakeFolder(deepest);
    }
    std::wstring file = deepest + L"\\";
    // Fills the file name so the path is exactly fileLength: in the example, 344 + 52 letters + 4
    // = 400. When no room is left a single letter is used, giving a longer path than asked.
    file += std::wstring(GetParam().fileLength > file.size() + 4 ? GetParam().fileLength - file.size() - 4 : 1, L'f');
    file += L".txt";
    Touch(file);
    ASSERT_TRUE(Exists(file)) << file.size();
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    // The delete runs with current as the current folder, so a relative path it fell back on would
    // reach marker.txt and core.dll.
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));

    // The scratch folder is the confinement, so top itself lies below it and may go.
    const ConfinedDeleteResult outcome = DeleteConfined(top, GetRealLocation(scratch.Path()));

    // Restored before scratch is destroyed, since a folder that is the process's current one
    // cannot be deleted.
    SetCurrentDirectoryW(before);
    EXPECT_EQ(EConfinedDelete::Deleted, outcome.result)
        << "outside: " << CaseName(outcome.outside) << ", failed: " << CaseName(outcome.failed) << " error " << outcome.error;
    EXPECT_FALSE(Exists(top));
    EXPECT_TRUE(Exists(current + L"\\marker.txt"));
    EXPECT_TRUE(Exists(current + L"\\bin\\core.dll"));
}

// 3000 is about as deep as wine gets: beneath it, the Unix path of a file may not be longer than 4096.
const LongTreeCase kLongTrees[] = {{120}, {259}, {260}, {265}, {400}, {1000}, {3000}};

INSTANTIATE_TEST_SUITE_P(Lengths, ConfinedDeleteLongPathTest, ::testing::ValuesIn(kLongTrees),
                         [](const ::testing::TestParamInfo<LongTreeCase>& info) {
                             return "deepest_file_of_" + std::to_string(info.param.fileLength);
                         });

TEST(ConfinedDelete, AFolderSpeltWithATrailingBlankGoesWithItsContents)
{
    CTempFolder scratch;
    const std::wstring data = scratch.Child(L"data");
    MakeFolder(data);
    MakeFolder(data + L"\\sub");
    Touch(data + L"\\a.txt");
    Touch(data + L"\\sub\\b.txt");

    // Win32 path handling drops a trailing blank, and the delete is expected to take the real
    // folder and everything in it.
    const ConfinedDeleteResult outcome = DeleteConfined(data + L" ", GetRealLocation(scratch.Path()));

    EXPECT_EQ(EConfinedDelete::Deleted, outcome.result);
    EXPECT_FALSE(Exists(data));
}

TEST(ConfinedDelete, AFileInUseIsNamedWithItsErrorAndTheRestGoes)
{
    CTempFolder scratch;
    const std::wstring data = scratch.Child(L"data");
    MakeFolder(data);
    Touch(data + L"\\a.txt");
    Touch(data + L"\\held.txt");
    Touch(data + L"\\z.txt");
    // Held without sharing, as a running program holds its files.
    CScopedHandle held(CreateFileW((data + L"\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    // held.txt cannot go, so the result is Failed with its sharing error. a.txt and z.txt, on
    // either side of it in name order, are still expected to be deleted.
    const ConfinedDeleteResult outcome = DeleteConfined(data, GetRealLocation(scratch.Path()));

    EXPECT_EQ(EConfinedDelete::Failed, outcome.result);
    EXPECT_EQ(data + L"\\held.txt", outcome.failed);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), outcome.error);
    EXPECT_TRUE(outcome.outside.empty());
    EXPECT_TRUE(Exists(data + L"\\held.txt"));
    EXPECT_FALSE(Exists(data + L"\\a.txt"));
    EXPECT_FALSE(Exists(data + L"\\z.txt"));
}

TEST(ConfinedDelete, AReadOnlyFileGoesUnlessItHasAnotherName)
{
    CTempFolder scratch;
    const std::wstring inside = scratch.Child(L"inside");
    MakeFolder(inside);
    const std::wstring outsideFile = scratch.Child(L"outside-readonly.txt");
    Touch(outsideFile);
    Touch(inside + L"\\alone.txt");
    // link.txt is a hard link to outsideFile, so both names share one file and one set of
    // attributes; making outsideFile read-only makes link.txt read-only too.
    ASSERT_TRUE(CreateHardLinkW((inside + L"\\link.txt").c_str(), outsideFile.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(SetFileAttributesW(outsideFile.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((inside + L"\\alone.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring realInside = GetRealLocation(inside);

    // A read-only file with a single name is expected to go despite the attribute.
    EXPECT_EQ(EConfinedDelete::Deleted, DeleteConfined(inside + L"\\alone.txt", realInside).result);
    // The hard-linked name must fail with ERROR_ACCESS_DENIED, because clearing its attribute
    // would change the file seen at outsideFile as well.
    const ConfinedDeleteResult linked = DeleteConfined(inside + L"\\link.txt", realInside);

    EXPECT_FALSE(Exists(inside + L"\\alone.txt"));
    EXPECT_EQ(EConfinedDelete::Failed, linked.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), linked.error);
    EXPECT_TRUE(Exists(inside + L"\\link.txt"));
    const DWORD attributes = GetFileAttributesW(outsideFile.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the file outside lost its read-only attribute";
    // Attributes cleared so that the scratch folder can remove both names.
    SetFileAttributesW(outsideFile.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((inside + L"\\link.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ConfinedDelete, DirectlyInTakesOnlyTheEntryOfItsOwnNameAndNeverWhereALinkLeads)
{
    CTempFolder scratch;
    const std::wstring downfile = scratch.Child(L"downfile");
    const std::wstring other = scratch.Child(L"other");
    MakeFolder(downfile);
    MakeFolder(downfile + L"\\Client");
    Touch(downfile + L"\\Client\\a.txt");
    MakeFolder(other);
    Touch(other + L"\\keep.txt");
    MakeFolder(downfile + L"\\sibling");
    Touch(downfile + L"\\sibling\\keep.txt");
    CFileLink outsideLink, insideLink;
    // One link leads out of downfile to other, the second to downfile's own sibling folder.
    ASSERT_TRUE(outsideLink.Make(downfile + L"\\outside", other, true));
    ASSERT_TRUE(insideLink.Make(downfile + L"\\inside", downfile + L"\\sibling", true));
    const std::wstring realDownfile = GetRealLocation(downfile);

    // Client lies directly in downfile, so it is Outside against other, and also against the
    // scratch folder, where it is two levels down.
    EXPECT_EQ(EConfinedDelete::Outside, DeleteDirectlyIn(downfile + L"\\Client", GetRealLocation(other)).result);
    EXPECT_EQ(EConfinedDelete::Outside, DeleteDirectlyIn(downfile + L"\\Client", GetRealLocation(scratch.Path())).result)
        << "deeper than directly in";
    const ConfinedDeleteResult outside = DeleteDirectlyIn(downfile + L"\\outside", realDownfile);
    const ConfinedDeleteResult inside = DeleteDirectlyIn(downfile + L"\\inside", realDownfile);
    EXPECT_EQ(EConfinedDelete::Missing, DeleteDirectlyIn(downfile + L"\\missing", realDownfile).result);
    // The real folder Client goes, contents and all, when downfile is the confinement.
    EXPECT_EQ(EConfinedDelete::Deleted, DeleteDirectlyIn(downfile + L"\\Client", realDownfile).result);

    EXPECT_FALSE(Exists(downfile + L"\\Client"));
    // Neither link's target lost a file, whether or not the link itself went.
    EXPECT_TRUE(Exists(other + L"\\keep.txt"));
    EXPECT_TRUE(Exists(downfile + L"\\sibling\\keep.txt"));
    // Where the system opens a link as itself, the link alone goes; elsewhere it is left.
    EXPECT_NE(EConfinedDelete::Failed, outside.result);
    EXPECT_NE(EConfinedDelete::Failed, inside.result);
}

// What stands at a name directly in a folder, and what the empty-folder delete does with it.
struct EmptyFolderCase {
    const char* name;
    // Builds whatever should stand at the entry's path before the delete.
    void (*make)(const std::wstring& entry);
    EConfinedDelete result;
    DWORD error;
    bool gone;
};

void PrintTo(const EmptyFolderCase& c, std::ostream* os) { *os << c.name; }

class EmptyFolderDirectlyInTest : public ::testing::TestWithParam<EmptyFolderCase> {};

TEST_P(EmptyFolderDirectlyInTest, TakesAFolderOnlyWhenNothingIsInIt)
{
    CTempFolder scratch;
    const std::wstring folder = scratch.Child(L"Temp");
    // Named like a relaunch folder standing directly in Temp.
    const std::wstring entry = folder + L"\\vemo-remover-00112233445566ff";
    MakeFolder(folder);
    GetParam().make(entry);
    // A fatal failure while building the entry stops the test before the delete runs.
    ASSERT_FALSE(HasFatalFailure());

    const ConfinedDeleteResult outcome = DeleteEmptyFolderDirectlyIn(entry, GetRealLocation(folder));

    EXPECT_EQ(GetParam().result, outcome.result);
    EXPECT_EQ(GetParam().error, outcome.error);
    // gone is also true for Nothing, where no entry existed at all.
    EXPECT_EQ(!GetParam().gone, Exists(entry));
    // Only the row with contents makes mine.txt; if its folder stayed, its deeper file must still
    // be there too, so a partly emptied folder fails.
    if (Exists(entry + L"\\mine.txt")) {
        EXPECT_TRUE(Exists(entry + L"\\mine\\deeper.txt")) << "a folder that was left lost some of its contents";
    }
}

// An empty folder goes; a folder holding anything, even an empty subfolder, fails with
// ERROR_DIR_NOT_EMPTY; a file fails with ERROR_DIRECTORY; a missing entry gives Missing with error
// 0.
const EmptyFolderCase kEmptyFolderCases[] = {
    {"AnEmptyFolder", [](const std::wstring& e) { MakeFolder(e); },
     EConfinedDelete::Deleted, 0, true},
    {"AFolderThatHoldsAFileAndAFolder",
     [](const std::wstring& e) {
         MakeFolder(e);
         Touch(e + L"\\mine.txt");
         MakeFolder(e + L"\\mine");
         Touch(e + L"\\mine\\deeper.txt");
     },
     EConfinedDelete::Failed, ERROR_DIR_NOT_EMPTY, false},
    {"AFolderThatHoldsAnEmptyFolder",
     [](const std::wstring& e) {
         MakeFolder(e);
         MakeFolder(e + L"\\empty");
     },
     EConfinedDelete::Failed, ERROR_DIR_NOT_EMPTY, false},
    {"AFile", [](const std::wstring& e) { Touch(e); }, EConfinedDelete::Failed,
     ERROR_DIRECTORY, false},
    {"Nothing", [](const std::wstring&) {}, EConfinedDelete::Missing, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Entries, EmptyFolderDirectlyInTest, ::testing::ValuesIn(kEmptyFolderCases), RowName{});

TEST(ConfinedDelete, EmptyFolderDirectlyInNeverTakesALinkOrWhereItLeads)
{
    CTempFolder scratch;
    const std::wstring folder = scratch.Child(L"Temp");
    const std::wstring elsewhere = scratch.Child(L"elsewhere");
    const std::wstring entry = folder + L"\\vemo-remover-00112233445566ff";
    MakeFolder(folder);
    MakeFolder(elsewhere);
    CFileLink link;
    // The entry is a folder link to elsewhere, standing where a real relaunch folder would be.
    ASSERT_TRUE(link.Make(entry, elsewhere, true));

    const ConfinedDeleteResult outcome = DeleteEmptyFolderDirectlyIn(entry, GetRealLocation(folder));

    // Where the system opens the link as itself it is no folder; elsewhere it leads out.
    EXPECT_NE(EConfinedDelete::Deleted, outcome.result);
    // Both the link and the folder it leads to must survive.
    EXPECT_TRUE(Exists(elsewhere));
    EXPECT_TRUE(Exists(entry));
}

}  // namespace
