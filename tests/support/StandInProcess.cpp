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
    m_path = base + L"\\vemo_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&counter));
    RemoveTree(m_path);
    CreateDirectoryW(m_path.c_str(), nullptr);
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
    if (!CopyProgramOnce(GetExeFolder(nullptr) + L"\\idle_standin.exe", program))
        return false;
    m_lockFile = program + L"." + std::to_wstring(InterlockedIncrement(&counter)) + L".lock";
    std::wstring commandLine = L"\"" + program + L"\" \"" + m_lockFile + L"\"";
    if (processAccess)
        commandLine += std::wstring(L" 60000 \"") + processAccess + L"\"";
    if (!Launch(program, commandLine, nullptr))
        return false;
    for (int tick = 0; tick < 1200; ++tick) {
        if (FileExists(m_lockFile.c_str()))
            return true;
        if (HasEnded(50))
            return false;
    }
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
