// remover.exe: started from the install folder, it moves to a folder of its own below TEMP and runs
// the uninstall wizard from there.
#include "MainWnd.h"
#include "MessageBoxEx.h"
#include "Relaunch.h"
#include "SingleInstanceGuard.h"
#include "SkinResource.h"
#include "SystemLibrary.h"
#include "SystemHelpers.h"
#include "UninstallKey.h"
#include "WindowFront.h"
#include "WriteLogFile.h"

#include <objbase.h>

#include <string>

namespace {

const char kInstanceSemaphore[] = "Global\\_ONCE_RUN_vemoRunner_uninstall_";
const wchar_t kWizardTitle[] = L"Lurin加速器卸载向导";
const DWORD kBrowserEmulationLevel = 8000;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Every library loaded by name from now on comes from the system folder only, never from the
    // program's folder (a folder below TEMP for the relaunched copy).
    LimitLibrarySearchToSystemFolder();
    if (FAILED(CoInitialize(nullptr)))
        return 0;
    DuiLib::CWindowManagerUI::SetAppInstance(instance);
    SetMessageBoxExVariant(MSGBOXEX_VARIANT_UNINSTALLER);
    if (!RegisterSkinArchive())
        return 0;
    SetIEBrowserEmulation(kBrowserEmulationLevel);
    const std::wstring installFolder = ReadInstallFolder();
    if (!installFolder.empty())
        g_logFile.SetLogFile(installFolder + L"\\log2.log", 1024);

    wchar_t message[1024] = {};
    if (!EnsureRunningFromTemp(message, 1023)) {
        g_logFile.WriteLog(L"%s", message);
        return 0;
    }

    CSingleInstanceGuard guard(kInstanceSemaphore);
    if (guard.IsAlreadyRunning() && RestoreToFront(L"CMainWnd", kWizardTitle))
        return 0;
    bool failed = false;
    try {
        CMainWnd wizard;
        wizard.RegisterAndCreate(nullptr, kWizardTitle, WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0,
                                 nullptr);
        wizard.CenterOnOwnerOrWorkArea();
        wizard.RunModalLoop();
    } catch (...) {
        failed = true;
    }
    if (failed)
        g_logFile.WriteLog(L"程序发生了异常");
    CoUninitialize();
    return 0;
}
