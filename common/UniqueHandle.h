// The one owner type for handles of every kind: kernel objects, find handles, C streams, GDI objects,
// memory DCs, registry keys, and library handles (libcurl, minizip) whose traits live beside their
// users. A handle is released in exactly one place: its traits' Close.
#pragma once

#include <windows.h>

#include <io.h>

#include <cstdint>
#include <cstdio>

// Traits: `Handle` (the type), `None()` (the value that owns nothing), `IsValid(h)` (false for every
// value that owns nothing) and `Close(h)` (releases a valid handle; false when that failed).
template <class Traits>
class CUniqueHandle {
public:
    using Handle = typename Traits::Handle;

    CUniqueHandle() = default;
    // Takes ownership of handle; any value that owns nothing is kept as None().
    explicit CUniqueHandle(Handle handle) : m_handle(Traits::IsValid(handle) ? handle : Traits::None()) {}
    ~CUniqueHandle() { Close(); }

    CUniqueHandle(CUniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return Traits::IsValid(m_handle); }

    // Releases the owned handle and takes handle instead.
    void Reset(Handle handle = Traits::None())
    {
        Close();
        m_handle = Traits::IsValid(handle) ? handle : Traits::None();
    }
    // Releases the owned handle now; false when releasing failed (for a file: data may be lost).
    bool Close()
    {
        const Handle handle = Release();
        return !Traits::IsValid(handle) || Traits::Close(handle);
    }
    // Gives up ownership without releasing.
    Handle Release()
    {
        const Handle handle = m_handle;
        m_handle = Traits::None();
        return handle;
    }

private:
    Handle m_handle = Traits::None();
};

// Kernel objects: processes, threads, files, events, snapshots. CreateFile's INVALID_HANDLE_VALUE
// and the NULL of the other creators both mean "none".
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(Handle h) { return CloseHandle(h) != FALSE; }
};
using CScopedHandle = CUniqueHandle<KernelHandleTraits>;

// FindFirstFileW's search handle.
struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle None() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(Handle h) { return FindClose(h) != FALSE; }
};
using CFindHandle = CUniqueHandle<FindHandleTraits>;

// The run-time library's _wfindfirst search handle.
struct CrtFindHandleTraits {
    using Handle = intptr_t;
    static Handle None() { return -1; }
    static bool IsValid(Handle h) { return h != -1; }
    static bool Close(Handle h) { return _findclose(h) == 0; }
};
using CCrtFindHandle = CUniqueHandle<CrtFindHandleTraits>;

// A C stream; closing flushes it, so a false Close means the last data did not reach the file.
struct FileStreamTraits {
    using Handle = FILE*;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return fclose(h) == 0; }
};
using CFileStream = CUniqueHandle<FileStreamTraits>;

// A GDI object (bitmap, font, brush, region) of type T; it must not be selected into a DC when it goes.
template <class T>
struct GdiObjectTraits {
    using Handle = T;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return DeleteObject(h) != FALSE; }
};
template <class T>
using CGdiObject = CUniqueHandle<GdiObjectTraits<T>>;

// A memory DC from CreateCompatibleDC.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return DeleteDC(h) != FALSE; }
};
using CMemoryDc = CUniqueHandle<MemoryDcTraits>;

// Memory the system allocated with LocalAlloc for the caller (a converted security descriptor).
struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return LocalFree(h) == nullptr; }
};
using CLocalMemory = CUniqueHandle<LocalMemoryTraits>;

// An open registry key. The predefined roots (HKEY_LOCAL_MACHINE, ...) are never owned.
struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};
using CRegistryKey = CUniqueHandle<RegistryKeyTraits>;
