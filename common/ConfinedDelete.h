// Deleting inside one folder only: a path is judged by where it really leads (RealLocation.h), every
// link and junction on the way followed, not by how it is spelt, and a folder's contents are deleted
// without following any link inside it. Paths of any length are taken. This is the one delete of
// files and folder trees that both programs use.
#pragma once

#include <windows.h>

#include <string>

// How DeleteConfined ended.
enum class EConfinedDelete {
    Deleted,   // gone, with everything below it
    Missing,   // there was nothing at path
    Outside,   // path, or an entry below it, really lies elsewhere: that entry was left as it is
    Failed,    // something could not be deleted (in use, no access, a read-only file with other names)
};

// What DeleteConfined did. The paths are spelt as path followed by the names below it.
struct ConfinedDeleteResult {
    EConfinedDelete result = EConfinedDelete::Deleted;
    std::wstring outside;  // the first entry left for lying elsewhere
    std::wstring failed;   // the first entry that could not be deleted
    DWORD error = 0;       // why failed was left (a Windows error code)
};

// Deletes path, a file or a folder with everything below it, when its real location lies strictly
// below realFolder (a GetRealLocation result). Each entry is judged and deleted through one handle,
// so what is judged is what goes: an entry below a folder must really lie in that folder (a link or
// junction whose target is elsewhere is never followed; where the system opens the link itself, the
// link alone goes), and its contents are reached through the folder's real location, never through
// the spelling of path. A read-only file loses that attribute and goes, unless it has other names
// (hard links), whose file must keep its attributes: such a file is left. Whatever was left keeps
// its folders.
ConfinedDeleteResult DeleteConfined(const std::wstring& path, const std::wstring& realFolder);

// DeleteConfined of path, which must itself really be the entry of its own name directly in
// realFolder (IsRealLocationOf with the last component of path): a path that leads anywhere else,
// through a link at its own name or on its way, is left (Outside).
ConfinedDeleteResult DeleteDirectlyIn(const std::wstring& path, const std::wstring& realFolder);

// DeleteDirectlyIn of a folder that must be empty: it goes only when nothing is in it. A folder that
// holds anything is left whole (Failed, ERROR_DIR_NOT_EMPTY), and so is a file (Failed,
// ERROR_DIRECTORY).
ConfinedDeleteResult DeleteEmptyFolderDirectlyIn(const std::wstring& path, const std::wstring& realFolder);
