// Testing, creating, deleting and copying files and folders. Folder paths carry no trailing separator.
#pragma once

#include <windows.h>

#include <string>

// Non-zero when a file or folder exists at path; FALSE for NULL and for the empty string.
BOOL FileExists(const wchar_t* path);

// Makes sure the folder exists, creating its last level only (a missing parent fails).
// Non-zero when it is a folder afterwards.
BOOL CreateFolder(const std::wstring& path);

// True when name is one plain file name that Windows stores as written, inside whatever folder it is
// joined to: not empty, not "." or "..", no separator, none of < > : " | ? * and no control
// character, not ending in a dot or a blank (Windows would drop them), and not a device name (CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, with any extension).
bool IsPlainFileName(const std::wstring& name);

// "\\" or "/": Windows takes either as a path separator.
bool IsPathSeparator(wchar_t c);

// True when path begins at a drive's root: a letter A-Z (either case), ":" and a separator.
bool IsDriveRootedPath(const std::wstring& path);

// True when path begins with two separators: a network path ("\\\\server\\share\\...").
bool IsNetworkPath(const std::wstring& path);

// The full path of path (GetFullPathNameW: made absolute, "." and ".." resolved, a device name
// turned into the device's path); empty when it cannot be made.
std::wstring GetFullPath(const std::wstring& path);

// The form of path that the file functions take whatever its length: made full, then "\\\\?\\C:\\..."
// for a path on a drive and "\\\\?\\UNC\\server\\share\\..." for a network path; a path already in
// that form, or one that cannot be made full, comes back as it is.
std::wstring ToLongPathForm(const std::wstring& path);

// True when a and b are the same path text, without regard to case (ordinal: as the file system
// compares names).
bool SamePathText(const std::wstring& a, const std::wstring& b);

// True when path lies strictly below folder: both made full and, where they exist, in their long
// form, then compared without regard to case. False for an empty folder.
bool IsPathBelowFolder(const std::wstring& path, const std::wstring& folder);

// Folder part of path: what precedes its last '\\', or when it has none its last '/'. A path with
// neither comes back unchanged.
std::wstring GetFolderPart(const std::wstring& path);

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
