#include "UpdateWorker.h"

#include "ClientReplacement.h"
#include "ConfinedDelete.h"
#include "FileHelper.h"
#include "HttpDownloader.h"
#include "KeepRunning.h"
#include "MainWnd.h"
#include "Md5A.h"
#include "PathText.h"
#include "RealLocation.h"
#include "TextConvert.h"
#include "UpdatePaths.h"
#include "UpdateTask.h"
#include "UniqueHandle.h"
#include "UpdaterGlobals.h"
#include "WriteLogFile.h"
#include "SafeReplace.h"
#include "ZipFolder.h"

#include <cstdint>
#include <string>

namespace {

const DWORD kRetryPauseMs = 3000;

void Post(void (CMainWnd::*call)(INT_PTR, INT_PTR), INT_PTR first, INT_PTR second)
{
    if (CMainWnd* window = g_mainWnd)
        window->PostCall(window->GetWindowHandle(), call, first, second);
}

INT_PTR Low32(curl_off_t value)
{
    return static_cast<INT_PTR>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
}

// What became of one patch's archive.
enum class Obtained { Yes, No, Stopped };

// The archive at path with the expected digest: the one already there, or one of two downloads.
Obtained ObtainArchive(CHttpDownloader& downloader, void* window, const std::string& url, const std::string& md5,
                       const std::wstring& path, INT_PTR index)
{
    CMd5A digest;
    if (digest.GetFileMd5(path) == md5)
        return Obtained::Yes;
    const INT_PTR userData = reinterpret_cast<INT_PTR>(window);
    downloader.DownloadFile(userData, url.c_str(), path, &ReportDownloadProgress);
    if (!g_bKeepRunning)
        return Obtained::Stopped;
    if (digest.GetFileMd5(path) == md5)
        return Obtained::Yes;
    const DWORD error = GetLastError();
    g_logFile.WriteLog(L"第一次下载失败,[GetLastError()=%d]", static_cast<int>(error));
    Post(&CMainWnd::OnDownloadStatus, 2, index);
    if (!WaitWhileRunning(kRetryPauseMs))
        return Obtained::Stopped;
    Post(&CMainWnd::OnDownloadStatus, 1, index);
    downloader.DownloadFile(userData, url.c_str(), path, &ReportDownloadProgress);
    if (!g_bKeepRunning)
        return Obtained::Stopped;
    return digest.GetFileMd5(path) == md5 ? Obtained::Yes : Obtained::No;
}

// Deletes path, which must really be the entry of its name directly in folder (whose real location
// is realFolder), and logs what stayed; true when it is gone.
bool DeleteDirectlyInside(const std::wstring& path, const std::wstring& folder, const std::wstring& realFolder)
{
    const ConfinedDeleteResult outcome = DeleteDirectlyIn(path, realFolder);
    if (outcome.result == EConfinedDelete::Deleted || outcome.result == EConfinedDelete::Missing)
        return true;
    if (outcome.result == EConfinedDelete::Outside)
        g_logFile.WriteLog(L"[%s]不在[%s]之内,未删除", outcome.outside.c_str(), folder.c_str());
    else
        g_logFile.WriteLog(L"[%s]删除失败,err=%ld", outcome.failed.c_str(), static_cast<long>(outcome.error));
    return false;
}

// True when path is really the folder of its name directly in realParent (no link, no junction);
// otherwise logs that nothing is written there.
bool IsFolderInPlace(const std::wstring& path, const std::wstring& parent, const std::wstring& realParent)
{
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
    if (IsRealLocationOf(GetRealLocation(path), realParent, name))
        return true;
    g_logFile.WriteLog(L"[%s]不在[%s]之内,未写入", path.c_str(), parent.c_str());
    return false;
}

// Removes the staging folder's contents and makes sure it exists; false (logged) when something of
// an earlier run stays in it.
bool EmptyStagingFolder(const std::wstring& downloadFolder, const std::wstring& realDownloadFolder,
                        const std::wstring& staging)
{
    if (!DeleteDirectlyInside(staging, downloadFolder, realDownloadFolder)) {
        g_logFile.WriteLog(L"补丁暂存目录[%s]无法清空", staging.c_str());
        return false;
    }
    if (!CreateFolder(staging))
        g_logFile.WriteLog(L"文件下载缓存目录创建失败");
    return true;
}

// The download folder goes once the update is done; only what really lies in it is ever deleted.
// When the record names files that could not be removed, it stays for a later run, and so does the
// folder that holds it.
void RemoveDownloadFolder(const std::wstring& downloadFolder, const std::wstring& realUpdaterFolder,
                          const std::wstring& realDownloadFolder, bool keepRecord)
{
    bool whole = true;
    if (!keepRecord) {
        whole = DeleteDirectlyInside(downloadFolder, g_strExeFolder, realUpdaterFolder);
    } else {
        WIN32_FIND_DATAW found;
        CFindHandle find(FindFirstFileW((downloadFolder + L"\\*").c_str(), &found));
        if (find) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L".." && !SamePathText(name, kTemporaryRecordName))
                    whole = DeleteDirectlyInside(downloadFolder + L"\\" + name, downloadFolder, realDownloadFolder) && whole;
            } while (FindNextFileW(find.Get(), &found));
        }
    }
    if (!whole)
        g_logFile.WriteLog(L"下载目录[%s]未能完全删除", downloadFolder.c_str());
}

}  // namespace

