// The update window: drawn by the kit from "MainWnd.xml", it stops the client, reads the version
// list, starts the update worker and shows what the worker reports through its call queue.
#pragma once

#include "DuiLib.h"
#include "MsgDispatch.h"
#include "WindowMultiThreadManager.h"

#include <string>

class CMainWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CMsgDispatch<CMainWnd> {
public:
    // Keeps the version list; sets g_mainWnd. Creates no window.
    explicit CMainWnd(const std::wstring& commandLine);
    // Asks a worker that still runs to stop and waits for it: a bounded time, or to the end of a
    // replacement of the client's files that has begun. When it has not ended by then the process
    // ends at once, with it. Then clears g_mainWnd.
    ~CMainWnd() override;

    const wchar_t* GetClassNameToRegister() const override;
    UINT GetClassStyleBits() const override;
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNotify(DuiLib::CNotifyMessage& msg) override;

    // ---- the window (UI thread) ----
    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnWindowInit();
    DuiLib::CControlUI* GetProgressLabel();
    // Stops the client's processes and a running uninstaller (the stop list).
    void KillClientProcesses();

    // ---- queued calls, run on the UI thread by the call queue ----
    // Creates the download folder and starts the update worker.
    void OnStartUpdate(INT_PTR, INT_PTR);
    // text: a heap std::wstring with a patch's release notes; the call owns and frees it.
    void OnShowContent(INT_PTR index, INT_PTR text);
    // 1 an attempt to obtain patch index starts, 2 the first attempt failed, 3 the download failed.
    void OnDownloadStatus(INT_PTR type, INT_PTR index);
    // 0 the update failed (value 2: the download; prompt, then the process ends), 1 the client's
    // files are being replaced, 2 patch value is being unpacked, 3 unpacking patch value failed.
    void OnUpdatePhase(INT_PTR type, INT_PTR value);
    // Bytes received and expected of the running download (low 32 bits each), or (100, 100) once an
    // archive has passed its digest check.
    void OnProgress(INT_PTR received, INT_PTR expected);
    // result 4: the update succeeded; the client is started and the window closes.
    void OnUpdateDone(INT_PTR result, INT_PTR);

    // Timers 4098 (start the client and close), 4099 (download watchdog), 4100 (status dots); any
    // other id is left to the kit (handled cleared).
    void OnTimer(WPARAM timerId, LPARAM lParam, BOOL& handled);
    // Starts exeName from the client's folder (the folder above the updater's) with its own name as
    // its command line, when that file exists.
    void RelaunchClient(const std::wstring& exeName);

private:
    void SetStatusText(const std::wstring& text);
    void SetBarWidth(int width);
    // The failure prompt with text, then the end of the process (exit code 0).
    void FailAndExit(const wchar_t* text);
    // Asks the worker to stop and gives it a bounded time to end; false when it is still running.
    bool StopWorker();

    CWindowMultiThreadManager m_threadManager;
    std::wstring m_strCommandLine;
    std::wstring m_strContent;
    int m_nStallTicks;
    DuiLib::CWindowManagerUI m_windowManager;
    DuiLib::CControlUI* m_pProLab;
    DuiLib::CControlUI* m_pTipLab;
    DuiLib::CControlUI* m_pFrontLab;
    DuiLib::CControlUI* m_pUpdateContentEdit;
    // The download's latest report as the watchdog samples it: bytes received and expected, low 32
    // bits each, also while the total is unknown.
    UINT_PTR m_nReceivedSample;
    UINT_PTR m_nExpectedSample;
};

// The update window, from its construction to its destruction; NULL otherwise. The worker reaches the
// window's call queue and handle only through it.
extern CMainWnd* g_mainWnd;
