/*
 * Tests the queue through which other threads hand member-function calls to a window's thread.
 * PostCall queues a call and, given a window, posts it a message; CTestWnd's window procedure then
 * runs every queued call through DispatchAll once IsDispatchMessage accepts that message. CTestWnd
 * records each call with its arguments, thread and object, and the fixture checks counts, order,
 * and that every call ran on the test thread against the right object. Calls run only while the
 * test thread pumps messages through PumpUntil or PumpPending. The last test deletes a bare
 * dispatcher whose lock a force-ended thread still holds, and checks that the deletion finishes in
 * time.
 */
#include "MsgDispatch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Bases in front of the dispatcher, so that it does not start at the window object's address.
class CFirstBase {
public:
    virtual ~CFirstBase() = default;
    int m_first = 1;
};

class CSecondBase {
public:
    virtual ~CSecondBase() = default;
    double m_second[3] = {};
};

// A window class that uses the queue the way the update window does.
class CTestWnd : public CFirstBase, public CSecondBase, public CMsgDispatch<CTestWnd> {
public:
    // One recorded call. Keeping self lets a test catch a call made through a this pointer that
    // was not adjusted from the offset base back to the whole window.
    struct Call {
        INT_PTR nParam1;
        INT_PTR nParam2;
        DWORD threadId;
        const CTestWnd* self;
    };

    CTestWnd()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &CTestWnd::WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VemoDispatchTestWnd";
        RegisterClassW(&wc);
        // A message-only window (HWND_MESSAGE) has no surface. Passing this as the creation
        // parameter lets WM_NCCREATE store the object before any dispatch message can arrive.
        // Later fixtures find the class already registered, so RegisterClassW fails for them, but
        // creation still uses the class registered first.
        m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    }

    ~CTestWnd() override
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }

    void Record(INT_PTR nParam1, INT_PTR nParam2) { m_calls.push_back(Call{ nParam1, nParam2, GetCurrentThreadId(), this }); }

    // Records itself, runs a message loop until two more calls have run, records itself again.
    void RecordAroundNestedLoop(INT_PTR nParam1, INT_PTR nParam2)
    {
        Record(nParam1, nParam2);
        // The target is taken after the first record, so the loop waits for exactly two more
        // calls. For example, with size 1 it waits for size 3: the queued call 2 and the worker's
        // call 3.
        const size_t target = m_calls.size() + 2;
        // The worker posts call 3 only after this signal, so that call must arrive, and run,
        // inside the nested loop.
        SetEvent(m_nestedLoopRunning);
        PumpUntil([&] { return m_calls.size() >= target; });
        Record(nParam1, nParam2);
    }

    // Handles the thread's messages until done() holds or 10 s have passed; then handles what is left.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const DWORD start = GetTickCount();
        bool reached = done();
        // Unsigned subtraction keeps the elapsed time right even when the tick count wraps.
        while (!reached && GetTickCount() - start < 10000) {
            // This blocks for up to 50 ms or until input arrives, so the loop does not spin.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            PumpPending();
            reached = done();
        }
        // Messages that arrive after done() held, or after the timeout, are still handled before
        // returning.
        PumpPending();
        return reached;
    }

    static void PumpPending()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    HWND m_hwnd = nullptr;
    std::vector<Call> m_calls;
    HANDLE m_nestedLoopRunning = nullptr;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        // Messages that come before WM_NCCREATE find no stored object and go to DefWindowProcW.
        CTestWnd* wnd = reinterpret_cast<CTestWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (wnd && IsDispatchMessage(message)) {
            wnd->DispatchAll();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

class MsgDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, m_wnd.m_hwnd); }

    void ExpectEveryCallOnThisThreadAndWindow()
    {
        for (const CTestWnd::Call& call : m_wnd.m_calls) {
            EXPECT_EQ(GetCurrentThreadId(), call.threadId);
            EXPECT_EQ(&m_wnd, call.self);
        }
    }

    CTestWnd m_wnd;
};

