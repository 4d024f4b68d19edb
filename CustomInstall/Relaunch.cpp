#include "Relaunch.h"

#include "OwnLocation.h"

#include "FileHelper.h"
#include "MessageBoxEx.h"
#include "RelaunchFolder.h"
#include "TextConvert.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

namespace {

const wchar_t kWizardTitle[] = L"Lurin加速器卸载向导";
const int kFolderAttempts = 8;

// 16 random hexadecimal digits from the system's generator; empty when it fails.
std::wstring RandomName()
{
    unsigned char bytes[8] = {};
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return std::wstring();
    std::wstring name;
    for (unsigned char b : bytes) {
        name += L"0123456789abcdef"[b >> 4];
        name += L"0123456789abcdef"[b & 15];
    }
    return name;
}

// Whatever TEMP says now: a copy the relaunch made never relaunches again.
bool RunsFromRelaunchFolder()
{
    const std::wstring folder = GetFolderPart(OwnPath());
    const size_t separator = folder.rfind(L'\\');
    return separator != std::wstring::npos && IsRelaunchFolderName(folder.substr(separator + 1));
}

// A data file held open without sharing its deletion marks its folder as in use for RemoveEarlierCopies:
// the relaunch holds it from the moment it makes it until the copy it starts has taken it over, and
// the copy holds it for as long as it runs. The two holds share reading and writing with each other.
const DWORD kDataFileSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
// How long the relaunch waits for its copy to take the data file over: until the copy waits for
// input, which it does only after that.
const DWORD kHandOverMs = 120000;

void HoldOwnDataFile()
{
    static CScopedHandle held;
    held.Reset(CreateFileW(OwnDataFile().c_str(), GENERIC_READ, kDataFileSharing, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Makes folder\remover.dat, held, and fills it with the bytes of source (left empty when source
// cannot be read: the copy then finds no list). Nothing when the file cannot be made; error holds why.
CScopedHandle MakeHeldDataFile(const std::wstring& folder, const std::wstring& source, DWORD& error)
{
    CScopedHandle target(CreateFileW((folder + L"\\remover.dat").c_str(), GENERIC_WRITE, kDataFileSharing, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target) {
        error = GetLastError();
        return target;
    }
    error = ERROR_SUCCESS;
    CScopedHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<char> buffer(64 * 1024);
    DWORD read = 0;
    while (from && ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
        DWORD written = 0;
        if (!WriteFile(target.Get(), buffer.data(), read, &written, nullptr) || written != read)
            break;
    }
    return target;
}

// Removes the folders earlier relaunches left beside this copy's own, skipping any still in use (its
// data file cannot be deleted). Only the two files a relaunch puts there are deleted, then the folder
// if that leaves it empty.
void RemoveEarlierCopies()
{
    const std::wstring own = GetFolderPart(OwnPath());
    const std::wstring parent = GetFolderPart(own);
    WIN32_FIND_DATAW entry = {};
    CFindHandle find(FindFirstFileW((parent + L"\\" + kRelaunchFolderStem + L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        const std::wstring name = entry.cFileName;
        const std::wstring folder = parent + L"\\" + name;
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !IsRelaunchFolderName(name) ||
            CompareStringOrdinal(folder.c_str(), -1, own.c_str(), -1, TRUE) == CSTR_EQUAL)
            continue;
        if (!DeleteFileW((folder + L"\\remover.dat").c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            continue;
        DeleteFileW((folder + L"\\remover.exe").c_str());
        RemoveDirectoryW(folder.c_str());
    } while (FindNextFileW(find.Get(), &entry));
}

void FormatMessageText(wchar_t* message, int capacity, const wchar_t* format, long error)
{
    if (message && capacity > 0)
        _snwprintf_s(message, static_cast<size_t>(capacity) + 1, _TRUNCATE, format, error);
}

}  // namespace

bool EnsureRunningFromTemp(wchar_t* message, int capacity)
{
    if (RunsFromRelaunchFolder()) {
        HoldOwnDataFile();
        RemoveEarlierCopies();
        return true;
    }
    const std::wstring temp = TemporaryFolder();
    if (temp.empty() || IsPathBelowFolder(OwnPath(), temp))
        return true;

    const std::wstring dataFile = OwnDataFile();
    if (!FileExists(dataFile.c_str())) {
        const std::wstring text = FormatText(L"文件[%s]不存在，无法卸载", dataFile.c_str());
        ShowMessageBoxEx(nullptr, kWizardTitle, text, true, MSGBOXEX_OK, L"确定", L"取消", 335, 255);
        return false;
    }
    // A folder nobody could know the name of before it was made: no other program can have put a
    // file of its own there (a DLL beside the copy, or the copy itself) for the copy to pick up. Its
    // data file is made and held at once, so that a copy starting meanwhile (a second start) leaves
    // the folder alone; a folder such a copy removed while it was still empty is made again.
    std::wstring folder;
    CScopedHandle heldData;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kFolderAttempts && (error == ERROR_ALREADY_EXISTS || error == ERROR_PATH_NOT_FOUND);
         ++attempt) {
        const std::wstring name = RandomName();
        if (name.empty()) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        folder = temp + L"\\" + kRelaunchFolderStem + name;
        error = CreateDirectoryW(folder.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_SUCCESS)
            heldData = MakeHeldDataFile(folder, dataFile, error);
    }
    const std::wstring copy = folder + L"\\remover.exe";
    if (error == ERROR_SUCCESS && !CopyFileW(OwnPath().c_str(), copy.c_str(), TRUE))
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        FormatMessageText(message, capacity, L"复制到缓存目录失败,err=%ld", static_cast<long>(error));
        return false;
    }
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS;
    start.lpVerb = L"open";
    start.lpFile = copy.c_str();
    start.lpDirectory = L"";
    start.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&start) && start.hProcess) {
        CScopedHandle started(start.hProcess);
        WaitForInputIdle(started.Get(), kHandOverMs);
    }
    ExitProcess(0);
}
