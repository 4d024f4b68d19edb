// Testing, creating and copying files and folders. Folder paths carry no trailing separator.
#pragma once

#include <windows.h>

#include <string>

// Non-zero when a file or folder exists at path; FALSE for NULL and for the empty string.
BOOL FileExists(const wchar_t* path);

// Makes sure the folder exists, creating its last level only (a missing parent fails).
// Non-zero when it is a folder afterwards.
BOOL CreateFolder(const std::wstring& path);

// Folder of the module's file (NULL: this program's executable), without a trailing separator.
std::wstring GetExeFolder(HMODULE module);

// Copies every file and folder below srcFolder onto dstFolder (which must exist), replacing files
// there by CopyFileSafely: a file that cannot be replaced whole keeps its old contents, and nothing
// is written where dstFolder does not really lie (a folder below it that is a link or junction
// leading out of it is not written into: "[%s]不在[%s]之内,未写入" names it and dstFolder). Stops at the
// first failure and returns false, leaving what was copied so far; when errText is not NULL it then
// holds a message cut to errCapacity characters plus a NUL (errText holds errCapacity + 1
// characters). A NULL or empty folder name fails like a missing folder.
bool CopyFolderRecursive(const wchar_t* srcFolder, const wchar_t* dstFolder, wchar_t* errText, int errCapacity);
