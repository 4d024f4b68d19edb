#include "KeepRunning.h"

#include "UniqueHandle.h"

std::atomic<bool> g_bKeepRunning(true);

namespace {

// Manual-reset: once set it wakes every present and later wait.
HANDLE StopEvent()
{
    static const CScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return event.Get();
}

}  // namespace

void StopRunning()
{
    g_bKeepRunning = false;
    if (HANDLE event = StopEvent())
        SetEvent(event);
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
