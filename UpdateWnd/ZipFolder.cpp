/*
 * Packs a folder tree into an archive and unpacks an archive into a folder, through the ZipArchive
 * reader and writer. ZipFolder stores the root and archive path in members before AddFolderTree
 * walks the tree, because MakeRelativeName strips that root and the walk skips that archive.
 * UnzipTo reads the entry count from index -1, then looks up and extracts each entry in order,
 * stopping at the first failure. On failure, both close their handle while keeping the last error
 * of the failing step.
 */
#include "ZipFolder.h"

#include "SafeReplace.h"
#include "ZipArchive.h"

#include <cerrno>
#include <cwchar>

namespace {

// Same count as ZipEntryInfo::name; CopyPathString refuses any text of this length or more, so the
// terminator always fits.
const size_t kPathBufferSize = 260;

// Closes the archive, keeping the error that made the caller give up.
void CloseKeepingError(CZipHandle& zip)
{
    // Closing makes further calls that can overwrite the last error, so the caller's error is
    // saved first and restored after.
    const DWORD error = GetLastError();
    zip.Close();
    SetLastError(error);
}

}  // namespace

void AppendBackslash(std::wstring& text)
{
    if (!text.empty() && text.back() != L'\\')
        text += L'\\';
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int CopyPathString(wchar_t* dst, const wchar_t* src)
{
    // Checked here: an overlong text would reach the run-time's invalid-parameter handler.
    if (!dst || !src || wcslen(src) >= kPathBufferSize) {
        // The destination is left empty, so a caller never reads old text after a refusal.
        if (dst)
            dst[0] = L'\0';
        return ERANGE;
    }
    return wcscpy_s(dst, kPathBufferSize, src);
}

CZipFolder::CZipFolder() {}

CZipFolder::~CZipFolder() {}

bool CZipFolder::UnzipTo(const wchar_t* zipPath, const wchar_t* folder, const char* password)
{
    if (!zipPath || !folder)
        return false;
    if (!IsExistingFile(zipPath))
        return false;
    // The result is not checked here: ZipReaderSetBaseFolder needs an existing folder, so one that
    // could not be made fails there.
    CreateFolderPath(folder);

    CZipHandle zip(ZipReaderOpen(zipPath, password));
    if (!zip)
        return false;
    ZipEntryInfo record;
    if (ZipReaderSetBaseFolder(zip.Get(), folder) != 0 || ZipReaderGetEntry(zip.Get(), -1, record) != 0) {
        CloseKeepingError(zip);
        return false;
    }
    // Index -1 puts the entry count in record.index; for a count of 3, entries 0, 1 and 2 are each
    // looked up, then extracted under the cleaned name.
    const int count = record.index;
    for (int i = 0; i < count; i++) {
        if (ZipReaderGetEntry(zip.Get(), i, record) != 0 || ZipReaderExtractEntry(zip.Get(), i, record.name) != 0) {
            CloseKeepingError(zip);
            return false;
        }
    }
    zip.Close();
    return true;
}

BOOL CZipFolder::ZipFolder(const wchar_t* folder, const wchar_t* zipPath, const char* password)
{
    if (!zipPath || !folder)
        return FALSE;
    if (!IsExistingFolder(folder))
        return FALSE;
    const std::wstring path(zipPath);
    // A folder part and a file name are both needed: "C:\\out\\a.zip" gives 6 and the folder
    // "C:\\out\\", while "a.zip" and "C:\\out\\" are refused.
    const size_t lastSeparator = path.rfind(L'\\');
    if (lastSeparator == std::wstring::npos || lastSeparator + 1 == path.size())
        return FALSE;
    m_strZipPath = path;
    m_strRoot = folder;

    CreateFolderPath(path.substr(0, lastSeparator + 1).c_str());
    CZipHandle zip(ZipWriterCreate(zipPath, password));
    if (!zip)
        return FALSE;
    // A partial archive would be taken for the whole tree by whoever finds it: it never takes the
    // archive's place.
    if (!AddFolderTree(zip.Get(), m_strRoot)) {
        const DWORD error = GetLastError();
        // Release hands the handle over, so CZipHandle does not close it again as a finished
        // archive.
        ZipWriterAbandon(zip.Release());
        SetLastError(error);
        return FALSE;
    }
    // False when ZipWriterClose returns non-zero, so the archive was not completed.
    if (!zip.Close()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return GetFileAttributesW(zipPath) != INVALID_FILE_ATTRIBUTES;
}

bool CZipFolder::AddFolderTree(ZipHandle* zip, const std::wstring& folder)
{
    std::wstring prefix(folder);
    AppendBackslash(prefix);
    WIN32_FIND_DATAW data;
    // With prefix "C:\\src\\" this lists "C:\\src\\*.*"; a folder that cannot be listed fails with
    // FindFirstFileW's error.
    CFindHandle find(FindFirstFileW((prefix + L"*.*").c_str(), &data));
    if (!find)
        return false;
    bool allAdded = true;
    do {
        const std::wstring entryName(data.cFileName);
        // Inside do-while, continue goes to the condition, so FindNextFileW still advances.
        if (entryName == L"." || entryName == L"..")
            continue;
        const std::wstring fullPath = prefix + entryName;
        std::wstring name;
        // A folder's entry is written before its recursion, so its contents follow it in the
        // archive.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            MakeRelativeName(fullPath, name);
            if (ZipWriterAddFolder(zip, name.c_str()) != 0 || !AddFolderTree(zip, fullPath))
                allAdded = false;
        } else if (_wcsicmp(fullPath.c_str(), m_strZipPath.c_str()) != 0 && !IsTemporaryName(entryName)) {
            // (A file of the temporary form is one being written now, the archive itself among them.)
            MakeRelativeName(fullPath, name);
            if (ZipWriterAddFile(zip, name.c_str(), fullPath.c_str()) != 0)
                allAdded = false;
        }
    } while (allAdded && FindNextFileW(find.Get(), &data));
    const DWORD error = GetLastError();
    find.Close();
    // The loop also ends when FindNextFileW fails; only ERROR_NO_MORE_FILES means the listing
    // finished. The error was saved before closing the search changed it.
    if (allAdded && error != ERROR_NO_MORE_FILES)
        allAdded = false;
    SetLastError(error);
    return allAdded;
}

bool CZipFolder::CreateFolderPath(const wchar_t* path)
{
    if (!path)
        return false;
    if (IsExistingFolder(path))
        return true;
    wchar_t copy[kPathBufferSize];
    if (CopyPathString(copy, path) != 0)
        return false;

    std::wstring prefix;
    const wchar_t* at = copy;
    // Each component is appended with "\\" and created when missing: "C:\\a/b" checks "C:\\",
    // "C:\\a\\", "C:\\a\\b\\".
    while (*at) {
        while (*at == L'\\' || *at == L'/')
            at++;
        const wchar_t* end = at;
        while (*end && *end != L'\\' && *end != L'/')
            end++;
        // Only separators were left, as at a path's trailing "\\".
        if (end == at)
            break;
        prefix.append(at, end - at);
        prefix += L'\\';
        if (!IsExistingFolder(prefix) && !CreateDirectoryW(prefix.c_str(), nullptr))
            return false;
        at = end;
    }
    return true;
}

void CZipFolder::MakeRelativeName(const std::wstring& fullPath, std::wstring& name)
{
    name = fullPath;
    // With the root "C:\\src", "C:\\SRC\\a.txt" becomes "\\a.txt", and the writer turns that "\\"
    // into "/". A path outside the root stays whole.
    if (_wcsnicmp(fullPath.c_str(), m_strRoot.c_str(), m_strRoot.size()) == 0)
        name = fullPath.substr(m_strRoot.size());
}
