/*
 * Registry, path, file and process helpers built on a few private pieces. ReadRegistryValue opens
 * the key through OpenKey, fills a zeroed buffer through QueryValue, and turns that buffer into
 * text by the caller's expected type in ConvertByExpectedType. WriteRegistryValue opens or creates
 * its key, and SetIEBrowserEmulation builds on it and on GetFileNameAndExt. Both process lookups
 * share FirstProcessOfName, which walks a Toolhelp snapshot and, when given a ProgramPlace, also
 * asks RealProgramOfProcess where each candidate's program lies. No function keeps state between
 * calls.
 */
#include "SystemHelpers.h"

#include "ProcessHelper.h"
#include "UniqueHandle.h"

#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The lookups' "no match" result, with all bits set.
constexpr DWORD kNoProcess = static_cast<DWORD>(-1);

// The value buffer of ReadRegistryValue, in wide characters. The registry is offered only 10240
// bytes of it, so a value that fills them still ends in zeros.
constexpr DWORD kRegistryValueBufferChars = 10240;
// This is half of the buffer's 20480 bytes. A value of exactly 10240 bytes therefore still leaves
// 5120 zero characters behind it, while a larger value fails with ERROR_MORE_DATA.
constexpr DWORD kRegistryValueCapacityBytes = 10240;

// Own path buffer of SetIEBrowserEmulation, in wide characters.
constexpr DWORD kOwnPathBufferChars = 512;

// Where SetIEBrowserEmulation puts the emulation level, user-wide and machine-wide.
constexpr const wchar_t* kUserBrowserEmulationKey =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// This is the user-wide path under HKEY_LOCAL_MACHINE; it differs only in letter case, which the
// registry ignores.
constexpr const wchar_t* kMachineBrowserEmulationKey =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// Room behind the file's bytes, so that what was read always ends in zeros.
constexpr DWORD kFileBufferSlackBytes = 4;

// The open message goes to the debugger when CreateFileW fails; the read message goes when the
// size or the buffer rules out a read.
constexpr const wchar_t* kFileOpenFailedMessage = L"文件打开失败\n";
constexpr const wchar_t* kFileReadFailedMessage = L"文件读写异常\n";

// Any failure gives an empty CRegistryKey. The status is dropped, so callers learn only that the
// key did not open.
CRegistryKey OpenKey(HKEY root, const std::wstring& subKey, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return CRegistryKey();
    return CRegistryKey(key);
}

// The buffer is zeroed and size is reset on each call, so a retry in the 64-bit view never sees
// bytes left by the first attempt.
LSTATUS QueryValue(const CRegistryKey& key, const std::wstring& valueName, wchar_t (&value)[kRegistryValueBufferChars])
{
    std::fill(std::begin(value), std::end(value), L'\0');
    DWORD size = kRegistryValueCapacityBytes;
    return RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
}

void ConvertByExpectedType(DWORD expectedType, wchar_t (&value)[kRegistryValueBufferChars], std::wstring& text)
{
    switch (expectedType) {
    case REG_SZ:
        // Text stops at the first zero character, so a multi-string value read this way yields
        // only its first string.
        text = value;
        break;
    case REG_DWORD:
    case REG_BINARY: {
        // The zero fill completes data shorter than four bytes.
        LONG number = 0;
        std::memcpy(&number, value, sizeof number);
        // The number text overwrites the raw data in the same buffer. For example, bytes 2A 00 00
        // 00 become "42", and FF FF FF FF become "-1", because LONG is signed.
        _snwprintf_s(value, kRegistryValueBufferChars, _TRUNCATE, L"%ld", number);
        text = value;
        break;
    }
    // Text stays empty here, yet ReadRegistryValue still returns true.
    default:
        break;
    }
}

// The first process of the name whose program really lies in place; in any place without one.
DWORD FirstProcessOfName(const std::wstring& exeName, bool exact, const ProgramPlace* place)
{
    CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return kNoProcess;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    // Processes are visited in snapshot order, so "first" means the first listed, not the oldest
    // process or the lowest id.
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        const bool matches = exact ? std::wcscmp(entry.szExeFile, exeName.c_str()) == 0
                                   : EqualsIgnoringAsciiCase(entry.szExeFile, exeName.c_str());
        if (!matches)
            continue;
        if (!place)
            return entry.th32ProcessID;
        // A process whose program path cannot be had (empty text) is skipped, not judged against
        // place.
        const std::wstring program = RealProgramOfProcess(entry.th32ProcessID);
        if (!program.empty() && (*place)(program))
            return entry.th32ProcessID;
    }
    return kNoProcess;
}

} // namespace

