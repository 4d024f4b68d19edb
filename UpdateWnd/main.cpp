// update.exe: started with the version list as its argument text, it runs one update window.
#include "CommandLine.h"
#include "FileHelper.h"
#include "HttpDownloader.h"
#include "MainWnd.h"
#include "MessageBoxEx.h"
#include "OtherInstance.h"
#include "SingleInstanceGuard.h"
#include "SkinResource.h"
#include "SystemLibrary.h"
#include "UpdaterGlobals.h"
#include "WriteLogFile.h"

#include <objbase.h>

#include <memory>
#include <string>

namespace {

const char kInstanceSemaphore[] = "Global\\_ONCE_RUN_Update_";
const wchar_t kWindowClass[] = L"CMainWnd";
const wchar_t kWindowTitle[] = L"更新窗口";
// How long a second start waits for the running instance's window to appear.
const DWORD kOtherWindowWaitMs = 10000;
const DWORD kOtherWindowPollMs = 100;

// Finds the program folder and points the log at log2.log in the client's folder above it.
void OpenLog()
{
    g_strExeFolder = GetExeFolder(nullptr);
    g_logFile.SetLogFile(g_strExeFolder + L"\\..\\" + L"log2.log", 1024);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Every library loaded by name from now on comes from the system folder only, never from the
    // program's folder.
    LimitLibrarySearchToSystemFolder();
    const std::wstring argumentText = ArgumentText(GetCommandLineW());
    std::unique_ptr<CSingleInstanceGuard> guard(new CSingleInstanceGuard(kInstanceSemaphore));
    if (guard->IsAlreadyRunning()) {
        const EBesideOtherInstance outcome = MayRunBesideOtherInstance(
            kInstanceSemaphore, kWindowClass, kWindowTitle, kOtherWindowWaitMs, kOtherWindowPollMs, guard);
        if (outcome == EBesideOtherInstance::GaveUp) {
            OpenLog();
            g_logFile.WriteLog(L"另一个更新程序正在运行,等待其窗口超时,本次不更新");
        }
        if (outcome != EBesideOtherInstance::Run)
            return 0;
    }

    OpenLog();
    g_logFile.WriteLog(L"准备更新");

    DuiLib::CWindowManagerUI::SetAppInstance(instance);
    SetMessageBoxExVariant(MSGBOXEX_VARIANT_UPDATER);
    if (!RegisterSkinArchive())
        return 0;
    if (argumentText.empty())
        return 0;
    if (FAILED(CoInitialize(nullptr)))
        return 0;
    CHttpDownloader::GlobalInit();
    {
        CMainWnd window(argumentText);
        window.RegisterAndCreate(nullptr, kWindowTitle,
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 0, 0, 0, nullptr);
        window.CenterOnOwnerOrWorkArea();
        window.RunModalLoop();
    }
    CHttpDownloader::GlobalCleanup();
    CoUninitialize();
    return 0;
}
