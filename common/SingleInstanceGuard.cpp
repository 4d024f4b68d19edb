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
    return m_dwLastError == ERROR_ALREADY_EXISTS;
}
