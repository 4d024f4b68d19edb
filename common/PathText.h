// Paths as text: their spelling, parts and forms, judged without asking where they really lead
// (RealLocation.h does that).
#pragma once

#include <string>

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
