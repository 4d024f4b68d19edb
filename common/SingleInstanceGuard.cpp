#include "SingleInstanceGuard.h"

CSingleInstanceGuard::CSingleInstanceGuard(const std::string& name)
    : m_dwLastError(0)
    , m_hSemaphore(nullptr)
{
    m_hSemaphore = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
    m_dwLastError = GetLastError();
    // A newly created semaphore does not promise to clear an older error code of the thread.
    if (m_hSemaphore && m_dwLastError != ERROR_ALREADY_EXISTS)
        m_dwLastError = 0;
}

CSingleInstanceGuard::~CSingleInstanceGuard()
{
    if (m_hSemaphore) {
        CloseHandle(m_hSemaphore);
        m_hSemaphore = nullptr;
    }
}

bool CSingleInstanceGuard::IsAlreadyRunning() const
{
    // Access denied means the semaphore exists and belongs to an instance running under an account
    // whose default security does not let this one in.
    return m_dwLastError == ERROR_ALREADY_EXISTS || m_dwLastError == ERROR_ACCESS_DENIED;
}
