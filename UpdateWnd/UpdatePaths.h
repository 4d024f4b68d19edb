// Where an update keeps its files, all derived from the updater's own folder (no trailing
// separator), which lies in a subfolder of the client's folder: C:\Games\Client\Updater.
#pragma once

#include <string>

// The download folder: updater folder + "\\downfile". Archives and the staging folder lie in it.
std::wstring DownloadFolder(const std::wstring& exeFolder);

// The name of the client's folder ("Client"): the second-to-last piece of the updater's folder,
// split at "/" when it holds one and at "\\" otherwise (runs of separators count as one, a trailing
// one adds no piece, a leading one gives an empty first piece), after a round trip through UTF-8.
// Empty when there is no such piece. It names the staging folder.
std::wstring ClientFolderName(const std::wstring& exeFolder);

// The client's folder ("C:\\Games\\Client"): the updater's folder up to its last backslash. False,
// with clientFolder empty, when the updater's folder has fewer than three backslash-separated
// pieces (an updater in a drive's root or directly below it has no client folder above it).
bool GetClientFolder(const std::wstring& exeFolder, std::wstring& clientFolder);

// The staging folder: download folder + "\\" + the client folder's name.
std::wstring StagingFolder(const std::wstring& exeFolder);

// The record of the new files being written, in the download folder: kTemporaryRecordName. A run
// that was cut short leaves it for the next, which removes the files it names.
extern const wchar_t kTemporaryRecordName[];  // "~vemo-temporary.lst"
std::wstring TemporaryRecordFile(const std::wstring& exeFolder);

// The fall-back archive inside the staging folder: staging folder + "\\patch.zip".
std::wstring FallbackArchive(const std::wstring& exeFolder);

// The file name a patch archive is stored under: the last piece of its address split at "/" and
// "\\" (a trailing separator adds no piece; a query or fragment stays part of it). False when that
// piece is not a plain file name (IsPlainFileName): such an address cannot name a file of the
// download folder and the patch cannot be downloaded.
bool ArchiveNameFromUrl(const std::wstring& url, std::wstring& name);
