/*
 * Runs worker threads whose bodies are looked up by thread id. StartThread creates each thread
 * suspended, records its handle, body and argument in three lock-guarded maps, and then resumes
 * it. ThreadProc, the shared entry point, fetches its body and argument by its own id, runs the
 * body while swallowing exceptions, and unregisters itself. WaitForAllThreads and
 * TerminateAllThreads act on every thread registered at the time.
 */
#include "WindowMultiThreadManager.h"

#include "ProcessHelper.h"
#include "UniqueHandle.h"

#include <process.h>

#include <vector>

CWindowMultiThreadManager::CWindowMultiThreadManager() = default;

CWindowMultiThreadManager::~CWindowMultiThreadManager() = default;

unsigned int CWindowMultiThreadManager::StartThread(ThreadFunc fn, void* arg)
{
    unsigned int id = 0;
    // Suspended until registered: the thread finds its body only through the maps.
    const uintptr_t started = _beginthreadex(nullptr, 0, &CWindowMultiThreadManager::ThreadProc, this,
                                             CREATE_SUSPENDED, &id);
    // _beginthreadex returns 0 when no thread was created; nothing has been registered yet, so
    // there is nothing to undo.
    if (started == 0)
        return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(started);
    {
        CAutoLock handles(&m_handleLock);
        // Locks are taken in the same order as in RemoveThread, so neither can hold one lock while
        // waiting for a lock the other holds.
        m_handles[id] = handle;
        CAutoLock funcs(&m_funcLock);
        m_funcs[id] = fn;
        CAutoLock args(&m_argLock);
        m_args[id] = arg;
    }
    // ResumeThread returns (DWORD)-1 on failure; the still-suspended thread is then ended and
    // unregistered, so its body never runs.
    if (ResumeThread(handle) == static_cast<DWORD>(-1)) {
        RemoveThread(id, true);
        return 0;
    }
    return id;
}

ThreadFunc CWindowMultiThreadManager::GetThreadFunc(const unsigned int& threadId)
{
    CAutoLock funcs(&m_funcLock);
    const auto found = m_funcs.find(threadId);
    return found == m_funcs.end() ? nullptr : found->second;
}

void* CWindowMultiThreadManager::GetThreadArg(const unsigned int& threadId)
{
    CAutoLock args(&m_argLock);
    const auto found = m_args.find(threadId);
    return found == m_args.end() ? nullptr : found->second;
}

unsigned int __stdcall CWindowMultiThreadManager::ThreadProc(void* manager)
{
    CWindowMultiThreadManager* self = static_cast<CWindowMultiThreadManager*>(manager);
    // This is the id StartThread registered under, and the thread only resumed after registration,
    // so both lookups find their entries.
    const unsigned int id = GetCurrentThreadId();
    ThreadFunc fn = self->GetThreadFunc(id);
    void* arg = self->GetThreadArg(id);
    try {
        if (fn)
            fn(arg);
    } catch (...) {
    }
    // Closes the thread's own registered handle on the way out, which is why waiters in
    // WaitForAllThreads wait on duplicates.
    self->RemoveThread(id, false);
    return 0;
}

void CWindowMultiThreadManager::RemoveThread(const unsigned int& threadId, bool terminate)
{
    CAutoLock handles(&m_handleLock);
    const auto found = m_handles.find(threadId);
    if (found != m_handles.end()) {
        if (terminate) {
            TerminateThread(found->second, 0);
            // Termination only starts here; the thread may still run until it has ended.
            WaitForSingleObject(found->second, kTerminateWaitMs);
        }
        CloseHandle(found->second);
        m_handles.erase(found);
    }
    CAutoLock funcs(&m_funcLock);
    m_funcs.erase(threadId);
    CAutoLock args(&m_argLock);
    m_args.erase(threadId);
}

bool CWindowMultiThreadManager::WaitForAllThreads(DWORD budgetMs)
{
    // Copies of the handles: a thread that ends closes its registered handle on its way out.
    std::vector<CScopedHandle> copies;
    std::vector<HANDLE> handles;
    {
        CAutoLock lock(&m_handleLock);
        for (const auto& entry : m_handles) {
            HANDLE copy = nullptr;
            // SYNCHRONIZE is enough to wait on a copy. If any duplication fails, the function
            // returns false at once, and the copies made so far are closed by their CScopedHandle
            // owners.
            if (DuplicateHandle(GetCurrentProcess(), entry.second, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0)) {
                handles.push_back(copy);
                copies.emplace_back(copy);
            } else {
                return false;
            }
        }
    }
    return WaitForAllWithin(handles, budgetMs);
}

void CWindowMultiThreadManager::TerminateAllThreads()
{
    CAutoLock handles(&m_handleLock);
    for (const auto& entry : m_handles) {
        try {
            TerminateThread(entry.second, 0);
            WaitForSingleObject(entry.second, kTerminateWaitMs);
            CloseHandle(entry.second);
        } catch (...) {
        }
    }
    m_handles.clear();
}
