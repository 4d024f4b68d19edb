// The uninstall wizard: drawn by the kit from "main.xml", with an icon in the notification area.
// It stops the client, starts the uninstall worker on the user's word, animates its progress and
// shows the finished page.
#pragma once

#include "AutoLock.h"
#include "DuiLib.h"
#include "TrayIcon.h"

#include <atomic>
#include <map>

// Sent by the uninstall worker to the wizard (PostMessageW, wParam 0, lParam 0 unless said).
constexpr UINT WM_UNINSTALL_DONE = WM_USER + 1005;            // the steps are done
constexpr UINT WM_RESTART_PROGRESS = WM_USER + 1006;          // a step is done: run the progress on
constexpr UINT WM_UNINSTALL_NOT_DONE = WM_USER + 1007;        // wParam: why nothing was removed (EListedFiles)

class CMainWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public DuiLib::CWebBrowserEventHandler {
public:
    // Loads the notification-area icon; sets g_mainWnd. Creates no window.
    CMainWnd();
    // Takes the icon away when it is still shown, ends a worker that is still registered, then
    // clears g_mainWnd.
    ~CMainWnd();

    const wchar_t* GetClassNameToRegister() const override;
    UINT GetClassStyleBits() const override;
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Rebuilds the window's round region for its new size; declared after the base's operations.
    virtual LRESULT OnSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnNotify(DuiLib::CNotifyMessage& msg) override;

    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnWindowInit();
    LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnKeyDown(WPARAM key, LPARAM lParam, BOOL& handled);
    void OnTimer(WPARAM timerId, LPARAM lParam, BOOL& handled);
    void OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    void OnUninstallDone();
    // Nothing could be removed: the wizard says why, then closes.
    void OnUninstallNotDone(WPARAM reason);
    void StartUninstall();
    // Hides the wizard, removes its icon, stops a running worker and closes the window.
    void ExitWizard();

    void AddThread(const DWORD& threadId, const HANDLE& thread);
    void RemoveThread(const DWORD& threadId, bool terminate);
    void TerminateAllThreads();

    // For the worker: set once leaving the wizard asks it to stop between two entries.
    const std::atomic<bool>& StopRequested() const { return m_bStopRequested; }

private:
    // Asks the worker to stop and gives it a bounded time; false when one is still registered.
    bool StopWorker();

    DuiLib::CWindowManagerUI m_windowManager;
    CTrayIcon m_trayIcon;
    CCriticalSectionLock m_threadLock;
    std::map<DWORD, HANDLE> m_threads;
    DuiLib::CControlUI* m_pNoUninsBtn;
    DuiLib::CControlUI* m_pUninsBtn;
    DuiLib::CControlUI* m_pProUninsLab;
    DuiLib::CControlUI* m_pInsNewClientBtn;

public:
    // Stored by the worker as soon as step 1 or step 2 has returned.
    std::atomic<bool> m_bStep1Done;
    std::atomic<bool> m_bStep2Done;

private:
    std::atomic<bool> m_bStopRequested;
};

// The wizard, from its construction to its destruction; NULL otherwise. The worker's only way to it.
extern CMainWnd* g_mainWnd;
