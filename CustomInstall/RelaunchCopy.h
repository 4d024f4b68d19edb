// The uninstaller's copy below TEMP, where the user's own programs may write: its folder, which
// only administrators and SYSTEM may change, the files written into it and held until they are
// used, and the removal of the folders earlier copies left.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

// Creates folder (its last level only) with a security descriptor that lets only administrators
// and SYSTEM change it or anything made in it; users, the folder's owner among them, may read and
// run. False with the reason in the last error (ERROR_ALREADY_EXISTS for any existing name).
bool CreateRelaunchFolder(const std::wstring& folder);

// Writes bytes to a new file at path (never to one that exists, a dangling link included) and
// returns it held: open for reading, sharing reading alone, so that from its writing until the
// handle goes no other open may write it, rename it or put another file in its place, while it can
// still be read and started. Nothing when the file cannot be made or written whole; error then
// holds why (a file that was made stays, for the next run's removal of earlier copies).
CScopedHandle WriteHeldFile(const std::wstring& path, const std::string& bytes, DWORD& error);

// True when the file at path holds exactly bytes, read just now through path.
bool FileHolds(const std::wstring& path, const std::string& bytes);

// All bytes of the file at path; false when it cannot be read whole.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// Holds the existing file at path as WriteHeldFile holds what it writes: open for reading, sharing
// reading alone. Nothing when it cannot be opened so.
CScopedHandle HoldForReading(const std::wstring& path);

// Removes what earlier copies left in the relaunch folders directly in temp, except ownFolder: each
// folder is judged by where it really lies, and only in one that really lies directly in temp do
// its remover.dat and remover.exe go, each only where it really lies directly in that folder (a
// link or junction, the folder itself or either file, never leads a delete elsewhere); the folder
// itself goes only when that leaves it empty, so anything else in it stays. A folder whose copy
// still runs (its remover.dat is held, or cannot be deleted for another reason) is left whole.
void RemoveEarlierCopies(const std::wstring& temp, const std::wstring& ownFolder);
