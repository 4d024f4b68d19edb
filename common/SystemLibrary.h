// System libraries come from the system folder only, never from the program's folder (TEMP for the
// uninstaller's copy) or from any other folder of the search path.
#pragma once

#include <windows.h>

// How a library is asked for in the system folder: by the loader's system-folder search, which
// Windows 8 and an updated Windows 7 (KB2533623) have, or by its full path in the system folder.
enum class ESystemFolderSearch { SearchFlag, FullPath };

// The way this system has: SearchFlag where SetDefaultDllDirectories exists.
ESystemFolderSearch SystemFolderSearchOfThisSystem();

// Called first in each entry function: where the system has the search (see above), every library
// loaded by name from now on comes from the system folder only. False where it has not, or the
// call failed; LoadSystemLibrary still loads from the system folder only.
bool LimitLibrarySearchToSystemFolder();

// The library of that file name (L"crypt32.dll") from the system folder; nullptr with the last
// error set when it cannot be loaded. A library it depends on is looked for in the system folder
// first either way.
HMODULE LoadSystemLibrary(const wchar_t* fileName, ESystemFolderSearch how = SystemFolderSearchOfThisSystem());
