/*
 * Loops until the other instance's window is brought forward, the wait expires, or a freshly taken
 * semaphore shows no other holder. Each pass releases this start's handle first.
 */
#include "OtherInstance.h"

#include "WindowFront.h"

EBesideOtherInstance MayRunBesideOtherInstance(const std::string& semaphore, const wchar_t* windowClass,
                                               const wchar_t* title, DWORD waitMs, DWORD pollMs,
                                               std::unique_ptr<CSingleInstanceGuard>& guard)
{
    // The deadline is checked only after a failed window search, so a window that appears late
    // still wins.
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    for (;;) {
        guard.reset();
        if (RestoreToFront(windowClass, title))
            return EBesideOtherInstance::BroughtForward;
        if (GetTickCount64() >= deadline)
            return EBesideOtherInstance::GaveUp;
        Sleep(pollMs);
        guard.reset(new CSingleInstanceGuard(semaphore));
        if (!guard->IsAlreadyRunning())
            return EBesideOtherInstance::Run;
    }
}
