// These tests start processes under the client's real names: CTest runs them under a resource lock
// so that no other test's stand-ins of those names are stopped by them.
#include "ClientStopList.h"

#include "CaseName.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ClientStopListTest : public ::testing::Test {
protected:
    CStandInProcess& StartStandIn(const std::wstring& folder, const std::wstring& exeName)
    {
        // Held through unique_ptr so that the references handed out stay valid when the vector
        // grows.
        standIns_.push_back(std::make_unique<CStandInProcess>());
        EXPECT_TRUE(standIns_.back()->Start(folder, exeName)) << exeName;
        return *standIns_.back();
    }

    CTempFolder folder_;
    CTempFolder otherFolder_;
    std::vector<std::unique_ptr<CStandInProcess>> standIns_;  // declared last: ended before the folders go
};

TEST(ClientStopList, NamesTheClientsProcessesAndTheUninstallerInOrder)
{
    // The whole vectors are compared, so order and letter case, as in "Ping.exe", both count.
    const std::vector<std::wstring> expected = {
        L"vemo.exe",    L"lsp.exe",        L"Ping.exe",      L"local.exe",      L"tarnel-local.exe",
        L"openvpn.exe", L"devconia64.exe", L"devconx86.exe", L"tapinstall.exe", L"remover.exe",
    };
    EXPECT_EQ(expected, ClientStopList());
}

TEST_F(ClientStopListTest, StopsEveryListedProcessAndOnlyThose)
{
    std::vector<CStandInProcess*> listed;
    for (const std::wstring& name : ClientStopList())
        listed.push_back(&StartStandIn(folder_.Path(), name));
    listed.push_back(&StartStandIn(folder_.Path(), L"vemo.exe"));
    // Each survivor differs from a listed one in some way. ping.exe and VEMO.EXE differ by folder
    // and letter case, vemo.exe.exe only begins with a listed name, and update.exe is not listed.
    const CStandInProcess* const survivors[] = {
        &StartStandIn(otherFolder_.Path(), L"ping.exe"),  // listed as "Ping.exe": found, but not terminated
        &StartStandIn(otherFolder_.Path(), L"VEMO.EXE"),
        &StartStandIn(folder_.Path(), L"vemo.exe.exe"),
        &StartStandIn(folder_.Path(), L"update.exe"),
    };
    // HasFailure covers the EXPECTs inside StartStandIn; checking processes that never started
    // would prove nothing.
    ASSERT_FALSE(HasFailure());

    // folder_ takes the place of the client folder and otherFolder_ that of the second folder,
    // which the place cases use for TEMP.
    StopListedProcesses(ClientStopList(), folder_.Path(), otherFolder_.Path());

    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i]->HasEnded(0)) << "stand-in " << i;
    for (const CStandInProcess* survivor : survivors)
        EXPECT_FALSE(survivor->HasEnded(0)) << survivor->LockFile().c_str();
}

