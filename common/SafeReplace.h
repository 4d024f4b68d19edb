// Writing files that matter without ever leaving them half-written: the new contents go to a
// temporary file beside the old one, which takes the old one's place only once it is whole.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The temporary file that a replacement of target writes first: beside it, under its name with
// ".vemo-new" appended. A replacement cut short (the process killed) may leave it; the next
// replacement of target starts it anew.
std::wstring TemporaryBeside(const std::wstring& target);

// Replaces target, or creates it when missing, with a file that fill writes: fill is given the
// path of the temporary file (TemporaryBeside(target), removed beforehand) and creates and writes
// it whole, returning false with the reason in the last error when it cannot. Then the temporary
// file is moved in place of target (MoveFileExW, replacing). Before anything is written, a target
// that cannot be replaced fails at once: a folder or a read-only file (ERROR_ACCESS_DENIED), a
// file in use (the reason its opening for writing gives, ERROR_SHARING_VIOLATION for a file held
// open). Any failure leaves target as it was, removes the temporary file and returns false with
// the failure's code in the last error. Paths of any length are taken.
bool ReplaceFileSafely(const std::wstring& target, const std::function<bool(const std::wstring& temporary)>& fill);

// Copies source over target by ReplaceFileSafely (CopyFileW into the temporary file: contents,
// attributes and times). True when target holds the copy; otherwise false, target as it was, and
// the reason in the last error.
bool CopyFileSafely(const std::wstring& source, const std::wstring& target);

// Writes all size bytes of data to file: ERROR_SUCCESS, or the reason it could not. A write that
// is reported done but took fewer bytes is a full disk (ERROR_DISK_FULL): some systems report a
// write cut short by a full disk as a success.
DWORD WriteWhole(HANDLE file, const void* data, DWORD size);
