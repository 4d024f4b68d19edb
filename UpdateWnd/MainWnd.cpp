#include "MainWnd.h"

#include "ClientStopList.h"
#include "FileHelper.h"
#include "KeepRunning.h"
#include "MessageBoxEx.h"
#include "WindowFront.h"
#include "ProgressDisplay.h"
#include "TextConvert.h"
#include "UpdatePaths.h"
#include "UpdateTask.h"
#include "UpdateWorker.h"
#include "UpdaterGlobals.h"
#include "WriteLogFile.h"

#include <shellapi.h>

#include <memory>
#include <vector>

using namespace DuiLib;

CMainWnd* g_mainWnd = nullptr;

namespace {

const UINT_PTR kSuccessTimer = 4098;
const UINT_PTR kWatchdogTimer = 4099;
const UINT_PTR kDotsTimer = 4100;
const UINT kSuccessDelayMs = 100;
const UINT kWatchdogPeriodMs = 1000;
const UINT kDotsPeriodMs = 700;
// Watchdog ticks in a row without news from the download after which it counts as stalled.
const int kStallTicksLimit = 60;
// How long a worker that was asked to stop may take to end before it is terminated.
const DWORD kWorkerEndWaitMs = 5000;

const wchar_t kPromptTitle[] = L"更新提示";
const wchar_t kDownloadFailedText[] = L"下载失败,请去官网下载最新客户端！";
const wchar_t kUpdateFailedText[] = L"更新失败,请去官网下载最新客户端！";

}  // namespace

CMainWnd::CMainWnd(const std::wstring& commandLine)
    : m_nStallTicks(0), m_pProLab(nullptr), m_pTipLab(nullptr), m_pFrontLab(nullptr),
      m_pUpdateContentEdit(nullptr), m_nReceivedSample(0), m_nExpectedSample(0)
{
    g_mainWnd = this;
    m_strCommandLine = commandLine;
}

CMainWnd::~CMainWnd()
{
    if (!StopWorker()) {
        // The worker did not end in time. Ending it on its own may leave a lock it held (the heap's,
        // the run-time's, libcurl's) owned by a thread that no longer exists, and the next step that
        // needs that lock would wait for ever, the thread manager's own clean-up among them: the
        // process ends at once, with the worker.
        TerminateProcess(GetCurrentProcess(), 0);
    }
    g_mainWnd = nullptr;
}

bool CMainWnd::StopWorker()
{
    // A replacement of the client's files that has begun is waited for to its end.
    const bool replacesNothing = StopRunning();
    return m_threadManager.WaitForAllThreads(replacesNothing ? kWorkerEndWaitMs : INFINITE);
}

const wchar_t* CMainWnd::GetClassNameToRegister() const { return L"CMainWnd"; }

UINT CMainWnd::GetClassStyleBits() const { return CS_DBLCLKS; }

LRESULT CMainWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = TRUE;
    LRESULT result = 0;
    switch (msg) {
    case WM_CREATE:
        result = OnCreate(msg, wParam, lParam, handled);
        break;
    case WM_NCCALCSIZE:
        break;
    case WM_NCHITTEST:
        result = OnNcHitTest(msg, wParam, lParam, handled);
        break;
    case WM_SYSCOMMAND:
        result = OnSysCommand(msg, wParam, lParam, handled);
        break;
    case WM_TIMER:
        OnTimer(wParam, lParam, handled);
        break;
    default:
        if (IsDispatchMessage(msg)) {
            DispatchAll();
        } else {
            handled = FALSE;
        }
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

LRESULT CMainWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
{
    AttachSkinToWindow(m_windowManager, GetWindowHandle(), L"MainWnd.xml", this);
    g_logFile.WriteLog(L"更新窗口创建完成");
    handled = TRUE;
    return 0;
}

LRESULT CMainWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Buttons and option buttons in the caption band are pressed, everything else drags the window.
    return HitTestCaption(m_windowManager, lParam, {L"Button", L"Option"});
}

