#include "ZipArchive.h"

#include "PathText.h"
#include "RealLocation.h"
#include "SafeReplace.h"
#include "WriteLogFile.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
// After the two above: it relies on their declarations.
#include <minizip/iowin32.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Size of one piece of data moved between an archive and a file.
const DWORD kChunkSize = 256 * 1024;
// General-purpose flag bits of an entry.
const unsigned long kFlagEncrypted = 0x0001;
const unsigned long kFlagUtf8Name = 0x0800;
// "Made by" host systems whose external attributes are MS-DOS attributes.
const unsigned long kHostMsDos = 0;
const unsigned long kHostNtfs = 10;
const DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Names without the UTF-8 flag are the Chinese archivers' code page, whatever the system's own is.
const UINT kStoredNameCodePage = 936;

// The name as stored in the archive: "/" separators, UTF-8 (written with the UTF-8 flag); false
// when it is not valid UTF-16.
bool ToStoredName(const wchar_t* name, bool folder, std::string& stored)
{
    std::wstring wide(name ? name : L"");
    for (wchar_t& c : wide)
        if (c == L'\\')
            c = L'/';
    if (folder && (wide.empty() || wide.back() != L'/'))
        wide += L'/';
    stored.clear();
    if (wide.empty())
        return true;
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    stored.resize(size);
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), &stored[0], size,
                        nullptr, nullptr);
    return true;
}

// An entry made on a system of MS-DOS attributes, whose archivers store names in the code page.
bool IsMadeOnDosOrNtfs(unsigned long versionMadeBy)
{
    const unsigned long host = versionMadeBy >> 8;
    return host == kHostMsDos || host == kHostNtfs;
}

// What the names of an archive without the UTF-8 flag look like, read as UTF-8. One archiver wrote
// them all in one encoding, so they are judged together.
class CUnflaggedNames {
public:
    void Add(const std::string& stored)
    {
        if (!stored.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored.data(),
                                                   static_cast<int>(stored.size()), nullptr, 0) <= 0)
            m_allValid = false;
        // In valid UTF-8 a byte from 0xE0 on starts a sequence of three or four bytes.
        for (const char c : stored)
            if (static_cast<unsigned char>(c) >= 0xE0)
                m_longSequence = true;
    }

    // True when reading the names as UTF-8 is the plausible reading: all of them are valid UTF-8
    // and they hold a character of three or more bytes, as every Chinese character is. Text made
    // only of two-byte sequences (U+0080 to U+07FF) is far likelier the Chinese code page, in which
    // many common characters (停, 止, 伟, 业) happen to form such sequences.
    bool AreUtf8() const { return m_allValid && m_longSequence; }

private:
    bool m_allValid = true;
    bool m_longSequence = false;
};

bool FromStoredName(const char* stored, unsigned long length, UINT codePage, std::wstring& name)
{
    name.clear();
    if (length == 0)
        return true;
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored, static_cast<int>(length), nullptr, 0);
    if (size <= 0)
        return false;
    name.resize(size);
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored, static_cast<int>(length), &name[0], size);
    return true;
}

// A component that Windows would shorten to "", "." or ".." by dropping trailing dots and spaces.
bool TrimsToDots(const std::wstring& component)
{
    size_t end = component.size();
    while (end > 0 && (component[end - 1] == L'.' || component[end - 1] == L' '))
        end--;
    return end == 0;
}

// The extraction name of a stored name (see ZipReaderGetEntry); false when it stays unsafe.
bool CleanEntryName(const std::wstring& stored, std::wstring& clean)
{
    std::wstring rest = stored;
    if (rest.size() >= 2 && rest[1] == L':')
        rest.erase(0, 2);
    if (rest.find(L':') != std::wstring::npos || rest.find(L'\0') != std::wstring::npos)
        return false;

    std::vector<std::wstring> components;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end]))
            end++;
        const std::wstring component = rest.substr(at, end - at);
        if (component == L"..")
            components.clear();
        else if (component.empty() || component == L".")
            ;
        else if (TrimsToDots(component))
            return false;
        else
            components.push_back(component);
        at = end + 1;
    }
    clean.clear();
    for (const std::wstring& component : components) {
        if (!clean.empty())
            clean += L'\\';
        clean += component;
    }
    return clean.size() < 260;
}

