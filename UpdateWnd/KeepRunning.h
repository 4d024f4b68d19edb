// Whether the update is to go on: cleared once, by the UI thread, when the window is about to close
// (the user confirmed closing it, the update succeeded, or a stalled download timed out).
#pragma once

#include <windows.h>

#include <atomic>

// True at start; never true again once cleared. Read by the worker between its steps and by the
// download's progress function, whose false answer stops a running transfer.
extern std::atomic<bool> g_bKeepRunning;

// Clears g_bKeepRunning and wakes every thread waiting in WaitWhileRunning.
void StopRunning();

// Sleeps ms milliseconds, or less when StopRunning is called meanwhile. True when the update is
// still to go on afterwards.
bool WaitWhileRunning(DWORD ms);
