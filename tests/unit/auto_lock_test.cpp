/*
 * Checks CAutoLock over CCriticalSectionLock in two ways. The owning thread can take the lock a
 * second time, and another thread gets it only after both guards end. A guard given a null lock
 * neither takes nor releases anything.
 */
#include "AutoLock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <thread>

namespace {

TEST(AutoLock, OwnerEntersAgainAndTheLockIsFreeOnlyAfterTheOuterScope)
{
    CCriticalSectionLock lock;
    HANDLE acquired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, acquired);

    // The guards sit in std::optional so that each can be ended at a chosen moment with reset():
    // inner first, then outer.
    std::optional<CAutoLock> outer(&lock);
    std::optional<CAutoLock> inner(&lock);
    std::thread other([&] {
        CAutoLock held(&lock);
        SetEvent(acquired);
    });
    // No event within 100 ms means the other thread is still blocked in its own CAutoLock.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(acquired, 100));
    inner.reset();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(acquired, 100)) << "outer scope still holds it";
    outer.reset();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(acquired, 10000));
    other.join();
    CloseHandle(acquired);
}

TEST(AutoLock, NullLockIsNeitherTakenNorLeft)
{
    {
        CAutoLock nothing(nullptr);
    }
    CCriticalSectionLock lock;
    {
        CAutoLock held(&lock);
        CAutoLock nothing(nullptr);
    }
    bool freeForOthers = false;
    std::thread other([&] {
        // TryLock from another thread succeeds only if the null guard did not release the lock
        // that held had already freed.
        freeForOthers = lock.TryLock();
        if (freeForOthers)
            lock.Unlock();
    });
    other.join();
    EXPECT_TRUE(freeForOthers);
}

} // namespace