// True when the file is a ZIP archive without entries: the end record alone, with its comment.
// minizip takes an end record found at the very start of a file for a missing one and refuses it.
bool IsArchiveWithoutEntries(const wchar_t* path)
{
    const unsigned char kEndWithoutEntries[20] = {'P', 'K', 5, 6};
    unsigned char record[22];
    CScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size;
    DWORD got = 0;
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 22 || size.QuadPart > 22 + 0xFFFF ||
        !ReadFile(file.Get(), record, sizeof(record), &got, nullptr) || got != sizeof(record))
        return false;
    const unsigned commentLength = record[20] | (record[21] << 8);
    return memcmp(record, kEndWithoutEntries, sizeof(kEndWithoutEntries)) == 0 &&
           commentLength == size.QuadPart - 22;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

struct ZipHandle {
    bool isReader = false;
    zipFile writer = nullptr;
    unzFile reader = nullptr;       // NULL in a reader of an archive without entries
    bool hasPassword = false;
    std::string password;
    int currentIndex = -1;          // the reader's current entry, -1 before the first
    std::wstring base;              // the base folder, ending in exactly one separator
    std::wstring realBase;          // where the base folder really is: nothing is written outside it
    std::optional<bool> unflaggedNamesAreUtf8;  // judged when a name first needs it (CUnflaggedNames)
    std::unique_ptr<CReplacement> archive;  // the writer's new archive file, put in place when closed
    std::wstring lastCreatedFolder; // the folder the previous entry needed; it exists
    CHeldFolder folder;             // the folder the previous entry was written into, held
    std::vector<char> chunk;
};

namespace {

const char* PasswordOf(const ZipHandle* zip) { return zip->hasPassword ? zip->password.c_str() : nullptr; }

void SetPassword(ZipHandle* zip, const char* password)
{
    zip->hasPassword = password != nullptr;
    zip->password = password ? password : "";
}

// The DOS date and time and attributes to record for a file or folder.
void FillFileInfo(zip_fileinfo& info, const FILETIME* lastWrite, DWORD attributes)
{
    info = zip_fileinfo();
    FILETIME local;
    WORD date = 0, time = 0;
    if (lastWrite) {
        FileTimeToLocalFileTime(lastWrite, &local);
    } else {
        SYSTEMTIME now;
        GetLocalTime(&now);
        SystemTimeToFileTime(&now, &local);
    }
    FileTimeToDosDateTime(&local, &date, &time);
    info.dosDate = (static_cast<unsigned long>(date) << 16) | time;
    info.external_fa = attributes;
}

int OpenEntry(ZipHandle* zip, const std::string& name, const zip_fileinfo& info, int method, unsigned long crc,
              bool zip64)
{
    return zipOpenNewFileInZip4_64(zip->writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, PasswordOf(zip), crc, 0, kFlagUtf8Name, zip64 ? 1 : 0);
}

// The CRC-32 of the whole file, which an encrypted entry needs before its data.
bool FileCrc(HANDLE file, std::vector<char>& chunk, unsigned long& crc)
{
    crc = crc32(0, Z_NULL, 0);
    DWORD got = 0;
    do {
        if (!ReadFile(file, chunk.data(), kChunkSize, &got, nullptr))
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), got);
    } while (got > 0);
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

bool GoToEntry(ZipHandle* zip, int index)
{
    if (!zip->reader)
        return false;
    if (index < zip->currentIndex || zip->currentIndex < 0) {
        if (unzGoToFirstFile(zip->reader) != UNZ_OK)
            return false;
        zip->currentIndex = 0;
    }
    while (zip->currentIndex < index) {
        if (unzGoToNextFile(zip->reader) != UNZ_OK) {
            zip->currentIndex = -1;
            return false;
        }
        zip->currentIndex++;
    }
    return true;
}

