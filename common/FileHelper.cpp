#include "FileHelper.h"

#include "ConfinedDelete.h"
#include "SafeReplace.h"
#include "UniqueHandle.h"

#include <shlwapi.h>

#include <io.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";

// Formats through msvcrt, whose "%s" takes wide text.
void WriteError(wchar_t* errText, int errCapacity, const wchar_t* format, ...)
{
    if (!errText || errCapacity < 0)
        return;
    va_list args;
    va_start(args, format);
    _vsnwprintf_s(errText, static_cast<size_t>(errCapacity) + 1, _TRUNCATE, format, args);
    va_end(args);
}

} // namespace

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || wcschr(L"<>:\"|?*\\/", c))
            return false;
    }
    if (name.back() == L'.' || name.back() == L' ')
        return false;
    // A device name is one whatever follows its first dot, blanks before the dot included.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (stem == device)
            return false;
    }
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0);
    if (numbered && ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
                     stem[3] == L'\u00B3'))
        return false;
    return true;
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveRootedPath(const std::wstring& path)
{
    const wchar_t letter = path.empty() ? L'\0' : path[0];
    return path.size() >= 3 && ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) &&
           path[1] == L':' && IsPathSeparator(path[2]);
}

bool IsNetworkPath(const std::wstring& path)
{
    return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

BOOL FileExists(const wchar_t* path)
{
    if (!path || !*path)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    return GetFileAttributesExW(path, GetFileExInfoStandard, &attributes);
}

BOOL CreateFolder(const std::wstring& path)
{
    if (PathIsDirectoryW(path.c_str()))
        return TRUE;
    return CreateDirectoryW(path.c_str(), nullptr);
}

std::wstring GetFullPath(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::wstring();
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    full.resize(size);
    return full;
}

namespace {

// The long form of a full path that exists (short 8.3 names spelled out); the path itself otherwise.
std::wstring LongForm(const std::wstring& full)
{
    DWORD size = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (size == 0)
        return full;
    std::wstring longPath(size, L'\0');
    size = GetLongPathNameW(full.c_str(), &longPath[0], size);
    longPath.resize(size);
    return longPath;
}

}  // namespace

bool SamePathText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool IsPathBelowFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty())
        return false;
    std::wstring base = LongForm(GetFullPath(folder));
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    const std::wstring full = LongForm(GetFullPath(path));
    return !base.empty() && full.size() > base.size() + 1 && full[base.size()] == L'\\' &&
           CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(),
                                static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ToLongPathForm(const std::wstring& path)
{
    if (path.compare(0, 4, kLongPrefix) == 0)
        return path;
    const std::wstring full = GetFullPath(path);
    if (IsDriveRootedPath(full))
        return kLongPrefix + full;
    if (IsNetworkPath(full) && full.compare(0, 4, L"\\\\.\\") != 0)
        return std::wstring(kLongPrefix) + L"UNC" + full.substr(1);
    return full.empty() ? path : full;
}

std::wstring GetFolderPart(const std::wstring& path)
{
    size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos)
        separator = path.rfind(L'/');
    if (separator == std::wstring::npos)
        return path;
    return path.substr(0, separator);
}

std::wstring GetExeFolder(HMODULE module)
{
    // A path that fills the buffer may have been cut: grow it until the whole path fits.
    std::vector<wchar_t> buffer(512, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size() || buffer.size() >= 32768) {
            buffer[length < buffer.size() ? length : buffer.size() - 1] = L'\0';
            break;
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
    const std::wstring path(buffer.data());
    if (path.find_last_of(L"\\/") == std::wstring::npos)
        OutputDebugStringW(L"获取程序路径出错\n");
    return GetFolderPart(path);
}

namespace {

// Copies srcFolder's entries onto dstFolder, whose real location lies within realRoot, the real
// location of topFolder (the folder the copy was asked to go to).
bool CopyTree(const std::wstring& source, const std::wstring& target, const std::wstring& realRoot,
              const std::wstring& topFolder, wchar_t* errText, int errCapacity)
{
    const std::wstring pattern = source + L"\\*.*";
    _wfinddata_t found;
    CCrtFindHandle search(_wfindfirst(pattern.c_str(), &found));
    if (!search) {
        WriteError(errText, errCapacity, L"查找文件失败[%s]", pattern.c_str());
        return false;
    }
    do {
        if (std::wcscmp(found.name, L".") == 0 || std::wcscmp(found.name, L"..") == 0)
            continue;
        const std::wstring from = source + L"\\" + found.name;
        const std::wstring to = target + L"\\" + found.name;
        if (found.attrib & _A_SUBDIR) {
            if (!CreateFolder(to)) {
                WriteError(errText, errCapacity, L"创建文件夹[%s]失败", found.name);
                return false;
            }
            // A folder of that name may be a link or junction that leads out of the place.
            if (!IsRealLocationWithin(GetRealLocation(to), realRoot)) {
                WriteError(errText, errCapacity, L"[%s]不在[%s]之内,未写入", to.c_str(), topFolder.c_str());
                return false;
            }
            if (!CopyTree(from, to, realRoot, topFolder, errText, errCapacity))
                return false;
        } else if (!CopyFileSafely(from, to, realRoot)) {
            const DWORD error = GetLastError();
            if (error == kErrorOutsideItsPlace)
                WriteError(errText, errCapacity, L"[%s]不在[%s]之内,未写入", target.c_str(), topFolder.c_str());
            else
                WriteError(errText, errCapacity, L"[%s]新文件覆盖[%s]失败,err=%ld", from.c_str(), to.c_str(),
                           static_cast<long>(error));
            return false;
        }
    } while (_wfindnext(search.Get(), &found) == 0);
    return true;
}

}  // namespace

bool CopyFolderRecursive(const wchar_t* srcFolder, const wchar_t* dstFolder, wchar_t* errText, int errCapacity)
{
    const std::wstring source(srcFolder ? srcFolder : L"");
    const std::wstring target(dstFolder ? dstFolder : L"");
    // An empty folder name would turn into the root of the current drive.
    if (source.empty() || target.empty()) {
        WriteError(errText, errCapacity, L"查找文件失败[%s]", (source + L"\\*.*").c_str());
        return false;
    }
    // Links above the target folder are its own business: the copy stays where it really is.
    return CopyTree(source, target, GetRealLocation(target), target, errText, errCapacity);
}
