// The client's uninstall entry, as the uninstaller reads it, and the install folder it names.
#pragma once

#include <windows.h>

#include <string>

// HKEY_LOCAL_MACHINE, in the process's default registry view.
extern const wchar_t kUninstallKeyPath[];          // "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vemo"
extern const wchar_t kUninstallStringValue[];      // "UninstallString": the installed uninstaller's path
extern const wchar_t kDisplayShortcutValue[];      // "DisplayShortcut": the client's shortcut

// The longest install folder taken (without its separator); a longer one counts as none.
constexpr size_t kInstallFolderLimit = 1023;

// The install folder an "UninstallString" value names: one pair of surrounding double quotes
// dropped, then the text before the last backslash ("C:\\Program Files\\vemo\\remover.exe" gives
// "C:\\Program Files\\vemo"), or before a "/" after it that still belongs to the file's path
// ("C:\\Program Files\\vemo/remover.exe" gives the same folder; a "/" after a blank starts the
// arguments, as in "C:\\Program Files\\vemo\\remover.exe /S"). False, with folder empty, when that
// is no folder of its own: no separator, a relative path, a drive's or a network share's root, a "."
// or ".." component ("/" separates components as "\\" does), a wildcard, a full path that is not
// the folder the text spells, or longer than kInstallFolderLimit characters.
bool InstallFolderFromUninstallString(const std::wstring& value, std::wstring& folder);

// The install folder of the uninstall entry (InstallFolderFromUninstallString of its
// "UninstallString", read with the 64-bit view as fall-back); empty when there is none.
std::wstring ReadInstallFolder();
