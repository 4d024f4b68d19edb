// These tests start processes under the client's real names: CTest runs them under a resource lock
// so that no other test's stand-ins of those names are stopped by them.
#include "ClientStopList.h"

#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ClientStopListTest : public ::testing::Test {
protected:
    CStandInProcess& StartStandIn(const std::wstring& folder, const std::wstring& exeName)
    {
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
    const CStandInProcess* const survivors[] = {
        &StartStandIn(otherFolder_.Path(), L"ping.exe"),  // listed as "Ping.exe": found, but not terminated
        &StartStandIn(otherFolder_.Path(), L"VEMO.EXE"),
        &StartStandIn(folder_.Path(), L"vemo.exe.exe"),
        &StartStandIn(folder_.Path(), L"update.exe"),
    };
    ASSERT_FALSE(HasFailure());

    StopClientProcesses();

    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i]->HasEnded(0)) << "stand-in " << i;
    for (const CStandInProcess* survivor : survivors)
        EXPECT_FALSE(survivor->HasEnded(0)) << survivor->LockFile().c_str();
}

TEST_F(ClientStopListTest, NameFoundOnlyInAnotherLetterCaseStopsNothing)
{
    CStandInProcess& standIn = StartStandIn(folder_.Path(), UniqueExeName(L"StopCase"));
    ASSERT_FALSE(HasFailure());

    StopListedProcesses({UniqueExeName(L"stopcase")});

    EXPECT_FALSE(standIn.HasEnded(300));
}

TEST_F(ClientStopListTest, StopsAProcessWhoseModulesCannotBeRead)
{
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "belongs to the 32-bit build: a 64-bit process seen from a 32-bit one";
    const std::wstring name = UniqueExeName(L"stopwide");
    CStandInProcess wide;
    if (!wide.Start64(folder_.Path(), name))
        GTEST_SKIP() << "no 64-bit command interpreter on this system";

    StopListedProcesses({name});

    EXPECT_TRUE(wide.HasEnded(0));
}

} // namespace
