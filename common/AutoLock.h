// A critical section and the scoped guard through which every user takes it.
#pragma once

#include <windows.h>

// One critical section. The owner of the guarded data holds it as a member, so it lives exactly as
// long as that data; it must not be held by any thread when it is destroyed.
class CCriticalSectionLock {
public:
    CCriticalSectionLock();
    ~CCriticalSectionLock();
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

    // Blocks until the calling thread owns the section; a thread that owns it already enters again.
    void Lock();
    // Leaves once; one call per preceding Lock (or successful TryLock) of the same thread.
    void Unlock();
    // Enters when that needs no waiting; true when the calling thread now owns the section.
    bool TryLock();

private:
    CRITICAL_SECTION m_cs;
};

// Holds a lock from construction to the end of the scope. A NULL lock is neither locked nor unlocked.
class CAutoLock {
public:
    explicit CAutoLock(CCriticalSectionLock* pLock);
    ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCriticalSectionLock* m_pLock;
};
