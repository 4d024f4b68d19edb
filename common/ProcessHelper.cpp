#include "ProcessHelper.h"

#include "RealLocation.h"
#include "UniqueHandle.h"

#include <tlhelp32.h>

#include <cwchar>
#include <vector>

namespace {

wchar_t FoldAsciiLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool NamesMatch(const wchar_t* candidate, const std::wstring& exeName, bool exact)
{
    return exact ? std::wcscmp(candidate, exeName.c_str()) == 0 : EqualsIgnoringAsciiCase(candidate, exeName.c_str());
}

const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* separator = std::wcsrchr(path, L'\\');
    return separator ? separator + 1 : path;
}

// The file name of the process's first module (its executable); false when the modules cannot be read.
bool ReadMainModuleName(DWORD processId, std::wstring& name)
{
    CScopedHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!modules)
        return false;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    if (!Module32FirstW(modules.Get(), &module))
        return false;
    name = FileNamePart(module.szExePath);
    return true;
}

// The real location of the program file of the opened process; empty when it cannot be found.
std::wstring RealProgramOf(HANDLE process)
{
    std::vector<wchar_t> path(32768);
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return std::wstring();
    return GetRealLocation(std::wstring(path.data(), size));
}

// A process KillProcessesByName terminated.
struct TerminatedProcess {
    CScopedHandle process;
    bool canWait;  // opened with SYNCHRONIZE
    DWORD id;
    std::wstring program;
};

// True when the terminated process has ended by deadline: looked at once when it could be waited
// for (that wait is over), asked for its exit code until then otherwise.
bool HasEndedBy(const TerminatedProcess& terminated, ULONGLONG deadline)
{
    if (terminated.canWait)
        return WaitForSingleObject(terminated.process.Get(), 0) == WAIT_OBJECT_0;
    for (;;) {
        DWORD code = 0;
        if (GetExitCodeProcess(terminated.process.Get(), &code) && code != STILL_ACTIVE)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(10);
    }
}

} // namespace

ProgramPlace InFolderOrBelow(const std::wstring& folder)
{
    return InRealFolderOrBelow(folder.empty() ? std::wstring() : GetRealLocation(folder));
}

ProgramPlace InRealFolderOrBelow(const std::wstring& realFolder)
{
    return [realFolder](const std::wstring& realProgram) { return IsRealLocationBelow(realProgram, realFolder); };
}

std::wstring RealProgramOfProcess(DWORD processId)
{
    const CScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? RealProgramOf(process.Get()) : std::wstring();
}

bool EqualsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b) {
        if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b))
            return false;
    }
    return *a == *b;
}

bool WaitForAllWithin(const std::vector<HANDLE>& handles, DWORD budgetMs)
{
    const ULONGLONG deadline = GetTickCount64() + budgetMs;
    bool allSignalled = true;
    for (HANDLE handle : handles) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(handle, left) != WAIT_OBJECT_0)
            allSignalled = false;
    }
    return allSignalled;
}

CProcessHelper::CProcessHelper() = default;

CProcessHelper::~CProcessHelper() = default;

bool CProcessHelper::KillProcessesByName(const std::wstring& exeName, bool all, const ProgramPlace& place,
                                         DWORD waitMs, std::vector<ProcessLeftRunning>* left)
{
    CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    try {
        std::vector<TerminatedProcess> terminated;
        std::vector<HANDLE> toWaitFor;
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
            if (std::wcscmp(entry.szExeFile, exeName.c_str()) != 0)
                continue;
            // SYNCHRONIZE lets us wait for the end; a process that grants only termination and the
            // name of its program is still ended.
            const DWORD access = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
            CScopedHandle process(OpenProcess(access | SYNCHRONIZE, FALSE, entry.th32ProcessID));
            const bool canWait = static_cast<bool>(process);
            if (!process)
                process.Reset(OpenProcess(access, FALSE, entry.th32ProcessID));
            if (!process) {
                const DWORD error = GetLastError();
                if (left) {
                    const std::wstring program = RealProgramOfProcess(entry.th32ProcessID);
                    if (program.empty() || place(program))
                        left->push_back({entry.th32ProcessID, program, error});
                }
                continue;
            }
            // The handle's program is judged, not the entry's: an id taken over by another process
            // meanwhile leads to that process's own program.
            std::wstring program = RealProgramOf(process.Get());
            if (program.empty() || !place(program))
                continue;
            TerminateProcess(process.Get(), 0);
            if (canWait)
                toWaitFor.push_back(process.Get());
            terminated.push_back({std::move(process), canWait, entry.th32ProcessID, std::move(program)});
            if (!all)
                break;
        }
        // Termination is asynchronous: files of the process stay locked until it has ended.
        const ULONGLONG deadline = GetTickCount64() + waitMs;
        WaitForAllWithin(toWaitFor, waitMs);
        for (const TerminatedProcess& process : terminated) {
            if (left && !HasEndedBy(process, deadline))
                left->push_back({process.id, process.program, WAIT_TIMEOUT});
        }
    } catch (...) {
    }
    return true;
}

DWORD FindProcessByModuleName(const std::wstring& exeName, bool exact)
{
    CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return static_cast<DWORD>(-1);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    std::wstring moduleName;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        // A 32-bit program cannot list a 64-bit process's modules; the entry still names its executable.
        const bool matches = ReadMainModuleName(entry.th32ProcessID, moduleName)
                                 ? NamesMatch(moduleName.c_str(), exeName, exact)
                                 : NamesMatch(FileNamePart(entry.szExeFile), exeName, exact);
        if (matches)
            return entry.th32ProcessID;
    }
    return static_cast<DWORD>(-1);
}
