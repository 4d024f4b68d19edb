// Whether the update is to go on: cleared once, by the UI thread, when the window is about to close
// (the user confirmed closing it, the update succeeded, or a stalled download timed out). Once the
// worker has begun replacing the client's files, that replacement runs to its end whatever is asked.
#pragma once

#include <windows.h>

#include <atomic>

// True at start; never true again once cleared. Read by the worker between its steps and by the
// download's progress function, whose false answer stops a running transfer.
extern std::atomic<bool> g_bKeepRunning;

// Clears g_bKeepRunning and wakes every thread waiting in WaitWhileRunning. True when the worker
// replaces nothing from here on; false when its replacement of the client's files had already begun
// (it runs on, but starts no fall-back after a failed copy).
bool StopRunning();

// The same stop, only while the replacement has not begun: true when the update was stopped (now or
// before); false, changing nothing, when the replacement runs or has run.
bool StopUnlessReplacing();

// The worker's last check before it replaces the client's files: true, and the replacement counts
// as begun from then on, when the update is still to go on; false once it was stopped.
bool BeginReplacement();

// Sleeps ms milliseconds, or less when StopRunning is called meanwhile. True when the update is
// still to go on afterwards.
bool WaitWhileRunning(DWORD ms);
