#include "SingleInstanceGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string UniqueName(const char* stem)
{
    static int counter = 0;
    return std::string("Global\\") + stem + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
}

TEST(SingleInstanceGuard, SecondGuardSeesTheFirstUntilEveryHandleIsClosed)
{
    const std::string name = UniqueName("vemo_guard_test_");
    auto first = std::make_unique<CSingleInstanceGuard>(name);
    EXPECT_FALSE(first->IsAlreadyRunning());
    auto second = std::make_unique<CSingleInstanceGuard>(name);
    EXPECT_TRUE(second->IsAlreadyRunning());

    first.reset();
    EXPECT_TRUE(CSingleInstanceGuard(name).IsAlreadyRunning()) << "the second instance still holds it";
    second.reset();
    EXPECT_FALSE(CSingleInstanceGuard(name).IsAlreadyRunning());
}

TEST(SingleInstanceGuard, GuardsNeverTakeTheSemaphoreCount)
{
    const std::string name = UniqueName("vemo_guard_count_");
    CSingleInstanceGuard first(name);
    CSingleInstanceGuard second(name);
    HANDLE opened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0)) << "count still 1";
    ReleaseSemaphore(opened, 1, nullptr);
    CloseHandle(opened);
}

TEST(SingleInstanceGuard, NameTakenByAnotherKindOfObjectCountsAsNoInstance)
{
    const std::string name = UniqueName("vemo_guard_event_");
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(nullptr, event);
    EXPECT_FALSE(CSingleInstanceGuard(name).IsAlreadyRunning());
    CloseHandle(event);
}

TEST(SingleInstanceGuard, SemaphoreThatMayNotBeOpenedCountsAsARunningInstance)
{
    // An empty DACL: nobody may open the semaphore, as with one made by another account.
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ACL emptyAcl;
    ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE));
    SECURITY_ATTRIBUTES attributes = { sizeof attributes, &descriptor, FALSE };
    const std::string name = UniqueName("vemo_guard_denied_");
    HANDLE foreign = CreateSemaphoreA(&attributes, 1, 1, name.c_str());
    ASSERT_NE(nullptr, foreign);
    HANDLE probe = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    const DWORD probeError = GetLastError();
    if (probe) {
        CloseHandle(probe);
        CloseHandle(foreign);
        GTEST_SKIP() << "this system lets the owner open an object whose DACL is empty";
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), probeError);
    EXPECT_TRUE(CSingleInstanceGuard(name).IsAlreadyRunning());
    CloseHandle(foreign);
}

} // namespace
