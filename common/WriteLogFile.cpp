#include "WriteLogFile.h"

#include "ConfinedDelete.h"
#include "PathText.h"
#include "RealLocation.h"
#include "SafeReplace.h"
#include "TextConvert.h"
#include "UniqueHandle.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <string>

// Globals of the programs may log while they are built and torn down; the log writer comes first.
CWriteLogFile g_logFile __attribute__((init_priority(1000)));

namespace {

const DWORD kTurnWaitMs = 3000;
const int kMessageCapacity = 10240;

bool IsOverLimit(DWORD size, int maxSizeKB)
{
    return static_cast<long long>(size) > static_cast<long long>(maxSizeKB) * 1024;
}

// Frees the turn on every way out of a line, exceptions included.
class CTurn {
public:
    explicit CTurn(HANDLE hEvent) : m_hEvent(hEvent) {}
    ~CTurn() { SetEvent(m_hEvent); }
    CTurn(const CTurn&) = delete;
    CTurn& operator=(const CTurn&) = delete;

private:
    HANDLE m_hEvent;
};

// The ANSI form of path when it names the same file; empty when some character has no exact ANSI
// form (a best-fit replacement could name another file).
std::string ExactAnsiPath(const std::wstring& path)
{
    const std::string ansi = WideToAnsi(path);
    if (ansi.empty())
        return ansi;
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring back(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &back[0], length);
    back.resize(back.size() - 1);
    return back == path ? ansi : std::string();
}

// The message as one line: every control character (below U+0020, and U+007F) written as a
// visible escape ("\\r", "\\n", "\\t", "\\x1b"), so that no text a message carries can end its line
// or make another. Cut to the line's capacity.
std::wstring OneLine(const wchar_t* message)
{
    std::wstring line;
    for (const wchar_t* at = message; *at && line.size() < kMessageCapacity - 1; ++at) {
        const wchar_t c = *at;
        if (c >= 0x20 && c != 0x7F) {
            line += c;
        } else if (c == L'\r') {
            line += L"\\r";
        } else if (c == L'\n') {
            line += L"\\n";
        } else if (c == L'\t') {
            line += L"\\t";
        } else {
            wchar_t escape[8] = {};
            _snwprintf_s(escape, 8, _TRUNCATE, L"\\x%02x", static_cast<unsigned>(c));
            line += escape;
        }
    }
    if (line.size() > kMessageCapacity - 1)
        line.resize(kMessageCapacity - 1);
    return line;
}

// True when the log file open as file is a plain file at path itself: no link leads there from the
// name, and it has no other name (a hard link would have the line written into another file).
// realFolder caches where path's folder really is; it is looked up again when it does not fit.
bool IsPlainFileAt(HANDLE file, const std::wstring& path, std::wstring& realFolder)
{
    EntryFacts info;
    if (!GetEntryFacts(file, info) || (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.names != 1)
        return false;
    const std::wstring longPath = ToLongPathForm(path);
    const size_t separator = longPath.find_last_of(L'\\');
    if (separator == std::wstring::npos)
        return false;
    const std::wstring real = GetRealLocationOf(file, longPath);
    const std::wstring name = longPath.substr(separator + 1);
    if (IsRealLocationOf(real, realFolder, name))
        return true;
    realFolder = GetRealLocation(longPath.substr(0, separator));
    return IsRealLocationOf(real, realFolder, name);
}

// Deletes the log file at path when it is a file of the log's folder: a link is never followed
// (some systems' deletes would take what it leads to), a folder is left.
void DeleteLogFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteDirectlyIn(path, GetRealLocation(GetFolderPart(path)));
}

} // namespace

// Auto-reset and signalled: the first writer gets the turn at once, and taking it closes it.
CWriteLogFile::CWriteLogFile()
    : m_hEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr))
    , m_nMaxSizeKB(0)
{
}

CWriteLogFile::~CWriteLogFile() = default;

void CWriteLogFile::SetLogFile(const std::wstring& path, int maxSizeKB)
{
    const DWORD size = GetFileSize(path);
    if (size == 0 || IsOverLimit(size, maxSizeKB))
        DeleteLogFile(path);
    m_strLogPath = path;
    m_nMaxSizeKB = maxSizeKB;
}

DWORD CWriteLogFile::GetFileSize(const std::wstring& path)
{
    try {
        DWORD entrySize = 0;
        WIN32_FIND_DATAW found;
        if (CFindHandle(FindFirstFileW(path.c_str(), &found)))
            entrySize = found.nFileSizeLow;
        // A file another program keeps open may still show its old size in the directory entry.
        const std::string ansiPath = ExactAnsiPath(path);
        FILE* opened = nullptr;
        if (!ansiPath.empty() && fopen_s(&opened, ansiPath.c_str(), "r") == 0 && opened) {
            CFileStream file(opened);
            const long length = _filelength(_fileno(file.Get()));
            if (length >= 0)
                return static_cast<DWORD>(length);
        }
        return entrySize;
    } catch (...) {
        return 0;
    }
}

void CWriteLogFile::WriteLog(const wchar_t* format, ...)
{
    if (!m_hEvent || !format)
        return;
    if (WaitForSingleObject(m_hEvent.Get(), kTurnWaitMs) != WAIT_OBJECT_0)
        return;
    CTurn turn(m_hEvent.Get());
    try {
        if (IsOverLimit(GetFileSize(m_strLogPath), m_nMaxSizeKB))
            DeleteLogFile(m_strLogPath);

        // msvcrt's own formatting: the MinGW printf family that libstdc++ selects reads "%s" as narrow.
        wchar_t message[kMessageCapacity] = {};
        va_list args;
        va_start(args, format);
        _vsnwprintf_s(message, kMessageCapacity, _TRUNCATE, format, args);
        va_end(args);

        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t stamp[32] = {};
        _snwprintf_s(stamp, 32, _TRUNCATE, L"[%04d-%02d-%02d %02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay,
                     now.wHour, now.wMinute, now.wSecond);
        const std::wstring line = stamp + OneLine(message) + L"\r\n";
        // The line that begins a file: after the byte-order mark.
        const std::wstring created = std::wstring(1, static_cast<wchar_t>(0xFEFF)) + line;
        const DWORD size = static_cast<DWORD>(created.size() * sizeof(wchar_t));

        // Appended to a plain file only, shared with no other opener while it is open. Anything
        // else at the name (a link, a file with another name) gives way to a new file, which is
        // never opened through a link.
        CScopedHandle file(CreateFileW(m_strLogPath.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        if (file && IsPlainFileAt(file.Get(), m_strLogPath, m_strRealFolder)) {
            // An empty file (its first line was lost, to a full disk) still needs its mark.
            LARGE_INTEGER length = {};
            if (GetFileSizeEx(file.Get(), &length) && length.QuadPart == 0)
                WriteWhole(file.Get(), created.data(), size);
            else
                WriteWhole(file.Get(), line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)));
            return;
        }
        // Held by another program, or a folder: the line is lost.
        if (!file && GetLastError() != ERROR_FILE_NOT_FOUND)
            return;
        file.Close();
        file.Reset(CreateFileW(m_strLogPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            WriteWhole(file.Get(), created.data(), size);
            return;
        }
        CReplacement replacement;
        if (replacement.Begin(m_strLogPath, GetRealLocation(GetFolderPart(m_strLogPath))) &&
            WriteWhole(replacement.File(), created.data(), size) == ERROR_SUCCESS)
            replacement.Place();
    } catch (...) {
    }
}