TEST_F(MsgDispatchTest, DispatcherAsThirdBaseCallsTheWindowObject)
{
    CMsgDispatch<CTestWnd>* dispatcher = &m_wnd;
    // This makes sure the dispatcher really sits at an offset, so the test exercises the pointer
    // adjustment.
    ASSERT_NE(static_cast<void*>(dispatcher), static_cast<void*>(&m_wnd)) << "the base must sit at an offset";
    m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, 7, -8);
    EXPECT_TRUE(m_wnd.m_calls.empty()) << "runs only when its message is handled";
    ASSERT_TRUE(CTestWnd::PumpUntil([&] { return !m_wnd.m_calls.empty(); }));
    ASSERT_EQ(1u, m_wnd.m_calls.size());
    EXPECT_EQ(7, m_wnd.m_calls[0].nParam1);
    EXPECT_EQ(-8, m_wnd.m_calls[0].nParam2);
    ExpectEveryCallOnThisThreadAndWindow();
}

// The release notes travel as a heap pointer in an argument: every bit of it arrives, also where a
// pointer is wider than an int.
TEST_F(MsgDispatchTest, ArgumentCarriesAWholePointer)
{
    std::wstring* notes = new std::wstring(L"notes");
    // On 64-bit builds the value has its high half set, so any cut to 32 bits would change it.
    const INT_PTR high = static_cast<INT_PTR>(sizeof(INT_PTR) > 4 ? 0x7EDCBA9876543210 : 0x76543210);
    m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, reinterpret_cast<INT_PTR>(notes), high);
    ASSERT_TRUE(CTestWnd::PumpUntil([&] { return !m_wnd.m_calls.empty(); }));
    // The unique_ptr takes ownership of the string that arrived and frees it.
    std::unique_ptr<std::wstring> arrived(reinterpret_cast<std::wstring*>(m_wnd.m_calls[0].nParam1));
    EXPECT_EQ(notes, arrived.get());
    EXPECT_EQ(L"notes", *arrived);
    EXPECT_EQ(high, m_wnd.m_calls[0].nParam2);
}

TEST_F(MsgDispatchTest, CallsOfOneWorkerRunOnceEachInOrderOnTheUiThread)
{
    const int count = 200;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, i, 0);
    });
    const bool reached = CTestWnd::PumpUntil([&] { return m_wnd.m_calls.size() >= static_cast<size_t>(count); });
    worker.join();
    // This handles any message posted after the pump stopped, before the count is checked.
    CTestWnd::PumpPending();
    ASSERT_TRUE(reached);
    ASSERT_EQ(static_cast<size_t>(count), m_wnd.m_calls.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(i, m_wnd.m_calls[i].nParam1);
    ExpectEveryCallOnThisThreadAndWindow();
}

TEST_F(MsgDispatchTest, CallsOfSeveralWorkersAtOnceEachRunOnceInTheirWorkersOrder)
{
    const int workers = 4;
    const int perWorker = 250;
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // All workers wait here and start posting together, so their calls interleave in the
            // queue.
            while (!go)
                Sleep(0);
            for (int i = 0; i < perWorker; ++i)
                m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, w, i);
        });
    }
    go = true;
    const size_t total = static_cast<size_t>(workers * perWorker);
    const bool reached = CTestWnd::PumpUntil([&] { return m_wnd.m_calls.size() >= total; });
    for (std::thread& thread : threads)
        thread.join();
    CTestWnd::PumpPending();
    ASSERT_TRUE(reached);
    ASSERT_EQ(total, m_wnd.m_calls.size());
    std::vector<int> next(workers, 0);
    for (const CTestWnd::Call& call : m_wnd.m_calls) {
        ASSERT_TRUE(call.nParam1 >= 0 && call.nParam1 < workers);
        // Calls from different workers may interleave, but each worker's i must come in order 0,
        // 1, 2, and so on.
        EXPECT_EQ(next[call.nParam1]++, call.nParam2);
    }
    ExpectEveryCallOnThisThreadAndWindow();
}

