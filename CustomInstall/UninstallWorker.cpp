#include "UninstallWorker.h"

#include "MainWnd.h"
#include "OwnLocation.h"
#include "ProcessHelper.h"
#include "UninstallKey.h"
#include "UninstallSteps.h"

#include <windows.h>

namespace {

// How long the uninstall waits for an update it ended to be gone, with the files it held.
const DWORD kUpdaterEndWaitMs = 60000;

// An update of the install that is still running would put back the files the steps delete.
void StopUpdater()
{
    CProcessHelper processHelper;
    processHelper.KillProcessesByName(L"update.exe", true, InRealFolderOrBelow(TheInstallFolder().realLocation),
                                      kUpdaterEndWaitMs);
}

}  // namespace

unsigned int __stdcall UninstallThreadProc(void*)
{
    CMainWnd* const wizard = g_mainWnd;
    const HWND window = wizard->GetWindowHandle();
    const std::atomic<bool>& stop = wizard->StopRequested();
    StopUpdater();

    // The install folder judged at start-up, and the data file the running copy brought along in
    // its own folder.
    const JudgedInstallFolder& installFolder = TheInstallFolder();
    std::vector<std::wstring> ownFiles;
    const EListedFiles listed = DeleteListedFiles(installFolder, OwnDataFile(), stop, ownFiles);
    wizard->m_bStep1Done = true;
    PostMessageW(window, WM_RESTART_PROGRESS, 0, 0);
    // An install whose files could not be found or listed keeps its shortcut and uninstall entry.
    const bool goOn = listed == EListedFiles::Done && !stop;
    if (goOn)
        DeleteShortcutFile();
    wizard->m_bStep2Done = true;
    PostMessageW(window, WM_RESTART_PROGRESS, 0, 0);
    if (goOn && !stop)
        DeleteUninstallKeyAndOwnFiles(installFolder, ownFiles, stop);

    wizard->RemoveThread(GetCurrentThreadId(), false);
    if (listed == EListedFiles::Done)
        PostMessageW(window, WM_UNINSTALL_DONE, 0, 0);
    else
        PostMessageW(window, WM_UNINSTALL_NOT_DONE, static_cast<WPARAM>(listed), 0);
    return 0;
}
