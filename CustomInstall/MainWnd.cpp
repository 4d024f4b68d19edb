/*
 * The uninstall wizard's window: its own handlers see each message first, then the skin manager,
 * then the base window. On window init it stops the install's own programs, asking first when the
 * client is running, and the uninstall button starts a suspended worker that is registered before
 * it runs. A 10 ms timer widens the progress bar kept in the label's tag, holding until the worker
 * marks each step done and posts WM_RESTART_PROGRESS. Leaving goes through ExitWizard, which asks
 * the worker to stop and ends the whole process when StopWorker reports failure.
 */
#include "MainWnd.h"

#include "BuildSettings.h"
#include "MessageBoxEx.h"
#include "WindowFront.h"
#include "ProcessHelper.h"
#include "SystemHelpers.h"
#include "UniqueHandle.h"
#include "UninstallKey.h"
#include "UninstallSteps.h"
#include "UninstallWorker.h"

#include <process.h>
#include <shellapi.h>

#include <vector>

using namespace DuiLib;

CMainWnd* g_mainWnd = nullptr;

namespace {

const wchar_t kWizardTitle[] = L"Lurin加速器卸载向导";
const UINT_PTR kProgressTimer = 4098;
const UINT kProgressPeriodMs = 10;
// Progress is the right edge of the bar image, kept in the label's tag: from 5 it grows 5 per
// tick, passes 200 to 205 and holds there until step 1 is done, holds at 405 until step 2 is done,
// and stops at 600.
const int kProgressStart = 5;
const int kProgressStep = 5;
const int kProgressHoldStep1 = 200;
const int kProgressHoldStep2 = 400;
const int kProgressEnd = 600;
// Menu ids must be non-zero: TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is chosen.
const UINT kMenuShowWindow = 101;
const UINT kMenuExit = 100;
// How long a worker that was asked to stop may take to finish the entry it is deleting.
const DWORD kWorkerEndWaitMs = 5000;

// Stopped when the wizard opens, in this order ("vemo.exe" twice: it may restart "local.exe").
const wchar_t* const kKillList[] = {L"vemo.exe", L"local.exe", L"lsp.exe",   L"Ping.exe",
                                    L"openvpn.exe", L"vemo.exe", L"vemorun.exe"};

}  // namespace

CMainWnd::CMainWnd()
    : m_pNoUninsBtn(nullptr), m_pUninsBtn(nullptr), m_pProUninsLab(nullptr), m_pInsNewClientBtn(nullptr),
      m_bStep1Done(false), m_bStep2Done(false), m_bStopRequested(false)
{
    g_mainWnd = this;
}

CMainWnd::~CMainWnd()
{
    // However the window ended (a WM_CLOSE from another program, say), its icon goes with it.
    m_trayIcon.Remove();
    // A WM_CLOSE that did not come through ExitWizard can leave a worker running.
    if (!StopWorker()) {
        // The worker did not end in time. Ending it on its own may leave a lock it held (the heap's,
        // the run-time's, the shell's) owned by a thread that no longer exists, and the next step
        // that needs that lock would wait for ever: the process ends at once, with the worker.
        TerminateProcess(GetCurrentProcess(), 0);
    }
    // Terminates and closes the handles of threads still registered.
    TerminateAllThreads();
    g_mainWnd = nullptr;
}

const wchar_t* CMainWnd::GetClassNameToRegister() const { return L"CMainWnd"; }

UINT CMainWnd::GetClassStyleBits() const { return CS_DBLCLKS; }

LRESULT CMainWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Each case below counts as handled unless its handler sets handled to FALSE; then the skin
    // manager and the base window get the message.
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (msg) {
    case WM_CREATE:
        result = OnCreate(msg, wParam, lParam);
        break;
    case WM_SIZE:
        result = OnSize(msg, wParam, lParam, handled);
        break;
    // Returning 0 while handled makes the whole window client area, so the skin draws its own
    // frame.
    case WM_NCCALCSIZE:
        break;
    case WM_NCHITTEST:
        result = OnNcHitTest(msg, wParam, lParam, handled);
        break;
    case WM_KEYDOWN:
        OnKeyDown(wParam, lParam, handled);
        break;
    case WM_SYSCOMMAND:
        result = OnSysCommand(msg, wParam, lParam, handled);
        break;
    case WM_TIMER:
        OnTimer(wParam, lParam, handled);
        break;
    case kTrayCallbackMessage:
        OnTrayNotify(wParam, lParam);
        break;
    case WM_UNINSTALL_DONE:
        OnUninstallDone();
        break;
    case WM_RESTART_PROGRESS:
        // OnTimer kills the timer at a hold; restarting it resumes from the width kept in the tag.
        KillTimer(GetWindowHandle(), kProgressTimer);
        SetTimer(GetWindowHandle(), kProgressTimer, kProgressPeriodMs, nullptr);
        break;
    case WM_UNINSTALL_NOT_DONE:
        OnUninstallNotDone(wParam);
        break;
    default:
        // Sent to top-level windows when the taskbar is recreated, as after the shell restarts, so
        // the icon is added again; the zero check keeps WM_NULL from matching an unset id.
        if (msg != 0 && msg == m_trayIcon.m_uTaskbarCreatedMsg) {
            m_trayIcon.Restore();
        }
        handled = FALSE;
        break;
    }
    if (handled) {
        return result;
    }
    if (m_windowManager.DispatchWindowMessage(msg, wParam, lParam, result)) {
        return result;
    }
    return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
}