TEST_F(MsgDispatchTest, CallThatRunsAMessageLoopLetsLaterCallsRunInsideItOnceEach)
{
    m_wnd.m_nestedLoopRunning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, m_wnd.m_nestedLoopRunning);
    m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::RecordAroundNestedLoop, 1, 0);
    m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, 2, 0);
    std::thread worker([&] {
        if (WaitForSingleObject(m_wnd.m_nestedLoopRunning, 10000) == WAIT_OBJECT_0)
            m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, 3, 0);
    });
    const bool reached = CTestWnd::PumpUntil([&] { return m_wnd.m_calls.size() >= 4; });
    worker.join();
    CTestWnd::PumpPending();
    CloseHandle(m_wnd.m_nestedLoopRunning);
    ASSERT_TRUE(reached);
    std::vector<int> order;
    for (const CTestWnd::Call& call : m_wnd.m_calls)
        order.push_back(call.nParam1);
    // Call 1 records, its nested loop runs the queued call 2 and the worker's call 3, then call 1
    // records again. Any call run twice would lengthen this list.
    EXPECT_EQ((std::vector<int>{ 1, 2, 3, 1 }), order);
    ExpectEveryCallOnThisThreadAndWindow();
}

TEST_F(MsgDispatchTest, CallWhoseMessagesWereNotPostedRunsWithTheNextDrain)
{
    // With no window no message is posted, so the call only sits in the queue.
    m_wnd.PostCall(nullptr, &CTestWnd::Record, 1, 0);
    CTestWnd::PumpPending();
    EXPECT_TRUE(m_wnd.m_calls.empty());
    // The message for this call drains both queued calls, in the order they were queued.
    m_wnd.PostCall(m_wnd.m_hwnd, &CTestWnd::Record, 2, 0);
    ASSERT_TRUE(CTestWnd::PumpUntil([&] { return m_wnd.m_calls.size() >= 2; }));
    ASSERT_EQ(2u, m_wnd.m_calls.size());
    EXPECT_EQ(1, m_wnd.m_calls[0].nParam1);
    EXPECT_EQ(2, m_wnd.m_calls[1].nParam1);
}

// A dispatcher without a window, whose lock a test can hand to another thread.
class CBareDispatch : public CMsgDispatch<CBareDispatch> {
public:
    // This exposes the dispatcher's own lock so another thread can hold it.
    CCriticalSectionLock& QueueLock() { return m_queueLock; }
};

struct LockHolder {
    CBareDispatch* dispatcher;
    HANDLE locked;
};

DWORD WINAPI HoldQueueLock(void* param)
{
    LockHolder* holder = static_cast<LockHolder*>(param);
    CAutoLock lock(&holder->dispatcher->QueueLock());
    SetEvent(holder->locked);
    // The lock stays held until the thread is terminated.
    Sleep(30000);
    return 0;
}

DWORD WINAPI DeleteDispatcher(void* dispatcher)
{
    delete static_cast<CBareDispatch*>(dispatcher);
    return 0;
}

TEST(MsgDispatchDestruction, DoesNotHangOnALockHeldByAThreadEndedByForce)
{
    LockHolder holder = { new CBareDispatch, CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    ASSERT_NE(nullptr, holder.locked);
    // The dispatcher is given a queued entry before its destruction.
    holder.dispatcher->Enqueue(nullptr, 1, 2);
    HANDLE holderThread = CreateThread(nullptr, 0, &HoldQueueLock, &holder, 0, nullptr);
    ASSERT_NE(nullptr, holderThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.locked, 10000));
    // Ending the thread by force skips CAutoLock's destructor, so the lock stays held.
    TerminateThread(holderThread, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holderThread, 10000));
    CloseHandle(holderThread);

    const ULONGLONG start = GetTickCount64();
    // Deleting on a separate thread turns a hang into a timeout instead of blocking the test run.
    HANDLE destroyer = CreateThread(nullptr, 0, &DeleteDispatcher, holder.dispatcher, 0, nullptr);
    ASSERT_NE(nullptr, destroyer);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(destroyer, 10000));
    // About a second, whatever the timer resolution of the system.
    EXPECT_LT(GetTickCount64() - start, 5000u);
    CloseHandle(destroyer);
    CloseHandle(holder.locked);
}

} // namespace
