// A start of the updater that finds another instance's single-instance semaphore.
#pragma once

#include "SingleInstanceGuard.h"

#include <windows.h>

#include <memory>
#include <string>

// How a start beside another instance ends its wait.
enum class EBesideOtherInstance {
    Run,             // the other instance has ended meanwhile: this one runs, and guard holds the semaphore
    BroughtForward,  // the other instance's window was found and brought to the front
    GaveUp,          // no window of the other instance came within the wait, and it still runs
};

// Another instance holds the semaphore: its window (windowClass, title) is brought forward, waiting
// at most waitMs, polling every pollMs, for it to appear (that instance may not have created it
// yet). The folders of an update are shared, so two updates never run at once: only Run lets this
// start go on. While it waits this start holds no handle of the semaphore (guard is empty): two
// waiting starts must not keep it alive for each other.
EBesideOtherInstance MayRunBesideOtherInstance(const std::string& semaphore, const wchar_t* windowClass,
                                               const wchar_t* title, DWORD waitMs, DWORD pollMs,
                                               std::unique_ptr<CSingleInstanceGuard>& guard);
