#include "ClientReplacement.h"

#include "ConfinedDelete.h"
#include "FileHelper.h"
#include "KeepRunning.h"
#include "RealLocation.h"
#include "WriteLogFile.h"
#include "ZipFolder.h"

#include <windows.h>

Replaced ReplaceClientFiles(const std::wstring& staging, const std::wstring& clientFolder,
                            const std::wstring& fallbackArchive)
{
    wchar_t errorText[1024] = {};
    if (CopyFolderRecursive(staging.c_str(), clientFolder.c_str(), errorText, 1023))
        return Replaced::Yes;
    g_logFile.WriteLog(L"%s", errorText);
    // Stopped while copying: the window is closing, and a fall-back started now would be cut short.
    if (!g_bKeepRunning) {
        g_logFile.WriteLog(L"递归方式替换失败，更新已停止，不再尝试压缩包替换方式");
        return Replaced::Stopped;
    }
    // Only a patch puts a file of the archive's name there: packing would overwrite it, and the
    // client would never get it.
    if (IsExistingFile(fallbackArchive)) {
        g_logFile.WriteLog(L"递归方式替换失败，补丁自带的patch.zip会被压缩包覆盖，不尝试压缩包替换方式");
        return Replaced::No;
    }
    g_logFile.WriteLog(L"递归方式替换失败，尝试压缩包替换方式");
    CZipFolder zip;
    if (!zip.ZipFolder(staging.c_str(), fallbackArchive.c_str(), nullptr)) {
        g_logFile.WriteLog(L"将补丁压缩成patch.zip失败[%ld]", static_cast<long>(GetLastError()));
        return Replaced::No;
    }
    const bool unpacked = zip.UnzipTo(fallbackArchive.c_str(), clientFolder.c_str(), nullptr);
    const DWORD error = GetLastError();
    DeleteDirectlyIn(fallbackArchive, GetRealLocation(staging));
    if (!unpacked) {
        g_logFile.WriteLog(L"将patch.zip解压到主目录下失败[%ld]", static_cast<long>(error));
        return Replaced::No;
    }
    return Replaced::Yes;
}
