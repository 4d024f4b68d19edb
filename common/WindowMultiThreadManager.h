// Starts a window's worker threads and ends those still running when the window goes away.
#pragma once

#include "AutoLock.h"

#include <windows.h>

#include <map>

// A thread body: gets the argument given to StartThread.
typedef void (*ThreadFunc)(void* arg);

// Keeps each running thread's handle, body and argument by thread id. A thread whose body returns
// removes itself; TerminateAllThreads ends the others. The manager must outlive its threads, and a
// caller whose threads may still run calls TerminateAllThreads before destroying it.
class CWindowMultiThreadManager {
public:
    CWindowMultiThreadManager();
    virtual ~CWindowMultiThreadManager();
    CWindowMultiThreadManager(const CWindowMultiThreadManager&) = delete;
    CWindowMultiThreadManager& operator=(const CWindowMultiThreadManager&) = delete;

    // Starts a thread that runs fn(arg) (nothing when fn is NULL) and returns its id; 0, with nothing
    // registered and no body run, when the thread cannot be started.
    unsigned int StartThread(ThreadFunc fn, void* arg);

    // The body / argument registered for threadId; NULL when it is not registered. Adds nothing.
    ThreadFunc GetThreadFunc(const unsigned int& threadId);
    void* GetThreadArg(const unsigned int& threadId);

    // Unregisters threadId and closes its handle; with terminate, ends the thread by force first and
    // waits a bounded time for it to end. An id that is not registered changes nothing.
    void RemoveThread(const unsigned int& threadId, bool terminate);

    // Waits until every thread registered now has ended, at most budgetMs in all; true when they
    // all ended (or none was registered). Threads are not told anything: the caller has asked them
    // to stop in its own way before.
    bool WaitForAllThreads(DWORD budgetMs);

    // Ends every registered thread by force, waiting a bounded time for each to end, closes their
    // handles and empties the handle registry. The bodies and arguments stay recorded until the
    // manager is destroyed. A thread ended so releases nothing it held.
    void TerminateAllThreads();

protected:
    static unsigned int __stdcall ThreadProc(void* manager);

    static const DWORD kTerminateWaitMs = 2000;

    // Lock order wherever they nest: handles, then bodies, then arguments.
    CCriticalSectionLock m_handleLock;
    std::map<unsigned int, HANDLE> m_handles;
    CCriticalSectionLock m_funcLock;
    std::map<unsigned int, ThreadFunc> m_funcs;
    CCriticalSectionLock m_argLock;
    std::map<unsigned int, void*> m_args;
};
