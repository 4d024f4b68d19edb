#include "SafeReplace.h"

#include "FileHelper.h"
#include "UniqueHandle.h"

#include <windows.h>

namespace {

// Removes a file this helper wrote, whatever attributes it was given.
void RemoveTemporary(const std::wstring& path)
{
    if (DeleteFileW(path.c_str()) || GetLastError() != ERROR_ACCESS_DENIED)
        return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

// ERROR_SUCCESS when target is missing or a file that can be replaced now.
DWORD CheckReplaceable(const std::wstring& target)
{
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    // Checked here, not left to the system: not every file system enforces the attribute for an
    // administrator.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    // A file that its user holds open (a running program, a file locked without sharing) cannot be
    // written, and must not be replaced under its user either.
    CScopedHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!probe) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::wstring TemporaryBeside(const std::wstring& target)
{
    return target + L".vemo-new";
}

bool ReplaceFileSafely(const std::wstring& target, const std::function<bool(const std::wstring& temporary)>& fill)
{
    const std::wstring place = ToLongPathForm(target);
    const std::wstring temporary = ToLongPathForm(TemporaryBeside(target));
    DWORD error = CheckReplaceable(place);
    if (error == ERROR_SUCCESS) {
        RemoveTemporary(temporary);
        bool placed = fill(temporary);
        if (placed)
            placed = MoveFileExW(temporary.c_str(), place.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (placed)
            return true;
        error = GetLastError();
        // A failure must never read as success, whatever the writer left in the last error.
        if (error == ERROR_SUCCESS)
            error = ERROR_WRITE_FAULT;
        RemoveTemporary(temporary);
    }
    SetLastError(error);
    return false;
}

bool CopyFileSafely(const std::wstring& source, const std::wstring& target)
{
    const std::wstring from = ToLongPathForm(source);
    return ReplaceFileSafely(target, [&from](const std::wstring& temporary) {
        return CopyFileW(from.c_str(), temporary.c_str(), TRUE) != FALSE;
    });
}

DWORD WriteWhole(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr))
        return GetLastError();
    return written == size ? ERROR_SUCCESS : ERROR_DISK_FULL;
}