// The record and the stored name's bytes of the reader's current entry; false for a name that holds
// a NUL or does not fit.
bool CurrentStoredName(unzFile reader, unz_file_info64& info, std::string& stored)
{
    char name[4096];
    if (unzGetCurrentFileInfo64(reader, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (info.size_filename >= sizeof(name) || strlen(name) != info.size_filename)
        return false;
    stored.assign(name, info.size_filename);
    return true;
}

// Whether the archive's names without the UTF-8 flag, all judged together, are UTF-8. The first
// call reads every name once; the reader then returns to its current entry.
bool AreUnflaggedNamesUtf8(ZipHandle* zip)
{
    if (!zip->unflaggedNamesAreUtf8) {
        CUnflaggedNames names;
        unz_file_info64 info;
        std::string stored;
        for (int at = unzGoToFirstFile(zip->reader); at == UNZ_OK; at = unzGoToNextFile(zip->reader))
            if (CurrentStoredName(zip->reader, info, stored) && !(info.flag & kFlagUtf8Name))
                names.Add(stored);
        zip->unflaggedNamesAreUtf8 = names.AreUtf8();
        const int index = zip->currentIndex;
        zip->currentIndex = -1;
        GoToEntry(zip, index);
    }
    return *zip->unflaggedNamesAreUtf8;
}

bool IsAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The code page of a stored name: UTF-8 with the UTF-8 flag; without it, UTF-8 too for an entry made
// on a Unix-like system when the archive's unflagged names are UTF-8 (Info-ZIP's zip on Linux
// stores names so, and unzip reads them so), otherwise the Chinese code page. ASCII reads the same
// in both, and costs no judgement.
UINT StoredNameCodePage(ZipHandle* zip, const unz_file_info64& info, const std::string& stored)
{
    if (info.flag & kFlagUtf8Name)
        return CP_UTF8;
    if (!IsMadeOnDosOrNtfs(info.version) && !IsAscii(stored) && AreUnflaggedNamesUtf8(zip))
        return CP_UTF8;
    return kStoredNameCodePage;
}

bool CurrentEntryInfo(ZipHandle* zip, unz_file_info64& info, std::wstring& storedName)
{
    std::string stored;
    return CurrentStoredName(zip->reader, info, stored) &&
           FromStoredName(stored.data(), static_cast<unsigned long>(stored.size()), StoredNameCodePage(zip, info, stored),
                          storedName);
}

// Moves to entry index and reads its record; clean is the extraction name of name, or of the
// stored name when name is NULL.
int LookUpEntry(ZipHandle* zip, int index, const wchar_t* name, unz_file_info64& details, bool& folder,
                std::wstring& clean)
{
    std::wstring stored;
    if (index < 0 || !GoToEntry(zip, index) || !CurrentEntryInfo(zip, details, stored))
        return UNZ_BADZIPFILE;
    folder = !stored.empty() && IsSeparator(stored.back());
    if (!CleanEntryName(name ? std::wstring(name) : stored, clean)) {
        SetLastError(ERROR_INVALID_NAME);
        return UNZ_BADZIPFILE;
    }
    return UNZ_OK;
}

// Creates the folders from the base down to folder (a path below the base, without a final
// separator). A folder that is there already must really lie within the base's real location: a
// link or junction below the base that leads out of it is not written into (kErrorOutsideItsPlace).
bool CreateFoldersBelowBase(ZipHandle* zip, const std::wstring& folder)
{
    if (folder.size() < zip->base.size() || folder == zip->lastCreatedFolder)
        return true;
    for (size_t at = zip->base.size(); at <= folder.size(); at++) {
        if (at != folder.size() && folder[at] != L'\\')
            continue;
        const std::wstring prefix = folder.substr(0, at);
        if (!IsFolder(prefix) && !CreateDirectoryW(prefix.c_str(), nullptr) && !IsFolder(prefix))
            return false;
        if (!IsRealLocationWithin(GetRealLocation(prefix), zip->realBase)) {
            SetLastError(kErrorOutsideItsPlace);
            return false;
        }
    }
    zip->lastCreatedFolder = folder;
    return true;
}

// The attributes recorded for an entry made on a system with MS-DOS attributes (hidden, system,
// archive); never read-only, which would keep every later update from replacing the file.
DWORD AttributesToApply(const unz_file_info64& info)
{
    return IsMadeOnDosOrNtfs(info.version) ? info.external_fa & kKeptAttributes : 0;
}

// Writes the current entry's data to path, a new file beside its place until it is whole
// (ReplaceFileSafely, within the base's real location): a failure leaves an existing file at path
// as it was. On failure the last error says why.
bool WriteEntryData(ZipHandle* zip, const unz_file_info64& info, const std::wstring& path)
{
    return ReplaceFileSafely(path, zip->realBase, [&](HANDLE file) {
        DWORD error = ERROR_SUCCESS;
        const bool encrypted = (info.flag & kFlagEncrypted) != 0;
        if (unzOpenCurrentFilePassword(zip->reader, encrypted ? PasswordOf(zip) : nullptr) != UNZ_OK) {
            error = ERROR_INVALID_DATA;
        } else {
            unsigned long long total = 0;
            int got;
            while ((got = unzReadCurrentFile(zip->reader, zip->chunk.data(), kChunkSize)) > 0) {
                error = WriteWhole(file, zip->chunk.data(), static_cast<DWORD>(got));
                if (error != ERROR_SUCCESS)
                    break;
                total += static_cast<unsigned>(got);
            }
            const int closed = unzCloseCurrentFile(zip->reader);
            if (error == ERROR_SUCCESS && (got < 0 || total != info.uncompressed_size || closed != UNZ_OK))
                error = closed == UNZ_CRCERROR ? ERROR_CRC : ERROR_INVALID_DATA;
        }
        if (error == ERROR_SUCCESS) {
            FILETIME local, utc;
            if (DosDateTimeToFileTime(HIWORD(info.dosDate), LOWORD(info.dosDate), &local) &&
                LocalFileTimeToFileTime(&local, &utc))
                SetFileTime(file, nullptr, nullptr, &utc);
        }
        SetLastError(error);
        return error == ERROR_SUCCESS;
    }, AttributesToApply(info), &zip->folder);
}

// The writer's file functions for minizip, over the new file of the writer's replacement (which
// owns the handle): the archive is written where the replacement made it and nowhere else.
struct HandleStream {
    HANDLE file;
    int error;
};

voidpf ZCALLBACK OpenHandleStream(voidpf opaque, const void*, int)
{
    return new HandleStream{static_cast<HANDLE>(opaque), 0};
}

uLong ZCALLBACK ReadHandleStream(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* at = static_cast<HandleStream*>(stream);
    DWORD got = 0;
    if (!ReadFile(at->file, buffer, size, &got, nullptr))
        at->error = static_cast<int>(GetLastError());
    return got;
}

uLong ZCALLBACK WriteHandleStream(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* at = static_cast<HandleStream*>(stream);
    const DWORD error = WriteWhole(at->file, buffer, size);
    if (error == ERROR_SUCCESS)
        return size;
    at->error = static_cast<int>(error);
    return 0;
}

ZPOS64_T ZCALLBACK TellHandleStream(voidpf, voidpf stream)
{
    auto* at = static_cast<HandleStream*>(stream);
    LARGE_INTEGER zero = {}, position = {};
    if (!SetFilePointerEx(at->file, zero, &position, FILE_CURRENT)) {
        at->error = static_cast<int>(GetLastError());
        return static_cast<ZPOS64_T>(-1);
    }
    return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK SeekHandleStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* at = static_cast<HandleStream*>(stream);
    const DWORD method = origin == ZLIB_FILEFUNC_SEEK_CUR ? FILE_CURRENT
                         : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                            : FILE_BEGIN;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(at->file, distance, nullptr, method)) {
        at->error = static_cast<int>(GetLastError());
        return -1;
    }
    return 0;
}

int ZCALLBACK CloseHandleStream(voidpf, voidpf stream)
{
    delete static_cast<HandleStream*>(stream);
    return 0;
}

int ZCALLBACK HandleStreamError(voidpf, voidpf stream)
{
    return static_cast<HandleStream*>(stream)->error;
}

void FillHandleFunctions(zlib_filefunc64_def& functions, HANDLE file)
{
    functions.zopen64_file = &OpenHandleStream;
    functions.zread_file = &ReadHandleStream;
    functions.zwrite_file = &WriteHandleStream;
    functions.ztell64_file = &TellHandleStream;
    functions.zseek64_file = &SeekHandleStream;
    functions.zclose_file = &CloseHandleStream;
    functions.zerror_file = &HandleStreamError;
    functions.opaque = file;
}

}  // namespace

