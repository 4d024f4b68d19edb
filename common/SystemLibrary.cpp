#include "SystemLibrary.h"

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Looked up, not imported: a Windows 7 without KB2533623 has no such function, and a program that
// imports it would not start there at all.
SetDefaultDllDirectoriesFunction SetDefaultDllDirectoriesOfThisSystem()
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                  : nullptr;
}

}  // namespace

ESystemFolderSearch SystemFolderSearchOfThisSystem()
{
    return SetDefaultDllDirectoriesOfThisSystem() ? ESystemFolderSearch::SearchFlag : ESystemFolderSearch::FullPath;
}

bool LimitLibrarySearchToSystemFolder()
{
    const SetDefaultDllDirectoriesFunction limit = SetDefaultDllDirectoriesOfThisSystem();
    return limit && limit(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const wchar_t* fileName, ESystemFolderSearch how)
{
    if (how == ESystemFolderSearch::SearchFlag)
        return LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        if (length >= MAX_PATH)
            SetLastError(ERROR_BUFFER_OVERFLOW);
        return nullptr;
    }
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    path += fileName;
    // A full path names the file; its own imports are then looked for in its folder first.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
