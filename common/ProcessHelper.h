// Finding processes by executable file name, and terminating them by name and by where their
// program file lies.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Longest time KillProcessesByName waits, by default, in all, for the processes it terminated to end.
constexpr DWORD kTerminatedProcessWaitMs = 3000;

// Where the program file of a process must lie for KillProcessesByName to end it: asked with the
// real location (GetRealLocation, RealLocation.h) of a process's program file, true when it lies
// in the place.
using ProgramPlace = std::function<bool(const std::wstring& realProgram)>;

// The programs that really lie in folder or in a folder below it, judged against folder's real
// location as it is now (a link or junction on the way is followed, "...\\vemo2" is not below
// "...\\vemo"). An empty folder, or one that cannot be opened, holds no program.
ProgramPlace InFolderOrBelow(const std::wstring& folder);
// The same for a folder whose real location was judged already (a GetRealLocation result).
ProgramPlace InRealFolderOrBelow(const std::wstring& realFolder);

// The real location of the program file of the process processId, asked with the least access that
// tells it (PROCESS_QUERY_LIMITED_INFORMATION); empty when the process cannot be opened for that or
// its program file cannot be found.
std::wstring RealProgramOfProcess(DWORD processId);

// A process that KillProcessesByName left running although its program lies in the place, or
// although where its program lies cannot be told.
struct ProcessLeftRunning {
    DWORD id = 0;
    std::wstring program;  // the real location of its program file; empty when it cannot be told
    DWORD error = 0;       // the error of opening it for termination, or WAIT_TIMEOUT: it did not end in time
};

class CProcessHelper {
public:
    CProcessHelper();
    ~CProcessHelper();

    // Terminates (exit code 0) the processes whose executable file name equals exeName exactly,
    // letter case included, and whose program file lies in place, judged by the full path of the
    // process's program file and where that file really lies: every one when all is true, otherwise
    // the first one that could be opened and lies there. A process that cannot be opened, or whose
    // program file cannot be found, is left running. Before returning it waits, at most waitMs in
    // all, for the terminated processes to end, so their files are released. When left is given,
    // it receives every process of the name that still runs then: one it could not open for
    // termination whose program lies in place or cannot be told where it lies (RealProgramOfProcess),
    // and one it terminated that had not ended when the wait was over (one that gave no right to
    // wait for it is asked for its exit code until then). False only when the process list cannot
    // be taken.
    bool KillProcessesByName(const std::wstring& exeName, bool all, const ProgramPlace& place,
                             DWORD waitMs = kTerminatedProcessWaitMs, std::vector<ProcessLeftRunning>* left = nullptr);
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
