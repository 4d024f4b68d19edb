#include "KeepRunning.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KeepRunning, WaitLastsItsTimeWhileTheUpdateGoesOn)
{
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(WaitWhileRunning(300));
    EXPECT_GE(GetTickCount64() - start, 250u);
    EXPECT_TRUE(g_bKeepRunning);
}

TEST(KeepRunning, StopEndsAWaitAtOnceAndForGood)
{
    std::thread stopper([] {
        Sleep(200);
        StopRunning();
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitWhileRunning(20000));
    EXPECT_LT(GetTickCount64() - start, 5000u);
    stopper.join();
    EXPECT_FALSE(g_bKeepRunning);
    EXPECT_FALSE(WaitWhileRunning(20000));
}

}  // namespace
