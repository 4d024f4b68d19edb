// A start of the updater that finds another instance's single-instance semaphore.
#pragma once

#include "SingleInstanceGuard.h"

#include <windows.h>

#include <memory>
#include <string>

// Another instance holds the semaphore: its window (windowClass, title) is brought forward, waiting
// at most waitMs, polling every pollMs, for it to appear (that instance may not have created it
// yet). True when this instance is to run after all: the other one has ended meanwhile (the
// semaphore is gone), and guard then holds the semaphore for this one. The folders of an update are
// shared, so two updates never run at once. While it waits this start holds no handle of the
// semaphore (guard is empty): two waiting starts must not keep it alive for each other.
bool MayRunBesideOtherInstance(const std::string& semaphore, const wchar_t* windowClass, const wchar_t* title,
                               DWORD waitMs, DWORD pollMs, std::unique_ptr<CSingleInstanceGuard>& guard);
