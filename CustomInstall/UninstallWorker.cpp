#include "UninstallWorker.h"

#include "MainWnd.h"
#include "OwnLocation.h"
#include "UninstallKey.h"
#include "UninstallSteps.h"

#include <windows.h>

namespace {

// How long the uninstall waits for an update it ended to be gone, with the files it held.
const DWORD kUpdaterEndWaitMs = 60000;

}  // namespace

unsigned int __stdcall UninstallThreadProc(void*)
{
    CMainWnd* const wizard = g_mainWnd;
    const HWND window = wizard->GetWindowHandle();
    const std::atomic<bool>& stop = wizard->StopRequested();

    // The install folder judged at start-up, and the data file the running copy brought along in
    // its own folder. Nothing is deleted while an update of the install runs on.
    const JudgedInstallFolder& installFolder = TheInstallFolder();
    std::vector<std::wstring> ownFiles;
    const EListedFiles listed = EndUpdatesOfInstall(installFolder, kUpdaterEndWaitMs)
                                    ? DeleteListedFiles(installFolder, OwnDataFile(), stop, ownFiles)
                                    : EListedFiles::UpdateRunning;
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