TEST_F(ClientStopListTest, TheUpdatersStopListStopsTheProcessesOfTheClientFolderAboveIt)
{
    // The updater folder lies inside the client folder. StopClientProcesses, given the updater's
    // folder, is expected to end processes in Client and below it, but not in folder_ itself.
    const std::wstring client = folder_.Child(L"Client");
    const std::wstring updater = client + L"\\Updater";
    ASSERT_TRUE(CreateDirectoryW(client.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(updater.c_str(), nullptr));
    CStandInProcess& inClient = StartStandIn(client, L"vemo.exe");
    CStandInProcess& inUpdater = StartStandIn(updater, L"vemo.exe");
    CStandInProcess& elsewhere = StartStandIn(folder_.Path(), L"vemo.exe");
    ASSERT_FALSE(HasFailure());

    StopClientProcesses(updater);

    EXPECT_TRUE(inClient.HasEnded(0));
    EXPECT_TRUE(inUpdater.HasEnded(0));
    EXPECT_FALSE(elsewhere.HasEnded(0));
}

TEST_F(ClientStopListTest, NameFoundOnlyInAnotherLetterCaseStopsNothing)
{
    // UniqueExeName keeps the name apart from other tests; the running name and the listed one
    // differ only in letter case.
    CStandInProcess& standIn = StartStandIn(folder_.Path(), UniqueExeName(L"StopCase"));
    ASSERT_FALSE(HasFailure());

    StopListedProcesses({UniqueExeName(L"stopcase")}, folder_.Path(), otherFolder_.Path());

    // Waiting 300 ms gives a wrong stop time to show before the process is found still running.
    EXPECT_FALSE(standIn.HasEnded(300));
}

TEST_F(ClientStopListTest, StopsAProcessWhoseModulesCannotBeRead)
{
    // Only a 32-bit test process sees a 64-bit one whose modules it cannot list, so the 64-bit
    // build skips.
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "belongs to the 32-bit build: a 64-bit process seen from a 32-bit one";
    const std::wstring name = UniqueExeName(L"stopwide");
    CStandInProcess wide;
    if (!wide.Start64(folder_.Path(), name))
        GTEST_SKIP() << "no 64-bit command interpreter on this system";

    StopListedProcesses({name}, folder_.Path(), otherFolder_.Path());

    EXPECT_TRUE(wide.HasEnded(0));
}

// Where a stand-in of a listed name runs from, below the test's folder ("Client" is the client's
// folder, "Temp" stands for TEMP), and whether the updater's stop list ends it.
struct StopPlaceCase {
    const char* name;
    const wchar_t* exeName;
    const wchar_t* folder;
    bool ended;
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const StopPlaceCase& c, std::ostream* os) { *os << c.name; }

class StopListPlace : public ::testing::TestWithParam<StopPlaceCase> {
protected:
    CTempFolder root_;
    CStandInProcess standIn_;  // declared last: ended before the folders go
    CStandInProcess inClient_;
};

// The folders of the rows, made for each.
const wchar_t* const kStopPlaceFolders[] = {
    L"Client", L"Client\\bin", L"Client2", L"OtherVPN", L"Temp", L"Temp\\vemo-remover-0123456789abcdef",
    L"Temp\\other", L"Temp\\other\\vemo-remover-0123456789abcdef",
};

TEST_P(StopListPlace, EndsAListedNameOnlyInTheClientFolderAndTheUninstallerAlsoAsARelaunchCopy)
{
    const StopPlaceCase& c = GetParam();
    // Every row gets the same set of folders, so the row's folder exists and the look-alike
    // siblings exist beside it.
    for (const wchar_t* folder : kStopPlaceFolders)
        ASSERT_TRUE(CreateDirectoryW(root_.Child(folder).c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(standIn_.Start(root_.Child(c.folder), c.exeName));
    // The same name in the client's folder: ended whatever the row's process does.
    ASSERT_TRUE(inClient_.Start(root_.Child(L"Client"), c.exeName));

    StopListedProcesses({c.exeName}, root_.Child(L"Client"), root_.Child(L"Temp"));

    EXPECT_EQ(c.ended, standIn_.HasEnded(0));
    EXPECT_TRUE(inClient_.HasEnded(0));
}

// openvpn.exe ends only in Client or below it, and Client2 shows that a shared name prefix is not
// enough. remover.exe ends there too and in the relaunch folder directly in Temp, but not in Temp
// itself, in Temp\other, or in a relaunch-named folder below Temp\other.
const StopPlaceCase kStopPlaceCases[] = {
    {"ClientProgramInTheClientFolder", L"openvpn.exe", L"Client", true},
    {"ClientProgramBelowTheClientFolder", L"openvpn.exe", L"Client\\bin", true},
    {"SameNameOutsideTheClientFolder", L"openvpn.exe", L"OtherVPN", false},
    {"SameNameInASiblingWhoseNameBeginsWithTheClientFolders", L"openvpn.exe", L"Client2", false},
    {"SameNameInARelaunchFolder", L"openvpn.exe", L"Temp\\vemo-remover-0123456789abcdef", false},
    {"UninstallerInTheClientFolder", L"remover.exe", L"Client", true},
    {"UninstallerRelaunchCopyBelowTemp", L"remover.exe", L"Temp\\vemo-remover-0123456789abcdef", true},
    {"UninstallerDirectlyInTemp", L"remover.exe", L"Temp", false},
    {"UninstallerElsewhereInTemp", L"remover.exe", L"Temp\\other", false},
    {"UninstallerInARelaunchFolderDeeperInTemp", L"remover.exe", L"Temp\\other\\vemo-remover-0123456789abcdef", false},
    {"UninstallerOutsideTheClientFolder", L"remover.exe", L"OtherVPN", false},
};

INSTANTIATE_TEST_SUITE_P(Places, StopListPlace, ::testing::ValuesIn(kStopPlaceCases), RowName{});

} // namespace
