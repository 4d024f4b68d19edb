/*
 * Exercises CWindowMultiThreadManager, which starts a thread for a body function and its argument
 * and records the thread's handle, body and argument under the id StartThread returns, 0 on
 * failure. A subclass reads the sizes of the three records to show when entries are added and
 * removed; bodies wait at an event, loop without end or return at once, and tests open their own
 * handles by id to watch threads end.
 */
#include "WindowMultiThreadManager.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

namespace {

// Exposes how many threads the manager still keeps.
class CCountingManager : public CWindowMultiThreadManager {
public:
    // Each size is read under the lock paired with that record.
    size_t HandleCount()
    {
        CAutoLock lock(&m_handleLock);
        return m_handles.size();
    }
    size_t FuncCount()
    {
        CAutoLock lock(&m_funcLock);
        return m_funcs.size();
    }
    size_t ArgCount()
    {
        CAutoLock lock(&m_argLock);
        return m_args.size();
    }
};

// go is a manual-reset event that releases every waiting body at once; seen shows which argument
// the body was handed.
struct Gate {
    HANDLE go;
    std::atomic<void*> seen{ nullptr };
};

void WaitAtGate(void* arg)
{
    Gate* gate = static_cast<Gate*>(arg);
    gate->seen = arg;
    // Ten seconds at most, so a test that never signals still ends.
    WaitForSingleObject(gate->go, 10000);
}

std::atomic<long> g_loops(0);

// Never returns, so only forced termination ends it; g_loops shows the thread has run.
void LoopForEver(void*)
{
    for (;;)
        ++g_loops;
}

TEST(WindowMultiThreadManager, BodyThatReturnsLeavesNoEntryBehind)
{
    CCountingManager manager;
    Gate gate;
    gate.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, gate.go);
    const unsigned int id = manager.StartThread(&WaitAtGate, &gate);
    ASSERT_NE(0u, id);
    // A handle of the test's own lets it wait for the thread to end whatever the manager does with
    // its handle.
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(&WaitAtGate, manager.GetThreadFunc(id));
    EXPECT_EQ(&gate, manager.GetThreadArg(id));
    EXPECT_EQ(1u, manager.HandleCount());

    SetEvent(gate.go);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    CloseHandle(gate.go);
    EXPECT_EQ(&gate, gate.seen.load());
    // Once the thread has ended, none of the three records may still hold its id.
    EXPECT_EQ(0u, manager.HandleCount());
    EXPECT_EQ(0u, manager.FuncCount());
    EXPECT_EQ(0u, manager.ArgCount());
    EXPECT_EQ(nullptr, manager.GetThreadFunc(id));
    EXPECT_EQ(0u, manager.FuncCount()) << "a lookup adds nothing";
    manager.TerminateAllThreads();
}

TEST(WindowMultiThreadManager, NullBodyRunsNothingAndUnregisters)
{
    CCountingManager manager;
    // The argument is any non-null pointer; with no thread handle at hand, the test polls for up
    // to 10 s until the argument record empties.
    ASSERT_NE(0u, manager.StartThread(nullptr, &manager));
    for (int waitedMs = 0; manager.ArgCount() != 0 && waitedMs < 10000; waitedMs += 5)
        Sleep(5);
    EXPECT_EQ(0u, manager.ArgCount());
    EXPECT_EQ(0u, manager.HandleCount());
}

TEST(WindowMultiThreadManager, TerminateAllThreadsStopsALoopingBodyBeforeItReturns)
{
    CCountingManager manager;
    g_loops = 0;
    const unsigned int id = manager.StartThread(&LoopForEver, nullptr);
    ASSERT_NE(0u, id);
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    ASSERT_NE(nullptr, thread);
    // Waits until the body has looped at least once, so termination hits a running thread.
    for (int waitedMs = 0; g_loops == 0 && waitedMs < 10000; waitedMs += 5)
        Sleep(5);
    ASSERT_NE(0, g_loops.load());

    manager.TerminateAllThreads();
    // A zero wait: TerminateAllThreads must not return before the thread has ended.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "ended by the time the call returns";
    CloseHandle(thread);
    const long loops = g_loops;
    // Had the count moved in 50 ms, the thread would still be running.
    Sleep(50);
    EXPECT_EQ(loops, g_loops.load());
    EXPECT_EQ(0u, manager.HandleCount());
    EXPECT_EQ(&LoopForEver, manager.GetThreadFunc(id)) << "bodies stay recorded until the manager goes";
}

TEST(WindowMultiThreadManager, WaitForAllThreadsSeesThemEndWithinItsBudget)
{
    CCountingManager manager;
    Gate gate{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_NE(0u, manager.StartThread(&WaitAtGate, &gate));
    ASSERT_NE(0u, manager.StartThread(&WaitAtGate, &gate));
    // Two threads share one gate; after 200 ms both are still blocked.
    EXPECT_FALSE(manager.WaitForAllThreads(200)) << "both still wait at the gate";

    SetEvent(gate.go);
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(manager.WaitForAllThreads(10000));
    // Returns as the threads end, well before the 10 s budget runs out.
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(0u, manager.HandleCount());
    EXPECT_TRUE(manager.WaitForAllThreads(0)) << "nothing registered: nothing to wait for";
    CloseHandle(gate.go);
}

TEST(WindowMultiThreadManager, WaitForAllThreadsGivesUpAfterItsBudgetWithoutEndingThem)
{
    CCountingManager manager;
    g_loops = 0;
    ASSERT_NE(0u, manager.StartThread(&LoopForEver, nullptr));
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(manager.WaitForAllThreads(300));
    const ULONGLONG waited = GetTickCount64() - start;
    // 250 rather than 300 allows for the coarse resolution of the tick count.
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 5000u);
    EXPECT_EQ(1u, manager.HandleCount());
    manager.TerminateAllThreads();
}

std::atomic<bool> g_bodyRan(false);

void NoteThatItRan(void*)
{
    g_bodyRan = true;
}

TEST(WindowMultiThreadManager, ThreadThatCannotBeStartedIsNotRegistered)
{
    // Without address space for a stack no thread can be created.
    std::vector<void*> reserved;
    // Reserves blocks from 64 MiB halving to 64 KiB, eleven sizes, each while any remains, so
    // small gaps are taken after large ones.
    for (SIZE_T chunk = 64u << 20; chunk >= 64u << 10; chunk /= 2) {
        while (void* block = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS))
            reserved.push_back(block);
    }
    CCountingManager manager;
    g_bodyRan = false;
    const unsigned int id = manager.StartThread(&NoteThatItRan, nullptr);
    // Released before any assertion so the failure report can allocate; the check after it shows
    // that space really was reserved.
    for (void* block : reserved)
        VirtualFree(block, 0, MEM_RELEASE);
    ASSERT_FALSE(reserved.empty());

    EXPECT_EQ(0u, id);
    EXPECT_EQ(0u, manager.HandleCount());
    EXPECT_EQ(0u, manager.FuncCount());
    EXPECT_EQ(0u, manager.ArgCount());
    // Gives a body that had started time to set the flag.
    Sleep(50);
    EXPECT_FALSE(g_bodyRan);
    manager.TerminateAllThreads();
}

} // namespace
