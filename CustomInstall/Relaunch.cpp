#include "Relaunch.h"

#include "OwnLocation.h"

#include "FileHelper.h"
#include "MessageBoxEx.h"
#include "TextConvert.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

namespace {

const wchar_t kWizardTitle[] = L"Lurin加速器卸载向导";
const wchar_t kCopyFolderStem[] = L"vemo-remover-";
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

void FormatMessageText(wchar_t* message, int capacity, const wchar_t* format, long error)
{
    if (message && capacity > 0)
        _snwprintf_s(message, static_cast<size_t>(capacity) + 1, _TRUNCATE, format, error);
}

}  // namespace

bool EnsureRunningFromTemp(wchar_t* message, int capacity)
{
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
    // file of its own there (a DLL beside the copy, or the copy itself) for the copy to pick up.
    std::wstring folder;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kFolderAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
        const std::wstring name = RandomName();
        if (name.empty()) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        folder = temp + L"\\" + kCopyFolderStem + name;
        error = CreateDirectoryW(folder.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
    }
    const std::wstring copy = folder + L"\\remover.exe";
    if (error == ERROR_SUCCESS && !CopyFileW(OwnPath().c_str(), copy.c_str(), TRUE))
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        FormatMessageText(message, capacity, L"复制到缓存目录失败,err=%ld", static_cast<long>(error));
        return false;
    }
    CopyFileW(dataFile.c_str(), (folder + L"\\remover.dat").c_str(), TRUE);
    ShellExecuteW(nullptr, L"open", copy.c_str(), nullptr, L"", SW_SHOWNORMAL);
    ExitProcess(0);
}