LRESULT CMainWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        // Closing through the system only hides the window: the update goes on.
        ShowOrHide(false, true);
        return 0;
    case SC_KEYMENU:
        return 0;
    default:
        return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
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
    const CWideString& name = msg.Sender->GetName();
    if (name.Equals(L"min_btn")) {
        ShowWindow(GetWindowHandle(), SW_MINIMIZE);
    } else if (name.Equals(L"close_btn")) {
        const int answer = ShowMessageBoxEx(nullptr, kPromptTitle, L"更新过程中关闭窗口可能会损坏文件！", true,
                                            MSGBOXEX_OK_CANCEL, L"确定", L"取消", 290, 190);
        if (answer == MSGBOXEX_RESULT_OK) {
            StopRunning();
            PostClose(0);
        }
    }
}

void CMainWnd::OnWindowInit()
{
    const HWND window = GetWindowHandle();
    BringToFront(window);
    m_pTipLab = m_windowManager.FindControlByName(L"tip_lab");
    m_pUpdateContentEdit = m_windowManager.FindControlByName(L"update_content_edit");
    m_pFrontLab = m_windowManager.FindControlByName(L"front_lab");
    SetTimer(window, kDotsTimer, kDotsPeriodMs, nullptr);
    GetProgressLabel()->SetTag(0);
    KillClientProcesses();

    std::vector<UpdateTask> tasks;
    if (!ReadVersionList(m_strCommandLine, tasks)) {
        return;
    }
    m_pFrontLab->SetText(MakeUpdateHeadline(static_cast<int>(tasks.size())));
    for (const UpdateTask& task : tasks) {
        g_updateTasks.Push(task);
    }
    PostCall(g_mainWnd->GetWindowHandle(), &CMainWnd::OnStartUpdate, 0, 0);
}

CControlUI* CMainWnd::GetProgressLabel()
{
    m_pProLab = m_windowManager.FindControlByName(L"pro_lab");
    return m_pProLab;
}

void CMainWnd::KillClientProcesses() { StopClientProcesses(g_strExeFolder); }

void CMainWnd::OnStartUpdate(INT_PTR, INT_PTR)
{
    if (!CreateFolder(DownloadFolder(g_strExeFolder))) {
        g_logFile.WriteLog(L"文件下载缓存目录创建失败");
    }
    if (m_threadManager.StartThread(&UpdateWorker, this) == 0) {
        // Without a worker nothing would ever happen: the update has failed.
        g_logFile.WriteLog(L"更新线程启动失败[%ld]", static_cast<long>(GetLastError()));
        OnUpdatePhase(0, 0);
    }
}

// ---- what the worker's reports show ----

void CMainWnd::SetStatusText(const std::wstring& text) { m_pTipLab->SetText(text); }

void CMainWnd::SetBarWidth(int width) { m_pProLab->SetBkImage(ProgressImage(width)); }

void CMainWnd::OnShowContent(INT_PTR, INT_PTR text)
{
    std::unique_ptr<std::wstring> content(reinterpret_cast<std::wstring*>(text));
    m_strContent = content ? *content : std::wstring();
    content.reset();
    try {
        m_pUpdateContentEdit->SetText(BuildReleaseNotes(m_strContent));
    } catch (...) {
        m_pUpdateContentEdit->SetText(L"本次更新内容见官网^_^!");
    }
}

void CMainWnd::OnDownloadStatus(INT_PTR type, INT_PTR index)
{
    const HWND window = GetWindowHandle();
    switch (type) {
    case 1:
        SetTimer(window, kWatchdogTimer, kWatchdogPeriodMs, nullptr);
        SetBarWidth(kBarStartWidth);
        SetStatusText(FormatText(L"正在下载第%d个补丁...", static_cast<int>(index) + 1));
        m_pTipLab->SetTag(static_cast<UINT_PTR>(index));
        m_nStallTicks = 0;
        break;
    case 2:
        SetStatusText(L"下载失败，正在准备进行第二次尝试...");
        KillTimer(window, kWatchdogTimer);
        m_nStallTicks = 0;
        break;
    case 3:
        SetStatusText(FormatText(L"第%d个补丁下载失败", static_cast<int>(index) + 1));
        KillTimer(window, kWatchdogTimer);
        break;
    default:
        break;
    }
}

