// The client's uninstall entry, as the uninstaller reads it, and the install folder it names.
#pragma once

#include "UniqueHandle.h"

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

// An install folder as the uninstall judged it: where the key names it, where it really is, and
// the folder held open from then on.
struct JudgedInstallFolder {
    std::wstring path;          // as the key names it; empty: there is no install folder
    std::wstring realLocation;  // where it really is (a GetRealLocation result): entries are judged against it
    CScopedHandle hold;         // the folder, open without sharing its deletion
};

// folder (an InstallFolderFromUninstallString result) judged once and held: it must be an existing
// folder whose real location is the full path folder names, with no link or junction at it or
// anywhere on its way there (another letter case, short 8.3 names, separators doubled, mixed or
// at its end, and any drive are fine). It is opened once, judged through that handle and kept open
// (FILE_LIST_DIRECTORY, sharing reading and writing but not deletion), so that while it is held it
// cannot be renamed or replaced, and its entries can still be deleted. Nothing (an empty path,
// nothing held) for an empty folder and for one that fails the judgement.
JudgedInstallFolder JudgeInstallFolder(const std::wstring& folder);

// The install folder of the uninstall entry: InstallFolderFromUninstallString of its
// "UninstallString" (read with the 64-bit view as fall-back), read and judged by
// JudgeInstallFolder the first time it is asked for, and held until the process ends. Every call
// gives that same folder.
const JudgedInstallFolder& TheInstallFolder();

// TheInstallFolder().path: the install folder the uninstaller works on, as the key names it; empty
// when there is none (no usable value, or a folder that failed the judgement).
std::wstring ReadInstallFolder();