bool ReportDownloadProgress(INT_PTR, curl_off_t dlTotal, curl_off_t dlNow, double)
{
    Post(&CMainWnd::OnProgress, Low32(dlNow), Low32(dlTotal));
    return g_bKeepRunning;
}

void UpdateWorker(void* window)
{
    const std::wstring clientName = ClientFolderName(g_strExeFolder);
    g_logFile.WriteLog(L"主程序所在文件夹:%s", clientName.c_str());
    std::wstring clientFolder;
    if (!GetClientFolder(g_strExeFolder, clientFolder)) {
        g_logFile.WriteLog(L"更新程序目录[%s]之上没有主程序目录", g_strExeFolder.c_str());
        Post(&CMainWnd::OnUpdatePhase, 0, 0);
        return;
    }
    const std::wstring downloadFolder = DownloadFolder(g_strExeFolder);
    const std::wstring staging = StagingFolder(g_strExeFolder);
    const std::wstring fallbackArchive = FallbackArchive(g_strExeFolder);
    // Everything the update writes and deletes goes where these folders really are: the download
    // folder must be the updater folder's own, not a link to some other folder.
    const std::wstring realUpdaterFolder = GetRealLocation(g_strExeFolder);
    const std::wstring realDownloadFolder = GetRealLocation(downloadFolder);
    if (!realDownloadFolder.empty() && !IsFolderInPlace(downloadFolder, g_strExeFolder, realUpdaterFolder)) {
        Post(&CMainWnd::OnUpdatePhase, 0, 0);
        return;
    }
    // The new files of a run that was cut short are named in the record: they go first.
    CTemporaryRecord record;
    if (!realDownloadFolder.empty())
        record.Open(TemporaryRecordFile(g_strExeFolder), GetRealLocation(clientFolder));
    // What an earlier run unpacked (an update cut short, its fall-back archive) is no file of this
    // list's patches: the staging folder starts empty, and every listed patch is unpacked anew.
    if (!EmptyStagingFolder(downloadFolder, realDownloadFolder, staging)) {
        Post(&CMainWnd::OnUpdatePhase, 0, 0);
        return;
    }

    CHttpDownloader downloader;
    const std::deque<UpdateTask>& tasks = *g_updateTasks.GetQueue();
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (!g_bKeepRunning)
            return;
        const INT_PTR index = static_cast<INT_PTR>(i);
        const std::string url = tasks[i].url;
        const std::string md5 = tasks[i].md5;
        const std::wstring content = tasks[i].content;
        Post(&CMainWnd::OnShowContent, index, reinterpret_cast<INT_PTR>(new std::wstring(content)));
        Post(&CMainWnd::OnDownloadStatus, 1, index);

        std::wstring name;
        if (!ArchiveNameFromUrl(Utf8ToWide(url), name)) {
            Post(&CMainWnd::OnDownloadStatus, 3, index);
            g_logFile.WriteLog(L"[%s]下载失败,地址不能用作文件名", Utf8ToWide(url).c_str());
            Post(&CMainWnd::OnUpdatePhase, 0, 2);
            return;
        }
        const std::wstring archive = downloadFolder + L"\\" + name;
        const Obtained obtained = ObtainArchive(downloader, window, url, md5, archive, index);
        if (obtained == Obtained::Stopped)
            return;
        if (obtained == Obtained::No) {
            Post(&CMainWnd::OnDownloadStatus, 3, index);
            g_logFile.WriteLog(L"[%s]下载失败,存放路径[%s],MD5校验未通过", Utf8ToWide(url).c_str(), archive.c_str());
            Post(&CMainWnd::OnUpdatePhase, 0, 2);
            return;
        }
        Post(&CMainWnd::OnProgress, 100, 100);
        Post(&CMainWnd::OnUpdatePhase, 2, index);
        if (!g_bKeepRunning)
            return;
        // Unpacked only where the staging folder really is the download folder's own.
        const bool inPlace = IsFolderInPlace(staging, downloadFolder, realDownloadFolder);
        if (!inPlace || !CZipFolder().UnzipTo(archive.c_str(), staging.c_str(), nullptr)) {
            const DWORD error = inPlace ? GetLastError() : kErrorOutsideItsPlace;
            Post(&CMainWnd::OnUpdatePhase, 3, index);
            g_logFile.WriteLog(L"解压失败[%ld]", static_cast<long>(error));
            Post(&CMainWnd::OnUpdatePhase, 0, 0);
            return;
        }
    }

    // Once the update was stopped, the client's files are left as they are; once their replacement
    // has begun, no stop and no end of the process cuts it short.
    if (!BeginReplacement())
        return;
    Post(&CMainWnd::OnUpdatePhase, 1, 0);
    const Replaced replaced = ReplaceClientFiles(staging, clientFolder, fallbackArchive);
    if (replaced == Replaced::Stopped)
        return;
    if (replaced == Replaced::No) {
        Post(&CMainWnd::OnUpdatePhase, 0, 0);
        return;
    }
    const bool recordStays = record.NamesFilesLeft();
    record.Close();
    RemoveDownloadFolder(downloadFolder, realUpdaterFolder, realDownloadFolder, recordStays);
    g_logFile.WriteLog(L"更新成功");
    Post(&CMainWnd::OnUpdateDone, 4, 0);
}
