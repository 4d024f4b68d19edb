// Hands calls from any thread to the update window's UI thread.
#pragma once

#include "AutoLock.h"

#include <windows.h>

#include <deque>

// The window messages that make the window drain its call queue. Every post sends all four, in
// this order; each of them means the same.
constexpr UINT WM_DISPATCH_FIRST = WM_USER + 1001;  // 2025
constexpr UINT WM_DISPATCH_SECOND = WM_USER + 1002; // 2026
constexpr UINT WM_DISPATCH_THIRD = WM_USER + 1003;  // 2027
constexpr UINT WM_DISPATCH_FOURTH = WM_USER + 1004; // 2028

// True for the four messages above; the window answers them with DispatchAll and result 0.
inline bool IsDispatchMessage(UINT message)
{
    return message >= WM_DISPATCH_FIRST && message <= WM_DISPATCH_FOURTH;
}

// One queued call: a member function of the window class T with its two arguments. An argument may
// carry a pointer, so both are as wide as one (a 32-bit int in the 32-bit programs); the queue never
// looks at or frees what it points to.
template <class T>
struct DispatchMsg {
    void (T::*pfn)(INT_PTR, INT_PTR) = nullptr;
    INT_PTR nParam1 = 0;
    INT_PTR nParam2 = 0;
};

// A base class of the window class T (at any place in its list of bases). Calls are queued from any
// thread and run on the UI thread, one at a time, oldest first, each exactly once, never under the
// queue's lock: a call may queue further calls, and may run a message loop in which later calls run.
template <class T>
class CMsgDispatch {
public:
    CMsgDispatch() = default;
    CMsgDispatch(const CMsgDispatch&) = delete;
    CMsgDispatch& operator=(const CMsgDispatch&) = delete;

    // Drops every call still queued without running it. It waits a bounded time for the queue's lock:
    // a worker thread ended by force may have died holding it, and nothing else can hold it then.
    virtual ~CMsgDispatch()
    {
        // Measured by the clock: Sleep(1) lasts a whole timer tick (about 16 ms) on most systems.
        const ULONGLONG deadline = GetTickCount64() + kDestroyLockWaitMs;
        bool locked = m_queueLock.TryLock();
        while (!locked && GetTickCount64() < deadline) {
            Sleep(1);
            locked = m_queueLock.TryLock();
        }
        m_queue.clear();
        if (locked)
            m_queueLock.Unlock();
    }

    // Queues the call, then posts the four drain messages to hwnd. Any thread. A call whose messages
    // cannot be posted stays queued and runs with the next drain.
    void PostCall(HWND hwnd, void (T::*pfn)(INT_PTR, INT_PTR), INT_PTR nParam1, INT_PTR nParam2)
    {
        Enqueue(pfn, nParam1, nParam2);
        PostMessageW(hwnd, WM_DISPATCH_FIRST, 0, 0);
        PostMessageW(hwnd, WM_DISPATCH_SECOND, 0, 0);
        PostMessageW(hwnd, WM_DISPATCH_THIRD, 0, 0);
        PostMessageW(hwnd, WM_DISPATCH_FOURTH, 0, 0);
    }

    // Runs queued calls until the queue is empty, calls queued meanwhile included. UI thread only.
    void DispatchAll()
    {
        DispatchMsg<T> msg;
        while (Dequeue(msg)) {
            if (msg.pfn)
                (static_cast<T*>(this)->*msg.pfn)(msg.nParam1, msg.nParam2);
        }
    }

    // Appends one call at the back of the queue.
    void Enqueue(void (T::*pfn)(INT_PTR, INT_PTR), INT_PTR nParam1, INT_PTR nParam2)
    {
        DispatchMsg<T> msg;
        msg.pfn = pfn;
        msg.nParam1 = nParam1;
        msg.nParam2 = nParam2;
        CAutoLock lock(&m_queueLock);
        m_queue.push_back(msg);
    }

    // Takes the oldest call into msg; false, with msg unchanged, when the queue is empty.
    bool Dequeue(DispatchMsg<T>& msg)
    {
        CAutoLock lock(&m_queueLock);
        if (m_queue.empty())
            return false;
        msg = m_queue.front();
        m_queue.pop_front();
        return true;
    }

protected:
    static const int kDestroyLockWaitMs = 1000;

    CCriticalSectionLock m_queueLock;
    std::deque<DispatchMsg<T>> m_queue;
};
