/*
 * Wraps one Win32 critical section that is created and deleted with its object. CAutoLock enters
 * it when constructed and leaves it when destroyed, so every exit from the scope unlocks.
 */
#include "AutoLock.h"

CCriticalSectionLock::CCriticalSectionLock()
{
    InitializeCriticalSection(&m_cs);
}

CCriticalSectionLock::~CCriticalSectionLock()
{
    DeleteCriticalSection(&m_cs);
}

void CCriticalSectionLock::Lock()
{
    EnterCriticalSection(&m_cs);
}

void CCriticalSectionLock::Unlock()
{
    LeaveCriticalSection(&m_cs);
}

bool CCriticalSectionLock::TryLock()
{
    return TryEnterCriticalSection(&m_cs) != FALSE;
}

CAutoLock::CAutoLock(CCriticalSectionLock* pLock)
    : m_pLock(pLock)
{
    if (m_pLock)
        m_pLock->Lock();
}

CAutoLock::~CAutoLock()
{
    if (m_pLock)
        m_pLock->Unlock();
}
