// The folders below TEMP that the uninstaller relaunches itself from. The uninstaller makes them;
// the updater recognises the uninstaller copies that run from them.
#pragma once

#include <cstddef>
#include <string>

// What every relaunch folder's name begins with; kRelaunchFolderDigits random hexadecimal digits follow.
extern const wchar_t kRelaunchFolderStem[];  // "vemo-remover-"
const size_t kRelaunchFolderDigits = 16;

// A folder name of the form the relaunch gives its folders: the stem and 16 lower-case hexadecimal digits.
bool IsRelaunchFolderName(const std::wstring& name);
