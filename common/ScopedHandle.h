// Move-only owner of a kernel handle (process, thread, snapshot, file, event, ...).
#pragma once

#include <windows.h>

class CScopedHandle {
public:
    CScopedHandle() = default;
    // Takes ownership of handle; NULL and INVALID_HANDLE_VALUE both mean "none".
    explicit CScopedHandle(HANDLE handle) : m_handle(IsValid(handle) ? handle : nullptr) {}
    ~CScopedHandle() { Reset(); }

    CScopedHandle(CScopedHandle&& other) noexcept : m_handle(other.Release()) {}
    CScopedHandle& operator=(CScopedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // Closes the owned handle and takes handle instead.
    void Reset(HANDLE handle = nullptr)
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = IsValid(handle) ? handle : nullptr;
    }
    // Closes the owned handle now; false when closing failed (for a file: data may not be written).
    bool Close()
    {
        const bool closed = !m_handle || CloseHandle(m_handle);
        m_handle = nullptr;
        return closed;
    }
    // Gives up ownership without closing.
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    HANDLE m_handle = nullptr;
};
