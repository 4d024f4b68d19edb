#include "ConfinedDelete.h"

#include "FileHelper.h"
#include "UniqueHandle.h"

#include <windows.h>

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

std::wstring FinalPath(HANDLE handle)
{
    std::vector<wchar_t> buffer(MAX_PATH + 8, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.assign(length + 1, L'\0');
    }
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

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool IsStrictlyBelow(const std::wstring& real, const std::wstring& folder)
{
    return !folder.empty() && real.size() > folder.size() + 1 && real[folder.size()] == L'\\' &&
           SameText(real.substr(0, folder.size()), folder);
}

bool MarkForDeletion(HANDLE handle, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Keeps the first entry that was left for where it lies, and the worst result.
struct Outcome {
    EConfinedDelete result = EConfinedDelete::Deleted;
    std::wstring outside;

    void LeftOutside(const std::wstring& path)
    {
        if (result != EConfinedDelete::Outside)
            outside = path;
        result = EConfinedDelete::Outside;
    }
    void Failed()
    {
        if (result == EConfinedDelete::Deleted)
            result = EConfinedDelete::Failed;
    }
};

// Deletes path, whose real location must be strictly below realFolder when parentReal is empty, or
// directly in the folder whose real location parentReal is.
void DeleteEntry(const std::wstring& path, const std::wstring& realFolder, const std::wstring& parentReal,
                 Outcome& outcome, bool top)
{
    // Longer paths are more than the file functions take.
    if (path.size() >= MAX_PATH) {
        outcome.Failed();
        return;
    }
    CScopedHandle entry(OpenEntry(path));
    if (!entry) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (top)
                outcome.result = EConfinedDelete::Missing;
            return;
        }
        outcome.Failed();
        return;
    }
    const std::wstring real = FinalPath(entry.Get());
    const bool inPlace = parentReal.empty() ? IsStrictlyBelow(real, realFolder)
                                            : IsStrictlyBelow(real, parentReal) && SameText(GetFolderPart(real), parentReal);
    if (!inPlace) {
        outcome.LeftOutside(path);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(entry.Get(), &info)) {
        outcome.Failed();
        return;
    }
    // A link or junction opened as itself goes as itself; its target is never entered.
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (folder) {
        for (const std::wstring& name : EntryNames(entry.Get()))
            DeleteEntry(path + L"\\" + name, realFolder, real, outcome, false);
    }
    if (!MarkForDeletion(entry.Get(), info.dwFileAttributes) && (!folder || outcome.result == EConfinedDelete::Deleted))
        outcome.Failed();
}

}  // namespace

std::wstring GetRealLocation(const std::wstring& path)
{
    CScopedHandle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return entry ? FinalPath(entry.Get()) : std::wstring();
}

EConfinedDelete DeleteConfined(const std::wstring& path, const std::wstring& realFolder, std::wstring& outside)
{
    outside.clear();
    Outcome outcome;
    DeleteEntry(path, realFolder, std::wstring(), outcome, true);
    outside = outcome.outside;
    return outcome.result;
}
