/*
 * Tests a one-way change of state shared by a stop request and a replacement that races against
 * it. WaitWhileRunning sleeps for its full time unless a stop ends it, and it returns false once
 * stopped. StopRunning, StopUnlessReplacing and BeginReplacement each report whether they came
 * before the others. g_bKeepRunning tells whether a fallback may still run after a replacement has
 * begun.
 */
#include "KeepRunning.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(KeepRunning, WaitLastsItsTimeWhileTheUpdateGoesOn)
{
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(WaitWhileRunning(300));
    // The 250 ms floor leaves 50 ms of slack for the coarse tick counter.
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
    // The stop arrives after about 200 ms, so a wait that ends well under the 5000 ms bound shows
    // the stop cut the 20 s wait short.
    EXPECT_FALSE(WaitWhileRunning(20000));
    EXPECT_LT(GetTickCount64() - start, 5000u);
    stopper.join();
    EXPECT_FALSE(g_bKeepRunning);
    // The stop lasts: a later wait returns false too.
    EXPECT_FALSE(WaitWhileRunning(20000));
}

// Each test runs in a process of its own: the state moves only once.
TEST(KeepRunning, AStopBeforeTheReplacementKeepsTheWorkerFromBeginningIt)
{
    EXPECT_TRUE(StopRunning());
    EXPECT_FALSE(BeginReplacement());
    EXPECT_TRUE(StopRunning()) << "still nothing replaced";
}

TEST(KeepRunning, TheWatchdogsStopComesTooLateOnceTheReplacementHasBegun)
{
    EXPECT_TRUE(BeginReplacement());
    // Losing to the begun replacement leaves g_bKeepRunning set, unlike StopRunning below.
    EXPECT_FALSE(StopUnlessReplacing());
    EXPECT_TRUE(g_bKeepRunning) << "a failed copy may still fall back";
    EXPECT_FALSE(StopRunning()) << "the replacement still counts as begun";
}

TEST(KeepRunning, AClosingWindowLetsABegunReplacementRunButStopsTheFallBack)
{
    EXPECT_TRUE(BeginReplacement());
    EXPECT_FALSE(StopRunning());
    EXPECT_FALSE(g_bKeepRunning);
    EXPECT_FALSE(StopRunning()) << "the replacement still counts as begun";
}

TEST(KeepRunning, TheWatchdogsStopBeforeTheReplacementHolds)
{
    EXPECT_TRUE(StopUnlessReplacing());
    EXPECT_FALSE(g_bKeepRunning);
    EXPECT_FALSE(BeginReplacement());
    EXPECT_TRUE(StopRunning());
}

}  // namespace