LRESULT CMainWnd::OnCreate(UINT, WPARAM, LPARAM)
{
    // Builds the controls from main.xml with this window as the notify receiver, which is how
    // OnNotify later gets windowinit and clicks.
    AttachSkinToWindow(m_windowManager, GetWindowHandle(), L"main.xml", this);
    return 0;
}

LRESULT CMainWnd::OnSize(UINT, WPARAM, LPARAM, BOOL& handled)
{
    const SIZE corner = m_windowManager.GetRoundCorner();
    const HWND window = GetWindowHandle();
    // No region while minimized or for a skin without round corners. The +1 covers the right and
    // bottom edges CreateRoundRectRgn leaves out: a 400 by 300 window gets a 401 by 301 region.
    if (!IsIconic(window) && (corner.cx != 0 || corner.cy != 0)) {
        RECT rc;
        GetWindowRect(window, &rc);
        CGdiObject<HRGN> region(
            CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy));
        // Once set, the region belongs to the system.
        if (region && SetWindowRgn(window, region.Get(), TRUE)) {
            region.Release();
        }
    }
    // Left unhandled so the skin manager also lays out for the new size.
    handled = FALSE;
    return 0;
}

LRESULT CMainWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    return HitTestCaption(m_windowManager, lParam, {L"Button", L"Option", L"Combo"});
}

LRESULT CMainWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The low four bits of wParam are used by the system and are masked off before comparing.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        // Only hidden: the work and the icon stay, and the icon brings the wizard back.
        ShowOrHide(false, true);
        return 0;
    // Swallowed so Alt or F10 opens no system menu.
    case SC_KEYMENU:
        return 0;
    default:
        return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
    }
}

void CMainWnd::OnKeyDown(WPARAM key, LPARAM, BOOL& handled)
{
    // Enter is swallowed here and never reaches the skin's controls; every other key goes on.
    if (key != VK_RETURN) {
        handled = FALSE;
    }
}

