#include "KeepRunning.h"

#include "UniqueHandle.h"

std::atomic<bool> g_bKeepRunning(true);

namespace {

enum EUpdateState { kRunning, kStopped, kReplacing };

// Moves once from kRunning, to kStopped or to kReplacing, and never back: whichever comes first of a
// stop and the worker's BeginReplacement decides.
std::atomic<int> g_updateState(kRunning);

// Manual-reset: once set it wakes every present and later wait.
HANDLE StopEvent()
{
    static const CScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return event.Get();
}

void ClearAndWake()
{
    g_bKeepRunning = false;
    if (HANDLE event = StopEvent())
        SetEvent(event);
}

}  // namespace

bool StopRunning()
{
    int state = kRunning;
    g_updateState.compare_exchange_strong(state, kStopped);
    ClearAndWake();
    return state != kReplacing;
}

bool StopUnlessReplacing()
{
    int state = kRunning;
    if (!g_updateState.compare_exchange_strong(state, kStopped) && state == kReplacing)
        return false;
    ClearAndWake();
    return true;
}

bool BeginReplacement()
{
    int state = kRunning;
    return g_updateState.compare_exchange_strong(state, kReplacing) || state == kReplacing;
}

bool WaitWhileRunning(DWORD ms)
{
    if (!g_bKeepRunning)
        return false;
    HANDLE event = StopEvent();
    if (event)
        WaitForSingleObject(event, ms);
    else
        Sleep(ms);
    return g_bKeepRunning;
}
