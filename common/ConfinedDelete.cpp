#include "ConfinedDelete.h"

#include "PathText.h"
#include "RealLocation.h"
#include "UniqueHandle.h"

#include <vector>

namespace {

// Opens the entry itself where the system can (a link rather than its target), for deletion. Where
// it really lies is read from this handle, and the handle is what is deleted: what was judged is
// what goes, whatever is renamed or linked meanwhile.
HANDLE OpenEntry(const std::wstring& path)
{
    return CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The names in the folder open as handle, without "." and "..": read through the handle itself, so
// they are the names in the folder that was judged.
std::vector<std::wstring> EntryNames(HANDLE folder)
{
    std::vector<std::wstring> names;
    std::vector<ULONGLONG> buffer(8 * 1024);
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(ULONGLONG)))) {
        request = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                names.push_back(name);
            if (info->NextEntryOffset == 0)
                break;
            at += info->NextEntryOffset;
        }
    }
    return names;
}

// Marks the entry for deletion when its handle closes; false with the reason in the last error.
bool MarkForDeletion(HANDLE handle, const EntryFacts& info)
{
    const DWORD attributes = info.attributes;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        // The attribute belongs to the file, not to this name of it: another name keeps the file.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && info.names > 1) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Keeps the first entry left for each reason, and the worst result.
struct Outcome {
    ConfinedDeleteResult report;
    int left = 0;  // entries left so far, for either reason

    void LeftOutside(const std::wstring& spelt)
    {
        ++left;
        if (report.result != EConfinedDelete::Outside)
            report.outside = spelt;
        report.result = EConfinedDelete::Outside;
    }
    void Failed(const std::wstring& spelt, DWORD error)
    {
        ++left;
        if (report.failed.empty()) {
            report.failed = spelt;
            report.error = error;
        }
        if (report.result == EConfinedDelete::Deleted)
            report.result = EConfinedDelete::Failed;
    }
};

// What DeleteEntry takes of the entry it opened.
enum class EReach {
    Tree,         // the entry with everything below it
    EmptyFolder,  // a folder with nothing in it, and nothing else
};

// Deletes the entry opened through path (spelt as spelt in reports), whose real location must be
// strictly below realFolder when parentReal is empty, or directly in the folder whose real location
// parentReal is (under the name ownName, when one is given).
void DeleteEntry(const std::wstring& path, const std::wstring& spelt, const std::wstring& realFolder,
                 const std::wstring& parentReal, Outcome& outcome, bool top, const std::wstring& ownName = std::wstring(),
                 EReach reach = EReach::Tree)
{
    CScopedHandle entry(OpenEntry(path));
    if (!entry) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (top)
                outcome.report.result = EConfinedDelete::Missing;
            return;
        }
        outcome.Failed(spelt, error);
        return;
    }
    const std::wstring real = GetRealLocationOf(entry.Get(), realFolder);
    const bool inPlace = parentReal.empty() ? IsRealLocationBelow(real, realFolder)
                         : !ownName.empty()  ? IsRealLocationOf(real, parentReal, ownName)
                                             : IsRealLocationBelow(real, parentReal) && SamePathText(GetFolderPart(real), parentReal);
    if (!inPlace) {
        outcome.LeftOutside(spelt);
        return;
    }
    EntryFacts info;
    if (!GetEntryFacts(entry.Get(), info)) {
        outcome.Failed(spelt, GetLastError());
        return;
    }
    // A link or junction opened as itself goes as itself; its target is never entered.
    const bool folder = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Checked before the mark, which would first take a read-only attribute away.
    if (reach == EReach::EmptyFolder && (!folder || !EntryNames(entry.Get()).empty())) {
        outcome.Failed(spelt, folder ? ERROR_DIR_NOT_EMPTY : ERROR_DIRECTORY);
        return;
    }
    const int leftBefore = outcome.left;
    if (folder && reach == EReach::Tree) {
        // The contents are named from where the folder really is: the spelling given may differ
        // (trailing blanks and dots that the system drops), and the real form takes any length.
        for (const std::wstring& name : EntryNames(entry.Get()))
            DeleteEntry(real + L"\\" + name, spelt + L"\\" + name, realFolder, real, outcome, false);
    }
    // A folder whose contents were left stays for that reason, which has been told already.
    if (!MarkForDeletion(entry.Get(), info) && (!folder || outcome.left == leftBefore))
        outcome.Failed(spelt, GetLastError());
}

// DeleteEntry of path, which must be the entry of its own name directly in realFolder.
ConfinedDeleteResult DeleteOwnEntry(const std::wstring& path, const std::wstring& realFolder, EReach reach)
{
    Outcome outcome;
    std::wstring name = path;
    while (!name.empty() && IsPathSeparator(name.back()))
        name.pop_back();
    const size_t separator = name.find_last_of(L"\\/");
    if (separator != std::wstring::npos)
        name.erase(0, separator + 1);
    if (name.empty() || realFolder.empty()) {
        outcome.LeftOutside(path);
        return outcome.report;
    }
    DeleteEntry(ToLongPathForm(path), path, realFolder, realFolder, outcome, true, name, reach);
    return outcome.report;
}

}  // namespace

ConfinedDeleteResult DeleteConfined(const std::wstring& path, const std::wstring& realFolder)
{
    Outcome outcome;
    DeleteEntry(ToLongPathForm(path), path, realFolder, std::wstring(), outcome, true);
    return outcome.report;
}

ConfinedDeleteResult DeleteDirectlyIn(const std::wstring& path, const std::wstring& realFolder)
{
    return DeleteOwnEntry(path, realFolder, EReach::Tree);
}

ConfinedDeleteResult DeleteEmptyFolderDirectlyIn(const std::wstring& path, const std::wstring& realFolder)
{
    return DeleteOwnEntry(path, realFolder, EReach::EmptyFolder);
}
