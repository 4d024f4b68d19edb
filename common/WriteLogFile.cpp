#include "WriteLogFile.h"

#include "TextConvert.h"
#include "UniqueHandle.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <io.h>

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
        DeleteFileW(path.c_str());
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
            DeleteFileW(m_strLogPath.c_str());

        WIN32_FILE_ATTRIBUTE_DATA attributes;
        const bool existed = GetFileAttributesExW(m_strLogPath.c_str(), GetFileExInfoStandard, &attributes) != FALSE;

        FILE* opened = nullptr;
        if (_wfopen_s(&opened, m_strLogPath.c_str(), L"ab+") != 0 || !opened)
            return;
        CFileStream file(opened);
        if (!existed) {
            const unsigned char byteOrderMark[2] = { 0xFF, 0xFE };
            fwrite(byteOrderMark, 1, sizeof byteOrderMark, file.Get());
        }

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

        fwrite(stamp, sizeof(wchar_t), wcslen(stamp), file.Get());
        fwrite(message, sizeof(wchar_t), wcslen(message), file.Get());
        fwrite(L"\r\n", sizeof(wchar_t), 2, file.Get());
    } catch (...) {
    }
}
