#include "OtherInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::string SemaphoreName()
{
    return "Local\\vemo_other_instance_test_" + std::to_string(GetCurrentProcessId());
}

// A start that waits for the holder; once it may run it keeps the semaphore for holdMs, as a running
// update would. Records when it was let run.
void WaitingStart(const std::string& name, DWORD holdMs, std::atomic<int>& ran, std::atomic<ULONGLONG>& ranAt)
{
    std::unique_ptr<CSingleInstanceGuard> guard(new CSingleInstanceGuard(name));
    ASSERT_TRUE(guard->IsAlreadyRunning());
    if (MayRunBesideOtherInstance(name, L"vemo_no_such_window_class", L"-", 6000, 50, guard) ==
        EBesideOtherInstance::Run) {
        ranAt = GetTickCount64();
        ++ran;
        ASSERT_TRUE(guard);
        Sleep(holdMs);
    }
}

TEST(OtherInstance, OfTwoWaitingStartsExactlyOneRunsRightAfterTheHolderEnds)
{
    const std::string name = SemaphoreName();
    std::unique_ptr<CSingleInstanceGuard> holder(new CSingleInstanceGuard(name));
    ASSERT_FALSE(holder->IsAlreadyRunning());
    std::atomic<int> ran(0);
    std::atomic<ULONGLONG> ranAt(0);
    // Each holds for longer than the other waits: the one that runs keeps the other out to its end.
    std::thread first(WaitingStart, name, 7000, std::ref(ran), std::ref(ranAt));
    std::thread second(WaitingStart, name, 7000, std::ref(ran), std::ref(ranAt));
    Sleep(500);
    const ULONGLONG released = GetTickCount64();
    holder.reset();
    first.join();
    second.join();
    EXPECT_EQ(1, ran.load());
    // Right after, not once the other has given up waiting (5.5 s later).
    EXPECT_LT(ranAt.load() - released, 3000u);
}

TEST(OtherInstance, AStartGivesUpWhileTheHolderRuns)
{
    const std::string name = SemaphoreName();
    CSingleInstanceGuard holder(name);
    std::unique_ptr<CSingleInstanceGuard> guard(new CSingleInstanceGuard(name));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(EBesideOtherInstance::GaveUp,
              MayRunBesideOtherInstance(name, L"vemo_no_such_window_class", L"-", 600, 50, guard));
    EXPECT_GE(GetTickCount64() - start, 550u);
    EXPECT_FALSE(guard);
}

TEST(OtherInstance, TheOtherInstancesWindowIsBroughtForwardAndThisStartEnds)
{
    const std::string name = SemaphoreName();
    CSingleInstanceGuard holder(name);
    const wchar_t kClass[] = L"vemo_other_instance_test_window";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    ASSERT_NE(0, RegisterClassW(&windowClass));
    const std::wstring title = L"vemo other instance " + std::to_wstring(GetCurrentProcessId());
    const HWND window = CreateWindowW(kClass, title.c_str(), WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                      windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    std::unique_ptr<CSingleInstanceGuard> guard(new CSingleInstanceGuard(name));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(EBesideOtherInstance::BroughtForward,
              MayRunBesideOtherInstance(name, kClass, title.c_str(), 6000, 50, guard));
    EXPECT_LT(GetTickCount64() - start, 3000u) << "it waited for the window it had found";
    EXPECT_FALSE(guard);
    DestroyWindow(window);
}

}  // namespace
