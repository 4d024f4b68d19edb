// Marks a running instance of a program by a named semaphore.
#pragma once

#include <windows.h>

#include <string>

// Creates, or opens, the named semaphore (count 1 of 1) for the lifetime of the guard. The semaphore
// is never waited on or released: it only marks that some process holds it. It is created with the
// default security of the creating process and its handle is not inherited by child processes.
class CSingleInstanceGuard {
public:
    // name is in the ANSI code page, e.g. "Global\\_ONCE_RUN_Update_". Never waits.
    explicit CSingleInstanceGuard(const std::string& name);
    ~CSingleInstanceGuard();
    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    // True exactly when the semaphore existed already and was opened (ERROR_ALREADY_EXISTS). Every
    // other outcome counts as no other instance: the semaphore was created here, the name is taken by
    // an object of another type, or a semaphore of that name may not be opened (access denied): a
    // program that made the name first with a descriptor of its own must not stop every start.
    bool IsAlreadyRunning() const;

private:
    DWORD m_dwLastError;
    HANDLE m_hSemaphore;
};