void CMainWnd::OnUpdatePhase(INT_PTR type, INT_PTR value)
{
    switch (type) {
    case 0:
        FailAndExit(value == 2 ? kDownloadFailedText : kUpdateFailedText);
        break;
    case 1:
        SetStatusText(L"正在覆盖旧文件...");
        break;
    case 2:
        SetStatusText(FormatText(L"正在解压第%d个补丁...", static_cast<int>(value) + 1));
        SetBarWidth(kBarFullWidth);
        KillTimer(GetWindowHandle(), kWatchdogTimer);
        break;
    case 3:
        SetStatusText(FormatText(L"第%d个补丁解压失败", static_cast<int>(value) + 1));
        break;
    default:
        break;
    }
}

void CMainWnd::OnProgress(INT_PTR received, INT_PTR expected)
{
    // The watchdog hears of every byte, also while the total is unknown.
    m_nReceivedSample = static_cast<UINT_PTR>(static_cast<UINT>(received));
    m_nExpectedSample = static_cast<UINT_PTR>(static_cast<UINT>(expected));
    const int width = ProgressBarWidth(received, expected);
    if (width > 0) {
        SetBarWidth(width);
    }
}

void CMainWnd::OnUpdateDone(INT_PTR result, INT_PTR)
{
    if (result != 4) {
        return;
    }
    SetBarWidth(kBarFullWidth);
    KillTimer(GetWindowHandle(), kDotsTimer);
    SetTimer(GetWindowHandle(), kSuccessTimer, kSuccessDelayMs, nullptr);
}

void CMainWnd::OnTimer(WPARAM timerId, LPARAM, BOOL& handled)
{
    const HWND window = GetWindowHandle();
    switch (timerId) {
    case kDotsTimer:
        SetStatusText(NextDotsText(m_pTipLab->GetText().Str()));
        break;
    case kWatchdogTimer: {
        const UINT_PTR sample = m_nReceivedSample;
        if (sample == m_pProLab->GetTag()) {
            ++m_nStallTicks;
        } else {
            m_pProLab->SetTag(sample);
            m_nStallTicks = 0;
        }
        if (m_nStallTicks >= kStallTicksLimit) {
            KillTimer(window, kWatchdogTimer);
            // The stop comes first, so that the worker cannot begin replacing the client's files while
            // the time-out is reported. A worker that has begun already accepted its last archive: the
            // stall is over, and the worker ends the update itself.
            if (!StopUnlessReplacing())
                break;
            const int percent = ProgressPercent(static_cast<INT_PTR>(m_nReceivedSample),
                                                static_cast<INT_PTR>(m_nExpectedSample));
            g_logFile.WriteLog(L"下载进度在[%s%%]处超时", FormatText(L"%d", percent).c_str());
            OnDownloadStatus(3, static_cast<INT_PTR>(m_pTipLab->GetTag()));
            FailAndExit(kDownloadFailedText);
        }
        break;
    }
    case kSuccessTimer:
        KillTimer(window, kSuccessTimer);
        // A close prompt still open has nothing left to ask, and would keep the process alive.
        CloseOpenPrompts();
        RelaunchClient(L"vemo.exe");
        StopRunning();
        PostClose(0);
        break;
    default:
        handled = FALSE;
        break;
    }
}

void CMainWnd::FailAndExit(const wchar_t* text)
{
    ShowMessageBoxEx(GetWindowHandle(), kPromptTitle, text, true, MSGBOXEX_OK_CANCEL, L"取消", L"前往官网", 290, 190);
    if (!StopWorker()) {
        // As in the destructor: no clean-up after a worker that did not end in time.
        TerminateProcess(GetCurrentProcess(), 0);
    }
    ExitProcess(0);
}

void CMainWnd::RelaunchClient(const std::wstring& exeName)
{
    const std::wstring path = g_strExeFolder + L"\\..\\" + exeName;
    if (exeName.empty() || !FileExists(path.c_str())) {
        return;
    }
    ShellExecuteW(nullptr, L"open", path.c_str(), exeName.c_str(), L"", SW_SHOWNORMAL);
}
