/*
 * Tests that CSingleInstanceGuard reports another running instance exactly while some handle to
 * the named semaphore is open, and that guards never take the semaphore's count. A table of rows
 * then places a semaphore, a semaphore nobody may open, an event, or nothing under the name before
 * the guard is made. For each row it checks the error a plain CreateSemaphoreA of that name gets,
 * and whether the guard calls that a running instance.
 */
#include "SingleInstanceGuard.h"

#include "CaseName.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds a name in the Global namespace from the stem, this process's id and a counter raised on
// every call, so that each test and each run of the program uses a name nothing else holds. For
// example, stem "vemo_guard_test_" in process 4242 on the first call gives
// "Global\\vemo_guard_test_4242_1".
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

    // The semaphore outlives the first guard because the second still has a handle to it, so a
    // fresh guard made now still counts as the second instance.
    first.reset();
    EXPECT_TRUE(CSingleInstanceGuard(name).IsAlreadyRunning()) << "the second instance still holds it";
    second.reset();
    // With every handle closed the named semaphore is gone, so a new guard finds nothing under the
    // name.
    EXPECT_FALSE(CSingleInstanceGuard(name).IsAlreadyRunning());
}

TEST(SingleInstanceGuard, GuardsNeverTakeTheSemaphoreCount)
{
    const std::string name = UniqueName("vemo_guard_count_");
    CSingleInstanceGuard first(name);
    CSingleInstanceGuard second(name);
    // A handle of its own, opened by name, to look at the count without going through either
    // guard.
    HANDLE opened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(nullptr, opened);
    // A zero-timeout wait succeeds only while the count is above zero, so success shows that
    // neither guard took the count of 1.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 0)) << "count still 1";
    // Gives back the count the wait just took.
    ReleaseSemaphore(opened, 1, nullptr);
    CloseHandle(opened);
}

// What holds the name before the guard is made, and what the guard is told about it.
enum class EHolder { Nothing, Semaphore, DenyAllSemaphore, Event };

// One row of the outcome table: the row's printed name, what holds the name beforehand, and the
// two results expected.
struct GuardCase {
    const char* name;
    EHolder holder;
    DWORD error;    // what CreateSemaphoreA of the name reports then
    bool running;   // IsAlreadyRunning
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

// The object that holds the name for the row, or nothing.
HANDLE MakeHolder(EHolder holder, const std::string& name)
{
    // Returns an open handle, which the caller owns, to the object the row asks for, or null for
    // Nothing.
    switch (holder) {
    case EHolder::Nothing:
        return nullptr;
    case EHolder::Semaphore:
        return CreateSemaphoreA(nullptr, 1, 1, name.c_str());
    case EHolder::DenyAllSemaphore: {
        // An empty DACL: nobody may open the semaphore, as with one a program made with a
        // descriptor of its own.
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        ACL emptyAcl;
        // The ACL holds only its header and no entries; a present but empty DACL denies every
        // access.
        InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE);
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        return CreateSemaphoreA(&attributes, 1, 1, name.c_str());
    }
    case EHolder::Event:
        // A named event takes the name, so a semaphore of the same name cannot be created or
        // opened; the table expects ERROR_INVALID_HANDLE.
        return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    }
    return nullptr;
}

class SingleInstanceGuardOutcome : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SingleInstanceGuardOutcome, OnlyAnExistingSemaphoreThatOpensCountsAsARunningInstance)
{
    const GuardCase& c = GetParam();
    const std::string name = UniqueName("vemo_guard_outcome_");
    // Kept open until the end of the test, so the name stays held while the guard is made.
    CScopedHandle holder(MakeHolder(c.holder, name));
    // A holder must have been created exactly when the row asks for one; the last error is printed
    // if that fails.
    ASSERT_EQ(c.holder != EHolder::Nothing, static_cast<bool>(holder)) << GetLastError();
    {
        // Cleared so that the Nothing row's expected 0 cannot come from an earlier call.
        SetLastError(0);
        // The probe is closed at the end of this block, before the guard is made. In the Nothing
        // row its semaphore is then gone again, and in every row it cannot be counted as a running
        // instance.
        CScopedHandle probe(CreateSemaphoreA(nullptr, 1, 1, name.c_str()));
        ASSERT_EQ(c.error, GetLastError()) << "the error a start is given for the name";
    }
    EXPECT_EQ(c.running, CSingleInstanceGuard(name).IsAlreadyRunning());
}

const GuardCase kGuardCases[] = {
    {"NameNobodyHolds", EHolder::Nothing, 0, false},
    {"SemaphoreAnotherInstanceHolds", EHolder::Semaphore, ERROR_ALREADY_EXISTS, true},
    {"SemaphoreThatMayNotBeOpened", EHolder::DenyAllSemaphore, ERROR_ACCESS_DENIED, false},
    {"NameOfAnEvent", EHolder::Event, ERROR_INVALID_HANDLE, false},
};

INSTANTIATE_TEST_SUITE_P(Holders, SingleInstanceGuardOutcome, ::testing::ValuesIn(kGuardCases), RowName{});

} // namespace