void CMainWnd::OnNotify(CNotifyMessage& msg)
{
    if (msg.Type.Equals(L"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.Type.Equals(L"click") || !msg.Sender) {
        return;
    }
    // The title bar's close button and the decline button both leave the wizard.
    if (msg.Sender->GetName().Equals(L"close_btn") || msg.Sender == m_pNoUninsBtn) {
        ExitWizard();
    } else if (msg.Sender == m_pUninsBtn) {
        StartUninstall();
    } else if (msg.Sender == m_pInsNewClientBtn) {
        ShellExecuteW(nullptr, L"open", VEMO_INSTALLER_URL, L"", L"", SW_SHOWNORMAL);
    }
}

void CMainWnd::OnWindowInit()
{
    const HWND window = GetWindowHandle();
    m_trayIcon.Add(kWizardTitle, window);
    LoadWindowIcons(101);
    CProcessHelper processHelper;
    // Only the install's own programs are stopped, and only about them is the user asked: a program
    // of one of these names elsewhere is someone else's.
    const ProgramPlace install = InRealFolderOrBelow(TheInstallFolder().realLocation);
    // The helper returns (DWORD)-1 when no such process runs.
    if (FindProcessByExeNameIn(L"vemo.exe", false, install) != static_cast<DWORD>(-1)) {
        const int answer = ShowMessageBoxEx(nullptr, kWizardTitle, L"Lurin加速器正在运行中，确定卸载？", true,
                                            MSGBOXEX_OK_CANCEL, L"确定", L"取消", 335, 255);
        if (answer != MSGBOXEX_RESULT_OK) {
            // ExitProcess runs no destructor, so the icon is taken away by hand first.
            m_trayIcon.Remove();
            ExitProcess(0);
        }
        processHelper.KillProcessesByName(L"vemo.exe", true, install);
        processHelper.KillProcessesByName(L"openvpn.exe", true, install);
    }
    BringToFront(window);
    m_pProUninsLab = m_windowManager.FindControlByName(L"pro_unins_lab");
    m_pNoUninsBtn = m_windowManager.FindControlByName(L"no_unins_btn");
    m_pUninsBtn = m_windowManager.FindControlByName(L"unins_btn");
    m_pInsNewClientBtn = m_windowManager.FindControlByName(L"ins_new_client_btn");
    // Both holds apply again, so the bar stops at the first until the worker reports.
    m_bStep1Done = false;
    m_bStep2Done = false;
    // Runs on every start, whether the client was running or not.
    for (const wchar_t* name : kKillList) {
        processHelper.KillProcessesByName(name, true, install);
    }
}

void CMainWnd::StartUninstall()
{
    // Both choice buttons go, so the uninstall cannot be started twice from them.
    if (m_pNoUninsBtn) {
        m_pNoUninsBtn->SetVisible(false);
    }
    if (m_pUninsBtn) {
        m_pUninsBtn->SetVisible(false);
    }
    if (m_pProUninsLab) {
        m_pProUninsLab->SetVisible(true);
        // The tag is the bar's current width; OnTimer reads and advances it.
        m_pProUninsLab->SetTag(kProgressStart);
    }
    SetTimer(GetWindowHandle(), kProgressTimer, kProgressPeriodMs, nullptr);
    unsigned int threadId = 0;
    // Created suspended so its handle is in m_threads before any of its code runs, where
    // StopWorker and TerminateAllThreads can find it.
    const uintptr_t started = _beginthreadex(nullptr, 0, &UninstallThreadProc, nullptr, CREATE_SUSPENDED, &threadId);
    if (started == 0) {
        return;
    }
    HANDLE thread = reinterpret_cast<HANDLE>(started);
    AddThread(threadId, thread);
    ResumeThread(thread);
}

void CMainWnd::OnTimer(WPARAM timerId, LPARAM, BOOL& handled)
{
    if (timerId != kProgressTimer) {
        handled = FALSE;
        return;
    }
    const HWND window = GetWindowHandle();
    // Without the label there is nothing to animate.
    if (!m_pProUninsLab) {
        KillTimer(window, kProgressTimer);
        return;
    }
    int width = static_cast<int>(m_pProUninsLab->GetTag());
    // Trace: at 200 with step 1 not done the check passes and width becomes 205; on the next tick
    // 205 > 200 stops the timer until WM_RESTART_PROGRESS restarts it. At 600 it stops for good.
    if ((width > kProgressHoldStep1 && !m_bStep1Done) || (width > kProgressHoldStep2 && !m_bStep2Done) ||
        width >= kProgressEnd) {
        KillTimer(window, kProgressTimer);
        return;
    }
    width += kProgressStep;
    m_pProUninsLab->SetTag(static_cast<UINT_PTR>(width));
    wchar_t image[256] = {};
    // The bar image is drawn from x 0 to width, 9 pixels high; _TRUNCATE keeps an overlong result
    // within the buffer.
    _snwprintf_s(image, 256, _TRUNCATE, L"file='bk/unins_pro_bk.png' dest='0,0,%d,9' corner='0,0,5,0'", width);
    m_pProUninsLab->SetBkImage(CWideString(image));
}

void CMainWnd::OnUninstallDone()
{
    // Hides the container of the choice buttons and shows the one holding the install-new-client
    // button.
    if (m_pNoUninsBtn && m_pNoUninsBtn->GetParent()) {
        m_pNoUninsBtn->GetParent()->SetVisible(false);
    }
    if (m_pInsNewClientBtn && m_pInsNewClientBtn->GetParent()) {
        m_pInsNewClientBtn->GetParent()->SetVisible(true);
    }
}

void CMainWnd::OnUninstallNotDone(WPARAM reason)
{
    const wchar_t* text = nullptr;
    // wParam carries an EListedFiles value; any value other than the two named gives the
    // unreadable-list text.
    switch (static_cast<EListedFiles>(reason)) {
    case EListedFiles::NoInstallFolder:
        text = L"未找到Lurin加速器的安装目录，无法卸载。快捷方式和卸载信息已保留。";
        break;
    case EListedFiles::UpdateRunning:
        text = L"Lurin加速器的更新程序正在运行且无法结束，无法卸载。快捷方式和卸载信息已保留。";
        break;
    default:
        text = L"无法读取卸载清单，无法卸载。快捷方式和卸载信息已保留。";
        break;
    }
    // Modal to the wizard: only after it is dismissed does the wizard leave.
    ShowMessageBoxEx(GetWindowHandle(), kWizardTitle, text, true, MSGBOXEX_OK, L"确定", L"取消", 335, 255);
    ExitWizard();
}

void CMainWnd::OnTrayNotify(WPARAM, LPARAM mouseMessage)
{
    const HWND window = GetWindowHandle();
    switch (mouseMessage) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        ShowOrHide(true, true);
        // Shown again, then raised and made foreground so it does not stay behind the window the
        // user was in.
        BringWindowToTop(window);
        SetForegroundWindow(window);
        break;
    case WM_RBUTTONDOWN: {
        POINT cursor = {};
        GetCursorPos(&cursor);
        HMENU menu = CreatePopupMenu();
        if (!menu) {
            break;
        }
        AppendMenuW(menu, MF_STRING, kMenuShowWindow, L"显示窗口");
        AppendMenuW(menu, MF_STRING, kMenuExit, L"退出程序");
        // The window must be foreground before TrackPopupMenu, or the menu does not close when the
        // user clicks elsewhere.
        SetForegroundWindow(window);
        const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, window, nullptr));
        DestroyMenu(menu);
        if (command == kMenuShowWindow) {
            ShowOrHide(true, true);
        } else if (command == kMenuExit) {
            ExitWizard();
        }
        break;
    }
    default:
        break;
    }
}

