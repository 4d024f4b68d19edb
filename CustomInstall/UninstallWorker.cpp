#include "UninstallWorker.h"

#include "MainWnd.h"
#include "OwnLocation.h"
#include "UninstallSteps.h"

#include <windows.h>

unsigned int __stdcall UninstallThreadProc(void*)
{
    CMainWnd* const wizard = g_mainWnd;
    const HWND window = wizard->GetWindowHandle();
    const std::atomic<bool>& stop = wizard->StopRequested();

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
