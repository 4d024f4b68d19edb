#include "SafeReplace.h"

#include "ConfinedDelete.h"
#include "PathText.h"
#include "RandomDigits.h"
#include "RealLocation.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kTemporaryStem[] = L"~vemo";
const wchar_t kTemporaryExtension[] = L".tmp";
const size_t kTemporaryDigits = 12;
// A name of the form is taken when a file of that name exists; another is drawn.
const int kNameAttempts = 16;
// The longest record read back: it names a file or two.
const DWORD kRecordReadLimit = 256 * 1024;

// The record replacements are noted in, while one is open.
CTemporaryRecord* g_record = nullptr;

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// A temporary name with digits from the system's random generator; empty when it fails.
std::wstring NewTemporaryName()
{
    const std::wstring digits = RandomHexDigits(kTemporaryDigits);
    return digits.empty() ? std::wstring() : kTemporaryStem + digits + kTemporaryExtension;
}

// folder (a real location; a drive's root ends in its separator) joined with name.
std::wstring InFolder(const std::wstring& folder, const std::wstring& name)
{
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

std::wstring LastComponent(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// True when place is a link: opened as itself where the system can, or followed to wherever it
// leads (then it does not really lie at place).
bool IsLinkAt(const std::wstring& place, const std::wstring& realFolder, const std::wstring& name)
{
    CScopedHandle entry(CreateFileW(place.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    EntryFacts facts;
    return entry && GetEntryFacts(entry.Get(), facts) &&
           ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !IsRealLocationOf(GetRealLocationOf(entry.Get(), place), realFolder, name));
}

// ERROR_SUCCESS when place (a path in its folder's real location) is missing, a link (replaced,
// never followed) or a file that can be replaced now.
DWORD CheckReplaceable(const std::wstring& place, const std::wstring& realFolder, const std::wstring& name)
{
    const DWORD attributes = GetFileAttributesW(place.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    DWORD error = ERROR_SUCCESS;
    // Checked here, not left to the system: not every file system enforces the attribute for an
    // administrator.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_ACCESS_DENIED;
    } else {
        // A file that its user holds open (a running program, a file locked without sharing) cannot
        // be written, must not be replaced under its user either, and may not let its name go.
        CScopedHandle probe(CreateFileW(place.c_str(), GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
        if (!probe && GetLastError() != ERROR_FILE_NOT_FOUND)
            error = GetLastError();
    }
    // What stands in the way may be a link to a folder, a read-only file or a file in use elsewhere:
    // the link itself is what is replaced.
    if (error != ERROR_SUCCESS && IsLinkAt(place, realFolder, name))
        return ERROR_SUCCESS;
    return error;
}

// Makes the file name new in the folder open as folder (never one that exists), through that
// handle: it is made in the folder that was judged, whatever is renamed or linked meanwhile. Its
// deletion is not shared, so no other program can take its name while it is open. NULL with the
// reason in the last error.
HANDLE CreateNewIn(HANDLE folder, const std::wstring& name, DWORD attributes)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status = {};
    HANDLE file = nullptr;
    const NTSTATUS result = NtCreateFile(&file, GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, &object, &status,
                                         nullptr, attributes, FILE_SHARE_READ, FILE_CREATE,
                                         FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) {
        SetLastError(RtlNtStatusToDosError(result));
        return nullptr;
    }
    return file;
}

// Gives the open file the name name in the folder open as folder, replacing what is there: the
// file moved is the one open, and it goes where the folder really is. False with the reason in
// the last error.
bool RenameInto(HANDLE file, HANDLE folder, const std::wstring& name)
{
    const size_t nameBytes = name.size() * sizeof(wchar_t);
    // Some systems refuse a record shorter than the structure, as one of a name of one character is.
    const size_t size = std::max(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes, sizeof(FILE_RENAME_INFORMATION));
    std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG) + 1);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    memcpy(rename->FileName, name.data(), nameBytes);
    IO_STATUS_BLOCK status = {};
    const NTSTATUS result = NtSetInformationFile(file, &status, rename, static_cast<ULONG>(size), FileRenameInformation);
    if (result < 0) {
        SetLastError(RtlNtStatusToDosError(result));
        return false;
    }
    return true;
}

// Marks the open file for deletion when its handle closes; what was made is what goes.
bool RemoveOpenFile(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

bool IsTemporaryName(const std::wstring& name)
{
    const size_t stem = wcslen(kTemporaryStem);
    const size_t extension = wcslen(kTemporaryExtension);
    if (name.size() != stem + kTemporaryDigits + extension || name.compare(0, stem, kTemporaryStem) != 0 ||
        name.compare(stem + kTemporaryDigits, extension, kTemporaryExtension) != 0)
        return false;
    for (size_t i = stem; i < stem + kTemporaryDigits; ++i) {
        if (!IsHexDigit(name[i]))
            return false;
    }
    return true;
}

bool CHeldFolder::Open(const std::wstring& folder, const std::wstring& realRoot)
{
    Close();
    const std::wstring spelt = folder.empty() ? L"." : folder;
    // A drive alone ("C:") is its root here, not the drive's current folder.
    const std::wstring path = ToLongPathForm(spelt.back() == L':' ? spelt + L"\\" : spelt);
    CScopedHandle handle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
    EntryFacts facts;
    if (!handle || !GetEntryFacts(handle.Get(), facts) || !(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD error = handle ? ERROR_PATH_NOT_FOUND : GetLastError();
        SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
        return false;
    }
    const std::wstring real = GetRealLocationOf(handle.Get(), path);
    if (real.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!IsRealLocationWithin(real, realRoot)) {
        SetLastError(kErrorOutsideItsPlace);
        return false;
    }
    m_handle = std::move(handle);
    m_folder = folder;
    m_realRoot = realRoot;
    m_real = real;
    return true;
}

void CHeldFolder::Close()
{
    m_handle.Close();
    m_folder.clear();
    m_realRoot.clear();
    m_real.clear();
}

bool CHeldFolder::Holds(const std::wstring& folder, const std::wstring& realRoot) const
{
    return m_handle && folder == m_folder && realRoot == m_realRoot;
}

CReplacement::~CReplacement()
{
    if (!m_file || m_placed)
        return;
    if (!RemoveOpenFile(m_file.Get()) && g_record)
        g_record->NoteLeft(m_temporary);
}

bool CReplacement::Begin(const std::wstring& target, const std::wstring& realRoot, DWORD attributes, CHeldFolder* held)
{
    const std::wstring name = LastComponent(target);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::wstring folder = target.size() > name.size() ? target.substr(0, target.size() - name.size() - 1) : L"";
    m_folder = held ? held : &m_ownFolder;
    if (!m_folder->Holds(folder, realRoot) && !m_folder->Open(folder, realRoot))
        return false;
    const std::wstring& realFolder = m_folder->RealLocation();
    m_name = name;
    m_place = InFolder(realFolder, name);
    DWORD error = CheckReplaceable(m_place, realFolder, name);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    attributes &= ~FILE_ATTRIBUTE_READONLY;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring temporaryName = NewTemporaryName();
        if (temporaryName.empty()) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        const std::wstring temporary = InFolder(realFolder, temporaryName);
        if (g_record)
            g_record->Note(temporary);
        m_file.Reset(CreateNewIn(m_folder->Handle(), temporaryName, attributes ? attributes : FILE_ATTRIBUTE_NORMAL));
        if (m_file) {
            m_temporary = temporary;
            return true;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    SetLastError(error);
    return false;
}

bool CReplacement::Place()
{
    if (!m_file || m_placed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!RenameInto(m_file.Get(), m_folder->Handle(), m_name))
        return false;
    m_placed = true;
    m_ownFolder.Close();
    return true;
}

bool ReplaceFileSafely(const std::wstring& target, const std::wstring& realRoot,
                       const std::function<bool(HANDLE file)>& fill, DWORD attributes, CHeldFolder* held)
{
    CReplacement replacement;
    if (!replacement.Begin(target, realRoot, attributes, held))
        return false;
    SetLastError(ERROR_SUCCESS);
    if (fill(replacement.File()) && replacement.Place())
        return true;
    DWORD error = GetLastError();
    // A failure must never read as success, whatever the writer left in the last error.
    if (error == ERROR_SUCCESS)
        error = ERROR_WRITE_FAULT;
    SetLastError(error);
    return false;
}

bool CopyFileSafely(const std::wstring& source, const std::wstring& target, const std::wstring& realRoot,
                    CHeldFolder* held)
{
    CScopedHandle from(CreateFileW(ToLongPathForm(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    FILE_BASIC_INFO info = {};
    if (!from || !GetFileInformationByHandleEx(from.Get(), FileBasicInfo, &info, sizeof info))
        return false;
    const DWORD attributes = info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    return ReplaceFileSafely(
        target, realRoot,
        [&](HANDLE file) {
            std::vector<char> chunk(256 * 1024);
            DWORD got = 0;
            for (;;) {
                if (!ReadFile(from.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
                    return false;
                if (got == 0)
                    break;
                const DWORD error = WriteWhole(file, chunk.data(), got);
                if (error != ERROR_SUCCESS) {
                    SetLastError(error);
                    return false;
                }
            }
            // The source's times; its attributes were given to the new file when it was made.
            FILE_BASIC_INFO times = info;
            times.ChangeTime.QuadPart = 0;
            times.FileAttributes = 0;
            return SetFileInformationByHandle(file, FileBasicInfo, &times, sizeof times) != FALSE;
        },
        attributes, held);
}

CTemporaryRecord::~CTemporaryRecord()
{
    Close();
}

bool CTemporaryRecord::Open(const std::wstring& path, const std::wstring& realRoot)
{
    Close();
    // What a run that was cut short named: read as it is, since only files of the temporary name
    // that really lie in realRoot are ever removed.
    std::wstring earlier;
    {
        CScopedHandle old(CreateFileW(ToLongPathForm(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
        LARGE_INTEGER size = {};
        DWORD got = 0;
        if (old && GetFileSizeEx(old.Get(), &size) && size.QuadPart > 0 && size.QuadPart <= kRecordReadLimit) {
            earlier.resize(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t));
            if (!ReadFile(old.Get(), &earlier[0], static_cast<DWORD>(earlier.size() * sizeof(wchar_t)), &got, nullptr))
                got = 0;
            earlier.resize(got / sizeof(wchar_t));
        }
    }
    std::vector<std::wstring> kept;
    size_t at = 0;
    while (at < earlier.size()) {
        size_t end = earlier.find(L"\r\n", at);
        if (end == std::wstring::npos)
            end = earlier.size();
        const std::wstring left = earlier.substr(at, end - at);
        at = end + 2;
        const DWORD attributes = GetFileAttributesW(left.c_str());
        // One that cannot go now (another program holds it open) is named again, for a later run.
        if (IsTemporaryName(LastComponent(left)) && attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY) && DeleteConfined(left, realRoot).result == EConfinedDelete::Failed)
            kept.push_back(left);
    }
    std::unique_ptr<CReplacement> record(new CReplacement);
    if (!record->Begin(path, realRoot) || !record->Place())
        return false;
    m_record = std::move(record);
    m_left = std::move(kept);
    if (!m_left.empty())
        Write(std::wstring());
    g_record = this;
    return true;
}

void CTemporaryRecord::Close()
{
    if (g_record == this)
        g_record = nullptr;
    m_left.clear();
    m_length = 0;
    m_record.reset();
}

void CTemporaryRecord::Note(const std::wstring& temporary)
{
    Write(temporary);
}

void CTemporaryRecord::Write(const std::wstring& temporary)
{
    std::wstring text;
    for (const std::wstring& left : m_left)
        text += left + L"\r\n";
    if (!temporary.empty())
        text += temporary + L"\r\n";
    // Written over what is there and never cut short, which some systems make cost a round trip to
    // a server for every file written: what a longer text before left behind is covered by empty
    // lines, which name nothing.
    while (text.size() < m_length)
        text += L"\r\n";
    const HANDLE file = m_record->File();
    LARGE_INTEGER start = {};
    // Nothing is recorded when the record cannot be written: the replacement goes on all the same.
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        WriteWhole(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    // (A write that failed may have left part of the text.)
    m_length = text.size();
}

void CTemporaryRecord::NoteLeft(const std::wstring& temporary)
{
    m_left.push_back(temporary);
}

DWORD WriteWhole(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr))
        return GetLastError();
    return written == size ? ERROR_SUCCESS : ERROR_DISK_FULL;
}
