#include "RealLocation.h"

#include "PathText.h"
#include "UniqueHandle.h"

#include <winternl.h>

#include <vector>

namespace {

// "\\\\?\\C:" of "\\\\?\\C:\\...", "\\\\?\\UNC" of "\\\\?\\UNC\\server\\share\\...": what precedes the path that the
// system gives for a file on its volume. Empty for any other form.
std::wstring VolumePrefix(const std::wstring& longPath)
{
    if (longPath.size() >= 7 && longPath.compare(0, 4, L"\\\\?\\") == 0 && longPath[5] == L':' && longPath[6] == L'\\')
        return longPath.substr(0, 6);
    if (longPath.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return longPath.substr(0, 7);
    return std::wstring();
}

// Where the entry open as handle really lies, in the "\\\\?\\" form; empty when the system does not
// say. Some systems give the whole path only up to MAX_PATH: beyond it, the entry's path on its
// volume is read instead and put behind volume (a VolumePrefix result).
std::wstring FinalPath(HANDLE handle, const std::wstring& volume)
{
    std::vector<wchar_t> buffer(MAX_PATH + 8, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            break;
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.assign(length + 1, L'\0');
    }
    if (volume.empty())
        return std::wstring();
    std::vector<ULONGLONG> name((sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t)) / sizeof(ULONGLONG) + 1);
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, name.data(), static_cast<DWORD>(name.size() * sizeof(ULONGLONG))))
        return std::wstring();
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(name.data());
    const std::wstring path(info->FileName, info->FileNameLength / sizeof(wchar_t));
    return !path.empty() && path[0] == L'\\' ? volume + path : std::wstring();
}

}  // namespace

bool GetEntryFacts(HANDLE handle, EntryFacts& facts)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    FILE_STANDARD_INFO standard = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false;
    FILE_INTERNAL_INFORMATION internal = {};
    IO_STATUS_BLOCK status = {};
    if (NtQueryInformationFile(handle, &status, &internal, sizeof internal, FileInternalInformation) < 0) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    facts.attributes = tag.FileAttributes;
    facts.names = standard.NumberOfLinks;
    facts.index = static_cast<ULONGLONG>(internal.IndexNumber.QuadPart);
    return true;
}

bool IsRealLocationBelow(const std::wstring& real, const std::wstring& realFolder)
{
    // A drive's root is given with its separator ("\\\\?\\C:\\"), every other folder without one.
    const size_t length = !realFolder.empty() && realFolder.back() == L'\\' ? realFolder.size() - 1 : realFolder.size();
    return length > 0 && real.size() > length + 1 && real[length] == L'\\' && SamePathText(real.substr(0, length),
                                                                                       realFolder.substr(0, length));
}

bool IsRealLocationWithin(const std::wstring& real, const std::wstring& realFolder)
{
    return (!realFolder.empty() && SamePathText(real, realFolder)) || IsRealLocationBelow(real, realFolder);
}

bool IsRealLocationOf(const std::wstring& real, const std::wstring& realFolder, const std::wstring& name)
{
    return !name.empty() && IsRealLocationBelow(real, realFolder) && real.size() > name.size() &&
           real[real.size() - name.size() - 1] == L'\\' && SamePathText(real.substr(real.size() - name.size()), name) &&
           SamePathText(GetFolderPart(real), realFolder.back() == L'\\' ? realFolder.substr(0, realFolder.size() - 1)
                                                                     : realFolder);
}

std::wstring GetRealLocationOf(HANDLE handle, const std::wstring& path)
{
    return FinalPath(handle, VolumePrefix(ToLongPathForm(path)));
}

std::wstring GetRealLocation(const std::wstring& path)
{
    // A drive alone ("C:") is its root here, not the drive's current folder.
    const bool driveAlone = !path.empty() && path.back() == L':';
    const std::wstring longPath = ToLongPathForm(driveAlone ? path + L"\\" : path);
    CScopedHandle entry(CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return entry ? FinalPath(entry.Get(), VolumePrefix(longPath)) : std::wstring();
}
