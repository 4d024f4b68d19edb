// Replacing the client's files with the staged ones: the last step of an update.
#pragma once

#include <string>

// What became of the replacement.
enum class Replaced { Yes, No, Stopped };

// Copies the staging folder over the client's folder. When the copy fails, packs the staging folder
// into fallbackArchive (inside it) and unpacks that over the client's folder; the archive is deleted
// afterwards. A file already at fallbackArchive is one of the patches' own (an earlier run's archive
// is removed before the patches are unpacked): packing would overwrite it, so there is no fall-back
// then and the result is No. Stopped: the copy failed after the update was stopped (the window is
// closing), so no fall-back was started. Failures are logged.
Replaced ReplaceClientFiles(const std::wstring& staging, const std::wstring& clientFolder,
                            const std::wstring& fallbackArchive);