ZipHandle* ZipWriterCreate(const wchar_t* path, const char* password)
{
    if (!path)
        return nullptr;
    // A new file beside its place: a link at the archive's name is replaced, never written through.
    std::unique_ptr<CReplacement> archive(new CReplacement);
    if (!archive->Begin(path, GetRealLocation(GetFolderPart(path))))
        return nullptr;
    zlib_filefunc64_def functions;
    FillHandleFunctions(functions, archive->File());
    zipFile writer = zipOpen2_64(path, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!writer)
        return nullptr;
    ZipHandle* zip = new ZipHandle;
    zip->writer = writer;
    zip->archive = std::move(archive);
    SetPassword(zip, password);
    zip->chunk.resize(kChunkSize);
    return zip;
}

int ZipWriterAddFolder(ZipHandle* zip, const wchar_t* name)
{
    std::string stored;
    if (!zip || zip->isReader || !ToStoredName(name, true, stored)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return ZIP_PARAMERROR;
    }
    zip_fileinfo info;
    FillFileInfo(info, nullptr, FILE_ATTRIBUTE_DIRECTORY);
    int result = OpenEntry(zip, stored, info, 0, 0, false);
    if (result == ZIP_OK)
        result = zipCloseFileInZip(zip->writer);
    return result;
}

