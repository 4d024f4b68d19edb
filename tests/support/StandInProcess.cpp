#include "StandInProcess.h"

#include "ConfinedDelete.h"
#include "FileHelper.h"
#include "PathText.h"
#include "RealLocation.h"

#include <vector>

namespace {

bool CopyProgramOnce(const std::wstring& from, const std::wstring& to)
{
    // A second stand-in of a name runs the same copy: a running program cannot be overwritten.
    return FileExists(to.c_str()) || CopyFileW(from.c_str(), to.c_str(), TRUE);
}

void RemoveTree(const std::wstring& path)
{
    DeleteConfined(path, GetRealLocation(GetFolderPart(path)));
}

} // namespace

CTempFolder::CTempFolder()
{
    static LONG counter = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    // Process ids come back soon: a folder that an earlier test program of this id left behind is
    // passed over, never emptied and used again.
    do {
        m_path = base + L"\\vemo_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(InterlockedIncrement(&counter));
    } while (!CreateDirectoryW(m_path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
}

CTempFolder::~CTempFolder()
{
    RemoveTree(m_path);
}

std::wstring UniqueExeName(const std::wstring& exeStem)
{
    return exeStem + std::to_wstring(GetCurrentProcessId()) + L".exe";
}

CStandInProcess::~CStandInProcess()
{
    if (m_process && !HasEnded()) {
        TerminateProcess(m_process.Get(), 1);
        WaitForSingleObject(m_process.Get(), 5000);
    }
}

bool CStandInProcess::Start(const std::wstring& folder, const std::wstring& exeName, const wchar_t* processAccess)
{
    static LONG counter = 0;
    const std::wstring program = folder + L"\\" + exeName;
    if (!CopyProgramOnce(GetExeFolder(nullptr) + L"\\idle_standin.exe", program)) {
        const DWORD error = GetLastError();
        return StartFailed(program, L"could not be copied [" + std::to_wstring(error) + L"]");
    }
    // Under load, wine now and then fails a start before any of the program has run: the process
    // is not made (an internal error), or it ends with 1 at once, which the stand-in itself never
    // does. Such a start is made again, a few times; each failure is told.
    for (int attempt = 1;; ++attempt) {
        const bool last = attempt == 3;
        m_lockFile = program + L"." + std::to_wstring(InterlockedIncrement(&counter)) + L".lock";
        std::wstring commandLine = L"\"" + program + L"\" \"" + m_lockFile + L"\"";
        if (processAccess)
            commandLine += std::wstring(L" 60000 \"") + processAccess + L"\"";
        if (!Launch(program, commandLine, nullptr)) {
            const DWORD error = GetLastError();
            StartFailed(program, L"could not be started [" + std::to_wstring(error) + L"]");
            if (last || error != ERROR_INTERNAL_ERROR)
                return false;
            Sleep(500);
            continue;
        }
        for (int tick = 0; tick < 1200; ++tick) {
            if (FileExists(m_lockFile.c_str()))
                return true;
            if (HasEnded(50))
                break;
        }
        if (!HasEnded())
            return StartFailed(program, L"made no lock file within a minute");
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        StartFailed(program, L"ended with exit code " + std::to_wstring(code) + L" before it made its lock file");
        if (last || code != 1)
            return false;
        Sleep(500);
    }
}

bool CStandInProcess::StartFailed(const std::wstring& program, const std::wstring& what)
{
    // The test's own message names the stand-in; this says what went wrong with it.
    fwprintf(stderr, L"stand-in %ls %ls\n", program.c_str(), what.c_str());
    fflush(stderr);
    return false;
}

bool CStandInProcess::Start64(const std::wstring& folder, const std::wstring& exeName)
{
    wchar_t windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // "sysnative" reaches the 64-bit system folder from a 32-bit program.
    const std::wstring interpreter = std::wstring(windows) + L"\\sysnative\\cmd.exe";
    const std::wstring program = folder + L"\\" + exeName;
    if (!FileExists(interpreter.c_str()) || !CopyProgramOnce(interpreter, program))
        return false;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inheritable, 0))
        return false;
    CScopedHandle input(reader);
    m_inputWriter.Reset(writer);
    SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    return Launch(program, L"\"" + program + L"\" /q /k", input.Get());
}

bool CStandInProcess::HasEnded(DWORD waitMs) const
{
    return !m_process || WaitForSingleObject(m_process.Get(), waitMs) == WAIT_OBJECT_0;
}

bool CStandInProcess::Launch(const std::wstring& program, const std::wstring& commandLine, HANDLE input)
{
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (input) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, input ? TRUE : FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    m_process.Reset(info.hProcess);
    m_id = info.dwProcessId;
    return true;
}
