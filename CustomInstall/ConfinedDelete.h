// Deleting inside one folder only: a path is judged by where it really leads, every link and
// junction on the way followed, not by how it is spelt, and a folder's contents are deleted without
// following any link inside it.
#pragma once

#include <string>

// The real location of an existing file or folder: the path the system gives for it once every link
// and junction on the way has been followed ("\\\\?\\C:\\..." form). Empty when it cannot be opened.
std::wstring GetRealLocation(const std::wstring& path);

// How DeleteConfined ended.
enum class EConfinedDelete {
    Deleted,   // gone, with everything below it
    Missing,   // there was nothing at path
    Outside,   // path, or an entry below it, really lies elsewhere: that entry was left as it is
    Failed,    // something could not be deleted (in use, read-only and locked, no access)
};

// Deletes path, a file or a folder with everything below it, when its real location lies strictly
// below realFolder (a GetRealLocation result). Each entry is judged and deleted through one handle,
// so what is judged is what goes: an entry below a folder must really lie in that folder (a link or
// junction whose target is elsewhere is never followed; where the system opens the link itself, the
// link alone goes), and an entry whose full path reaches MAX_PATH is left. A read-only file loses
// that attribute and goes. Whatever was left keeps its folders; outside names the first entry left
// for lying elsewhere, as a path below path (or path itself).
EConfinedDelete DeleteConfined(const std::wstring& path, const std::wstring& realFolder, std::wstring& outside);