int ZipWriterAddFile(ZipHandle* zip, const wchar_t* name, const wchar_t* sourcePath)
{
    std::string stored;
    if (!zip || zip->isReader || !sourcePath || !ToStoredName(name, false, stored)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return ZIP_PARAMERROR;
    }
    CScopedHandle source(CreateFileW(sourcePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // The two small queries, not the whole BY_HANDLE_FILE_INFORMATION, which some systems answer
    // with a query of the volume for every file.
    FILE_BASIC_INFO details = {};
    FILE_STANDARD_INFO standard = {};
    if (!source || !GetFileInformationByHandleEx(source.Get(), FileBasicInfo, &details, sizeof details) ||
        !GetFileInformationByHandleEx(source.Get(), FileStandardInfo, &standard, sizeof standard))
        return ZIP_ERRNO;
    const unsigned long long size = static_cast<unsigned long long>(standard.EndOfFile.QuadPart);
    FILETIME lastWrite;
    lastWrite.dwLowDateTime = details.LastWriteTime.LowPart;
    lastWrite.dwHighDateTime = static_cast<DWORD>(details.LastWriteTime.HighPart);

    unsigned long crc = 0;
    if (zip->hasPassword && !FileCrc(source.Get(), zip->chunk, crc))
        return ZIP_ERRNO;
    zip_fileinfo info;
    FillFileInfo(info, &lastWrite, details.FileAttributes & kKeptAttributes);
    int result = OpenEntry(zip, stored, info, Z_DEFLATED, crc, size >= 0xFFFFFFFFull);
    if (result != ZIP_OK)
        return result;

    unsigned long long total = 0;
    DWORD got = 0;
    BOOL read;
    while ((read = ReadFile(source.Get(), zip->chunk.data(), kChunkSize, &got, nullptr)) && got > 0) {
        result = zipWriteInFileInZip(zip->writer, zip->chunk.data(), got);
        if (result != ZIP_OK)
            break;
        total += got;
    }
    const int closed = zipCloseFileInZip(zip->writer);
    if (result != ZIP_OK)
        return result;
    if (!read || total != size)
        return ZIP_ERRNO;
    return closed;
}

int ZipWriterClose(ZipHandle* zip)
{
    if (!zip || zip->isReader)
        return ZIP_PARAMERROR;
    int result = zipClose(zip->writer, nullptr);
    if (result == ZIP_OK && !zip->archive->Place())
        result = ZIP_ERRNO;
    const DWORD error = GetLastError();
    delete zip;
    SetLastError(error);
    return result;
}

void ZipWriterAbandon(ZipHandle* zip)
{
    if (!zip || zip->isReader)
        return;
    zipClose(zip->writer, nullptr);
    delete zip;
}

ZipHandle* ZipReaderOpen(const wchar_t* path, const char* password)
{
    if (!path)
        return nullptr;
    zlib_filefunc64_def functions;
    fill_win32_filefunc64W(&functions);
    unzFile reader = unzOpen2_64(path, &functions);
    if (!reader) {
        const DWORD error = GetLastError();
        if (!IsArchiveWithoutEntries(path)) {
            SetLastError(error);
            return nullptr;
        }
    }
    ZipHandle* zip = new ZipHandle;
    zip->isReader = true;
    zip->reader = reader;
    SetPassword(zip, password);
    zip->chunk.resize(kChunkSize);
    return zip;
}

int ZipReaderSetBaseFolder(ZipHandle* zip, const wchar_t* folder)
{
    if (!zip || !zip->isReader || !folder || !*folder)
        return UNZ_PARAMERROR;
    std::wstring base = GetFullPath(folder);
    if (base.empty() || !IsFolder(base))
        return UNZ_PARAMERROR;
    while (!base.empty() && IsSeparator(base.back()))
        base.pop_back();
    zip->base = base + L"\\";
    zip->realBase = GetRealLocation(base);
    zip->lastCreatedFolder.clear();
    zip->folder.Close();
    return zip->realBase.empty() ? UNZ_PARAMERROR : UNZ_OK;
}

int ZipReaderGetEntry(ZipHandle* zip, int index, ZipEntryInfo& info)
{
    if (!zip || !zip->isReader)
        return UNZ_PARAMERROR;
    info = ZipEntryInfo();
    if (index == -1) {
        if (!zip->reader)
            return UNZ_OK;
        unz_global_info64 global;
        if (unzGetGlobalInfo64(zip->reader, &global) != UNZ_OK || global.number_entry > 0x7FFFFFFF)
            return UNZ_BADZIPFILE;
        info.index = static_cast<int>(global.number_entry);
        return UNZ_OK;
    }
    unz_file_info64 details;
    bool folder = false;
    std::wstring clean;
    const int result = LookUpEntry(zip, index, nullptr, details, folder, clean);
    if (result != UNZ_OK)
        return result;
    info.index = index;
    wcscpy_s(info.name, sizeof(info.name) / sizeof(info.name[0]), clean.c_str());
    info.isFolder = folder;
    info.size = details.uncompressed_size;
    return UNZ_OK;
}

int ZipReaderExtractEntry(ZipHandle* zip, int index, const wchar_t* name)
{
    if (!zip || !zip->isReader || zip->base.empty() || !name)
        return UNZ_PARAMERROR;
    unz_file_info64 details;
    bool folder = false;
    std::wstring clean;
    const int result = LookUpEntry(zip, index, name, details, folder, clean);
    if (result != UNZ_OK)
        return result;
    if (clean.empty()) {
        if (folder)
            return UNZ_OK;
        SetLastError(ERROR_INVALID_NAME);
        return UNZ_PARAMERROR;
    }
    const std::wstring path = GetFullPath(zip->base + clean);
    if (path.size() <= zip->base.size() || _wcsnicmp(path.c_str(), zip->base.c_str(), zip->base.size()) != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return UNZ_PARAMERROR;
    }
    if (folder)
        return CreateFoldersBelowBase(zip, path) ? UNZ_OK : UNZ_ERRNO;

    if ((details.flag & kFlagEncrypted) && !zip->hasPassword) {
        SetLastError(ERROR_INVALID_PASSWORD);
        return UNZ_PARAMERROR;
    }
    // The unzip library opens an entry of a method it cannot decompress as its raw bytes and skips
    // its CRC: only stored and deflated entries are ever written.
    if (details.compression_method != 0 && details.compression_method != Z_DEFLATED) {
        g_logFile.WriteLog(L"[%s]的压缩方式[%lu]不受支持", clean.c_str(), static_cast<unsigned long>(details.compression_method));
        SetLastError(ERROR_NOT_SUPPORTED);
        return UNZ_PARAMERROR;
    }
    if (!CreateFoldersBelowBase(zip, path.substr(0, path.find_last_of(L'\\'))))
        return UNZ_ERRNO;
    return WriteEntryData(zip, details, path) ? UNZ_OK : UNZ_ERRNO;
}

int ZipReaderClose(ZipHandle* zip)
{
    if (!zip || !zip->isReader)
        return UNZ_PARAMERROR;
    const int result = zip->reader ? unzClose(zip->reader) : UNZ_OK;
    delete zip;
    return result;
}

bool ZipHandleIsReader(const ZipHandle* zip) { return zip && zip->isReader; }
