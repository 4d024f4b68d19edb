#include "FileHelper.h"

#include "PathText.h"
#include "RealLocation.h"
#include "SafeReplace.h"
#include "UniqueHandle.h"

#include <shlwapi.h>

#include <io.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace {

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
    // Held while its files are copied into it: it is judged once for all of them.
    CHeldFolder into;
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
        } else if (!CopyFileSafely(from, to, realRoot, &into)) {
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
