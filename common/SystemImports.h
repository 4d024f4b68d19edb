// Functions of system libraries that Windows does not pin as known libraries, which static
// libraries (libcurl) call, resolved at their first call from the library in the system folder
// (SystemLibrary.h). A function called through its import slot gets a slot of ours that starts at
// a resolver: the resolver puts the library's function in the slot and calls it, and later calls go
// to the library's function directly. A function called directly gets a function of ours of its
// name that resolves the library's function once and calls it.
#pragma once

#include "SystemLibrary.h"

#include <windows.h>

#include <cstddef>

// The linker name of the import slot of a function taking `bytes` bytes of arguments: decorated as
// a stdcall name on 32-bit Windows ("__imp__CertCloseStore@8"), the bare name on 64-bit.
#if defined(__i386__)
#define VEMO_IMPORT_SLOT_NAME(function, bytes) "__imp__" #function "@" #bytes
#else
#define VEMO_IMPORT_SLOT_NAME(function, bytes) "__imp_" #function
#endif

// Bytes of arguments a 32-bit stdcall function takes off the stack: each argument rounded up to 4.
template <class Result, class... Arguments>
constexpr size_t StdcallArgumentBytes(Result(WINAPI*)(Arguments...))
{
    return (0 + ... + ((sizeof(Arguments) + 3) / 4 * 4));
}

// The function of that name of the library in the system folder; nullptr (last error set) when the
// library or the function is missing. The library stays loaded.
template <class Function>
Function ResolveFunction(const wchar_t* library, const char* name)
{
    const HMODULE module = LoadSystemLibrary(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The same, put in slot as well; the slot keeps its resolver when the function is missing.
template <class Function>
Function ResolveImport(Function* slot, const wchar_t* library, const char* name)
{
    const Function function = ResolveFunction<Function>(library, name);
    if (function)
        *reinterpret_cast<Function volatile*>(slot) = function;
    return function;
}