bool ReadRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                       const DWORD& expectedType, std::wstring& text)
{
    text.clear();
    CRegistryKey key = OpenKey(root, subKey, KEY_QUERY_VALUE);
    if (!key)
        return false;
    wchar_t value[kRegistryValueBufferChars];
    LSTATUS status = QueryValue(key, valueName, value);
    if (status == ERROR_FILE_NOT_FOUND) {
        // A 32-bit program sees the machine's software keys through the 32-bit view; the value may
        // live in the 64-bit one. Only a key that opened gets this second look.
        key.Close();
        key = OpenKey(root, subKey, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
        if (!key)
            return false;
        status = QueryValue(key, valueName, value);
    }
    // Any other status, ERROR_MORE_DATA for an oversize value included, returns false with text
    // left empty.
    if (status != ERROR_SUCCESS)
        return false;
    ConvertByExpectedType(expectedType, value, text);
    return true;
}

bool WriteRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                        const BYTE* data, DWORD dataSize)
{
    CRegistryKey key = OpenKey(root, subKey, KEY_READ | KEY_WRITE);
    if (!key) {
        HKEY created = nullptr;
        // This also opens a key that exists but refused read and write access, now asking for full
        // access. Every missing key above it is created along the way.
        if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &created, nullptr) == ERROR_SUCCESS)
            key.Reset(created);
    }
    if (!key)
        return false;
    return RegSetValueExW(key.Get(), valueName.c_str(), 0, type, data, dataSize) == ERROR_SUCCESS;
}

bool DeleteRegistryKeyTree(HKEY root, const std::wstring& subKey)
{
    // SHDeleteKeyW with an empty name would empty the root key itself.
    if (subKey.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const LSTATUS status = SHDeleteKeyW(root, subKey.c_str());
    // SHDeleteKeyW returns its status instead of setting the last error. Copying it there lets
    // both failure paths report the same way.
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

errno_t SplitPath(const wchar_t* path, wchar_t (&drive)[kSplitPathDriveChars], wchar_t (&folder)[kSplitPathPartChars],
                  wchar_t (&name)[kSplitPathPartChars], wchar_t (&extension)[kSplitPathPartChars])
{
    return _wsplitpath_s(path, drive, kSplitPathDriveChars, folder, kSplitPathPartChars, name, kSplitPathPartChars,
                         extension, kSplitPathPartChars);
}

std::wstring GetFileNameAndExt(const std::wstring& path)
{
    wchar_t drive[kSplitPathDriveChars] = {};
    wchar_t folder[kSplitPathPartChars] = {};
    wchar_t name[kSplitPathPartChars] = {};
    wchar_t extension[kSplitPathPartChars] = {};
    SplitPath(path.c_str(), drive, folder, name, extension);
    // For example, "C:\\a\\b.txt" gives "b" plus ".txt". On ERANGE every part is empty, so the
    // result is empty too.
    return std::wstring(name) + extension;
}

std::string ReadWholeFile(const std::wstring& path)
{
    CScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        OutputDebugStringW(kFileOpenFailedMessage);
        return std::string();
    }
    const DWORD size = GetFileSize(file.Get(), nullptr);
    // Sizes this close to 4 GiB (INVALID_FILE_SIZE among them) leave no room for the zeros behind.
    if (size > MAXDWORD - kFileBufferSlackBytes) {
        OutputDebugStringW(kFileReadFailedMessage);
        return std::string();
    }
    try {
        // For example, a 10-byte file gets a 14-byte buffer. ReadFile is asked for all 14 bytes,
        // and only the count actually read bounds the zero scan.
        const DWORD capacity = size + kFileBufferSlackBytes;
        std::vector<char> buffer(capacity, '\0');
        DWORD read = 0;
        ReadFile(file.Get(), buffer.data(), capacity, &read, nullptr);
        const auto end = buffer.begin() + read;
        // A failed ReadFile leaves read at 0, which gives empty text.
        return std::string(buffer.begin(), std::find(buffer.begin(), end, '\0'));
    } catch (...) {
        OutputDebugStringW(kFileReadFailedMessage);
        return std::string();
    }
}

DWORD FindProcessByExeName(const std::wstring& exeName, bool exact)
{
    return FirstProcessOfName(exeName, exact, nullptr);
}

DWORD FindProcessByExeNameIn(const std::wstring& exeName, bool exact, const ProgramPlace& place)
{
    return FirstProcessOfName(exeName, exact, &place);
}

void SetIEBrowserEmulation(DWORD level)
{
    wchar_t ownPath[kOwnPathBufferChars] = {};
    GetModuleFileNameW(nullptr, ownPath, kOwnPathBufferChars);
    const std::wstring exeName = GetFileNameAndExt(ownPath);
    // The level's own four bytes are written in the machine's little-endian order, which is what
    // REG_DWORD expects.
    const BYTE* data = reinterpret_cast<const BYTE*>(&level);
    const DWORD type = REG_DWORD;
    WriteRegistryValue(HKEY_CURRENT_USER, kUserBrowserEmulationKey, exeName, type, data, sizeof level);
    // This write is tried even when the user-wide one failed.
    WriteRegistryValue(HKEY_LOCAL_MACHINE, kMachineBrowserEmulationKey, exeName, type, data, sizeof level);
}
