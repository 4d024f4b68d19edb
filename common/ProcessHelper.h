// Finding and terminating processes by executable file name.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Longest time KillProcessesByName waits, in all, for the processes it terminated to end.
constexpr DWORD kTerminatedProcessWaitMs = 3000;

class CProcessHelper {
public:
    CProcessHelper();
    ~CProcessHelper();

    // Terminates (exit code 0) the processes whose executable file name equals exeName exactly,
    // letter case included: every one when all is true, otherwise the first one that could be opened.
    // A process that cannot be opened is skipped. Before returning it waits, at most
    // kTerminatedProcessWaitMs in all, for the terminated processes to end, so their files are
    // released. False only when the process list cannot be taken.
    bool KillProcessesByName(const std::wstring& exeName, bool all);
};

// True when a and b are the same text once the letters A to Z are taken as a to z; every other
// character, other letters included, must match as it is (the "C" locale's _wcsicmp).
bool EqualsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b);

// Waits until every handle is signalled, or until budgetMs has passed for all of them together.
// True when all were signalled.
bool WaitForAllWithin(const std::vector<HANDLE>& handles, DWORD budgetMs);

// Id of the first process whose main module's file name equals exeName: exactly when exact is true,
// otherwise ignoring the case of the letters A to Z. For a process whose modules cannot be read
// (a 64-bit process seen from this 32-bit program) the process entry's executable name is compared
// instead. (DWORD)-1 when none matches or the process list cannot be taken.
DWORD FindProcessByModuleName(const std::wstring& exeName, bool exact);
