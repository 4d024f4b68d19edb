#include "RelaunchCopy.h"

#include "ConfinedDelete.h"
#include "PathText.h"
#include "RealLocation.h"
#include "RelaunchFolder.h"
#include "SafeReplace.h"

#include <sddl.h>

#include <vector>

namespace {

// SYSTEM and administrators: full access; users: read and run (FILE_GENERIC_READ |
// FILE_GENERIC_EXECUTE), for the folder and what is made in it. The owner-rights entry takes the
// owner's implicit right to change the access list away: an owner that is the user's own account
// may read and run, no more. Protected: nothing is inherited from TEMP, which the user may change.
const wchar_t kRelaunchFolderSecurity[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;OW)";

// True when the file open as file holds exactly bytes, read from its start.
bool HoldsBytes(HANDLE file, const std::string& bytes)
{
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> buffer(64 * 1024);
    size_t at = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return false;
        if (read == 0)
            return at == bytes.size();
        if (read > bytes.size() - at || bytes.compare(at, read, buffer.data(), read) != 0)
            return false;
        at += read;
    }
}

}  // namespace

bool CreateRelaunchFolder(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kRelaunchFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    const CLocalMemory owned(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    return CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
}

CScopedHandle WriteHeldFile(const std::wstring& path, const std::string& bytes, DWORD& error)
{
    CScopedHandle writer(
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writer) {
        error = GetLastError();
        return CScopedHandle();
    }
    error = bytes.size() > MAXDWORD ? ERROR_FILE_TOO_LARGE
                                    : WriteWhole(writer.Get(), bytes.data(), static_cast<DWORD>(bytes.size()));
    if (error != ERROR_SUCCESS)
        return CScopedHandle();
    // The writer becomes the hold through a second handle that shares writing with it, opened from
    // it and not by path: at no moment may the file be renamed or replaced. Once the writer has
    // gone, another program may open the file for writing until the hold is open; the hold then
    // reads back what it holds.
    CScopedHandle bridge(ReOpenFile(writer.Get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
    if (!bridge || !writer.Close()) {
        error = GetLastError();
        return CScopedHandle();
    }
    CScopedHandle held(ReOpenFile(bridge.Get(), GENERIC_READ, FILE_SHARE_READ, 0));
    if (!held) {
        error = GetLastError();
        return CScopedHandle();
    }
    if (!HoldsBytes(held.Get(), bytes)) {
        error = ERROR_FILE_CORRUPT;
        return CScopedHandle();
    }
    return held;
}

bool FileHolds(const std::wstring& path, const std::string& bytes)
{
    const CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file && HoldsBytes(file.Get(), bytes);
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    const CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > MAXDWORD) {
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

CScopedHandle HoldForReading(const std::wstring& path)
{
    return CScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

void RemoveEarlierCopies(const std::wstring& temp, const std::wstring& ownFolder)
{
    const std::wstring realTemp = GetRealLocation(temp);
    if (realTemp.empty())
        return;
    WIN32_FIND_DATAW entry = {};
    CFindHandle find(FindFirstFileW((temp + L"\\" + kRelaunchFolderStem + L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        const std::wstring name = entry.cFileName;
        const std::wstring folder = temp + L"\\" + name;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !IsRelaunchFolderName(name) || SamePathText(folder, ownFolder))
            continue;
        const std::wstring realFolder = GetRealLocation(folder);
        if (!IsRealLocationOf(realFolder, realTemp, name))
            continue;
        // Each delete judges its entry again, through the handle it deletes: a folder swapped for a
        // link since it was judged above leads no delete elsewhere. Only what the relaunch makes
        // there goes, the data file first: a copy in use holds it.
        if (DeleteDirectlyIn(folder + L"\\remover.dat", realFolder).result == EConfinedDelete::Failed)
            continue;
        DeleteDirectlyIn(folder + L"\\remover.exe", realFolder);
        DeleteEmptyFolderDirectlyIn(folder, realTemp);
    } while (FindNextFileW(find.Get(), &entry));
}
