// Where files and folders really lie: the path the system gives for an entry once every link and
// junction on the way has been followed, what an open entry is, and judgements of one real
// location against another. The deletes, the replacements, the file helpers, the process stops, the
// uninstall key and the log writer all judge by these.
#pragma once

#include <windows.h>

#include <string>

// The real location of an existing file or folder: the path the system gives for it once every link
// and junction on the way has been followed ("\\\\?\\C:\\..." form). Empty when it cannot be opened.
std::wstring GetRealLocation(const std::wstring& path);

// GetRealLocation of the file or folder open as handle, which was opened through path: the path the
// system gives for it, "\\\\?\\" form. Empty when it does not say.
std::wstring GetRealLocationOf(HANDLE handle, const std::wstring& path);

// What an open file or folder is: its attributes, its number of names (hard links) and its index
// on its volume. Asked as cheaply as the system tells it: some systems make the whole
// BY_HANDLE_FILE_INFORMATION cost a query of the volume for every entry. False when the system
// does not say.
struct EntryFacts {
    DWORD attributes = 0;
    DWORD names = 0;
    ULONGLONG index = 0;
};
bool GetEntryFacts(HANDLE handle, EntryFacts& facts);

// Judgements of where entries really lie, on GetRealLocation results, compared without regard to
// case and only at separators ("...\\vemo2" is not below "...\\vemo"). False when either is empty.
// real lies strictly below realFolder.
bool IsRealLocationBelow(const std::wstring& real, const std::wstring& realFolder);
// real is realFolder itself or lies below it.
bool IsRealLocationWithin(const std::wstring& real, const std::wstring& realFolder);
// real is the entry name directly in realFolder: realFolder + "\\" + name.
bool IsRealLocationOf(const std::wstring& real, const std::wstring& realFolder, const std::wstring& name);
