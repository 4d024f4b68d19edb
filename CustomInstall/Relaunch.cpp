#include "Relaunch.h"

#include "OwnLocation.h"
#include "PathText.h"
#include "RelaunchCopy.h"

#include "FileHelper.h"
#include "MessageBoxEx.h"
#include "RandomDigits.h"
#include "RelaunchFolder.h"
#include "TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

const wchar_t kWizardTitle[] = L"Lurin加速器卸载向导";
const int kFolderAttempts = 8;

// Whatever TEMP says now: a copy the relaunch made never relaunches again.
bool RunsFromRelaunchFolder()
{
    const std::wstring folder = GetFolderPart(OwnPath());
    const size_t separator = folder.rfind(L'\\');
    return separator != std::wstring::npos && IsRelaunchFolderName(folder.substr(separator + 1));
}

// A data file held open without sharing its deletion marks its folder as in use for
// RemoveEarlierCopies: the relaunch holds it from its writing until the copy it starts has taken it
// over, and the copy holds it for as long as it runs. Both holds share reading alone: no other
// program may write the list or put another in its place.
void HoldOwnDataFile()
{
    static CScopedHandle held;
    held = HoldForReading(OwnDataFile());
}

// How long the relaunch waits for its copy to take the data file over: until the copy waits for
// input, which it does only after that.
const DWORD kHandOverMs = 120000;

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
        const std::wstring own = GetFolderPart(OwnPath());
        RemoveEarlierCopies(GetFolderPart(own), own);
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
    // What the copy is made of is read first: the files below TEMP are written whole from these
    // bytes and checked against them. A data file that cannot be read gives the copy an empty list.
    std::string program;
    if (!ReadFileBytes(OwnPath(), program)) {
        FormatMessageText(message, capacity, L"复制到缓存目录失败,err=%ld", static_cast<long>(GetLastError()));
        return false;
    }
    std::string list;
    ReadFileBytes(dataFile, list);
    // A folder nobody could know the name of before it was made, which only administrators may
    // change: no other program can put a file of its own there (a DLL beside the copy, or the copy
    // itself) for the copy to pick up. Its data file is made and held at once, so that a copy
    // starting meanwhile (a second start) leaves the folder alone; a folder such a copy removed
    // while it was still empty is made again.
    std::wstring folder;
    CScopedHandle heldData;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kFolderAttempts && (error == ERROR_ALREADY_EXISTS || error == ERROR_PATH_NOT_FOUND);
         ++attempt) {
        const std::wstring name = RandomHexDigits(kRelaunchFolderDigits);
        if (name.empty()) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        folder = temp + L"\\" + kRelaunchFolderStem + name;
        error = CreateRelaunchFolder(folder) ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_SUCCESS)
            heldData = WriteHeldFile(folder + L"\\remover.dat", list, error);
    }
    // The copy is held from its writing until it has started, and what is started is what was
    // written: the file at its path is checked against the bytes just before the start.
    const std::wstring copy = folder + L"\\remover.exe";
    CScopedHandle heldCopy;
    if (error == ERROR_SUCCESS)
        heldCopy = WriteHeldFile(copy, program, error);
    if (error == ERROR_SUCCESS && !FileHolds(copy, program))
        error = ERROR_FILE_CORRUPT;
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
