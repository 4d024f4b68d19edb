// Test helpers: temporary folders and stand-in processes started under chosen executable names.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

// A new empty folder below TEMP, deleted with everything in it when the object goes.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring Child(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// exeStem + this test program's process id + ".exe": a name no test running beside this one uses.
std::wstring UniqueExeName(const std::wstring& exeStem);

// A running stand-in process; terminated (and waited for, bounded) when the object goes.
class CStandInProcess {
public:
    CStandInProcess() = default;
    ~CStandInProcess();
    CStandInProcess(const CStandInProcess&) = delete;
    CStandInProcess& operator=(const CStandInProcess&) = delete;

    // Starts the idle stand-in (idle_standin.exe beside this test program) as folder\exeName and
    // waits, at most a minute, until it holds its lock file folder\exeName.<n>.lock (a start that
    // wine lost is made again, twice at most). processAccess, when given, is the access list (SDDL)
    // the stand-in gives its process first ("D:P": nobody may open it); this object's handle keeps
    // every right.
    bool Start(const std::wstring& folder, const std::wstring& exeName, const wchar_t* processAccess = nullptr);
    // Starts the system's 64-bit command interpreter, copied to folder\exeName, waiting for input
    // that never comes. False when the system has none (a 32-bit Windows).
    bool Start64(const std::wstring& folder, const std::wstring& exeName);

    // True when the process has ended, waiting at most waitMs for it.
    bool HasEnded(DWORD waitMs = 0) const;
    DWORD Id() const { return m_id; }
    // The file the idle stand-in keeps open without sharing.
    const std::wstring& LockFile() const { return m_lockFile; }

private:
    bool Launch(const std::wstring& program, const std::wstring& commandLine, HANDLE input);
    // Says on standard error why the stand-in program did not start; false.
    static bool StartFailed(const std::wstring& program, const std::wstring& what);

    CScopedHandle m_process;
    CScopedHandle m_inputWriter;
    DWORD m_id = 0;
    std::wstring m_lockFile;
};
