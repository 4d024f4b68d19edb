// The three uninstall steps: the files and folders the data file lists, the shortcut, the
// uninstall key. They run on the uninstall worker's thread and show nothing.
#pragma once

#include "UninstallKey.h"

#include <atomic>
#include <string>
#include <vector>

// How step 1 ended.
enum class EListedFiles {
    Done,           // every listed entry was dealt with (deleted, missing or refused), or stopped
    NoInstallFolder,  // the uninstall key names no install folder: nothing was deleted
    NoList,         // the data file cannot be read or holds no list: nothing was deleted
    UpdateRunning,  // an update of the install still runs (EndUpdatesOfInstall): nothing was deleted
};

// The names of the data file's list, in order: the "name" texts (UTF-8) of the root array's
// objects up to the first that is empty, missing, null, an array or an object, or up to the first
// element that is not an object. A number or a boolean counts in its text form. False when the
// text is not JSON or its root is not an array.
bool ReadUninstallList(const std::string& json, std::vector<std::wstring>& names);

// True when installFolder + "\\" + name is shorter than MAX_PATH: the one length rule of listed
// names. What lies below a listed folder is deleted whatever the length of its path.
bool FitsPathLimit(const std::wstring& installFolder, const std::wstring& name);

// True when name may be deleted as installFolder + "\\" + name, going by its spelling: it fits the
// path limit, is relative (no drive, no leading separator, no network path), without "..", ":", "*"
// or "?", and resolves to a path strictly below installFolder.
bool IsDeletableListedName(const std::wstring& installFolder, const std::wstring& name);

// The listed names in the order the uninstall deletes them: as listed, split in two. The install
// folder's own remover.exe and remover.dat, however the list spells them (letter case, "/", ".\\",
// a trailing blank or dot), go after the uninstall key (afterKey, in their listed order); all the
// others in step 1 (beforeKey). The key names that remover.exe until it is gone: an uninstall cut
// short at any moment leaves a key whose uninstaller is there to be run again, or no key.
struct ListedDeletions {
    std::vector<std::wstring> beforeKey;
    std::vector<std::wstring> afterKey;
};
ListedDeletions DeletionOrder(const std::wstring& installFolder, const std::vector<std::wstring>& names);

// Deletes the install folder's entries that names lists, in that order, each only where it really
// lies below the install folder's real location as it was judged (DeleteConfined): a name that is
// not deletable, or that leads out of the install folder through a link (or holds a link that
// does), is skipped and logged; a folder goes with everything in it that really lies in it. An entry
// that stays, whole or in part, is logged with what stayed and why. Stops between two entries once
// stop is set. The number of entries deleted whole (an entry that was not there counts too).
int DeleteListedEntries(const JudgedInstallFolder& installFolder, const std::vector<std::wstring>& names,
                        const std::atomic<bool>& stop);

// Ends every update.exe whose program lies in the install folder or below it and waits, at most
// waitMs in all, for them to end: an update that runs on would put back what the steps delete. False
// when one still runs then, because it could not be opened to be ended or did not end in time, or
// when an update.exe that could not be opened cannot be asked where its program lies; each is logged.
// True when there is no install folder: there is none to end.
bool EndUpdatesOfInstall(const JudgedInstallFolder& installFolder, DWORD waitMs);

// Step 1: deletes, one after the other, the entries of installFolder that the data file dataFile
// lists, by DeleteListedEntries, except the install folder's own remover.exe and remover.dat: their
// names are put in ownFiles, for DeleteUninstallKeyAndOwnFiles (DeletionOrder). Stops between two
// entries once stop is set.
EListedFiles DeleteListedFiles(const JudgedInstallFolder& installFolder, const std::wstring& dataFile,
                               const std::atomic<bool>& stop, std::vector<std::wstring>& ownFiles);

// Deletes the shortcut file path names: only an absolute path (on a drive or a network share) of a
// file that exists. A folder, a relative name or a missing file is left as it is and logged; an
// empty path is nothing to delete. True when the file was deleted.
bool DeleteShortcut(const std::wstring& path);

// Step 2: DeleteShortcut of the uninstall key's "DisplayShortcut", when it is set. Always true.
bool DeleteShortcutFile();

// Step 3: deletes the uninstall key with everything below it; true when it was deleted. A key that
// stays is logged with the error.
bool DeleteUninstallKey();

// Step 3 and the very last deletions: DeleteUninstallKey, then, once the key has gone, the install
// folder's own remover.exe and remover.dat (ownFiles, as step 1 left them) by DeleteListedEntries,
// unless stop is set by then. A key that stays keeps the uninstaller it names. True when the key was
// deleted.
bool DeleteUninstallKeyAndOwnFiles(const JudgedInstallFolder& installFolder, const std::vector<std::wstring>& ownFiles,
                                   const std::atomic<bool>& stop);