bool CMainWnd::StopWorker()
{
    // Set before anything else, so the worker sees it at its next check even if the wait below
    // runs out.
    m_bStopRequested = true;
    // Copies of the handles: the worker closes its own entry's handle on its way out.
    std::vector<CScopedHandle> copies;
    // handles is what is waited on; copies owns the same handles and closes them whichever way
    // this returns.
    std::vector<HANDLE> handles;
    {
        CAutoLock lock(&m_threadLock);
        for (const auto& entry : m_threads) {
            HANDLE copy = nullptr;
            // A copy that cannot be made leaves that worker unwatched: false, and the callers end
            // the process.
            if (!DuplicateHandle(GetCurrentProcess(), entry.second, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0)) {
                return false;
            }
            handles.push_back(copy);
            copies.emplace_back(copy);
        }
    }
    // The lock is released before waiting, so a worker removing its own entry is not blocked for
    // the wait's length.
    return WaitForAllWithin(handles, kWorkerEndWaitMs);
}

void CMainWnd::ExitWizard()
{
    // Hidden first, so the wizard goes at once even while the worker is given its time.
    ShowOrHide(false, true);
    m_trayIcon.Remove();
    if (!StopWorker()) {
        // As in the destructor: no clean-up after a worker that did not end in time.
        TerminateProcess(GetCurrentProcess(), 0);
    }
    TerminateAllThreads();
    // Posted, not sent: the window closes from the message loop after this handler returns.
    PostClose(0);
}

void CMainWnd::AddThread(const DWORD& threadId, const HANDLE& thread)
{
    // _beginthreadex gives 0 on failure; neither that nor INVALID_HANDLE_VALUE is stored.
    if (thread == nullptr || thread == INVALID_HANDLE_VALUE) {
        return;
    }
    CAutoLock lock(&m_threadLock);
    // The map owns the handle from here: RemoveThread or TerminateAllThreads closes it.
    m_threads[threadId] = thread;
}

void CMainWnd::RemoveThread(const DWORD& threadId, bool terminate)
{
    CAutoLock lock(&m_threadLock);
    const auto found = m_threads.find(threadId);
    if (found == m_threads.end()) {
        return;
    }
    if (terminate) {
        // Only on request; the handle is closed and the entry dropped either way.
        TerminateThread(found->second, 0);
    }
    CloseHandle(found->second);
    m_threads.erase(found);
}

void CMainWnd::TerminateAllThreads()
{
    CAutoLock lock(&m_threadLock);
    for (const auto& entry : m_threads) {
        // The lock is held for the whole loop, so RemoveThread cannot close a handle in use here.
        TerminateThread(entry.second, 0);
        // Ended only once it has: nothing of it may run on after this call.
        WaitForSingleObject(entry.second, kWorkerEndWaitMs);
        CloseHandle(entry.second);
    }
    m_threads.clear();
}
