// CWindowWnd: the base of the programs' windows. It registers the window class, creates the window
// with the object as creation parameter and routes every message of the window to OnWindowMessage.
#pragma once

#include <windows.h>

namespace DuiLib {

class CWindowWnd {
public:
    CWindowWnd() = default;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    // The window class to register (slot 0).
    virtual const wchar_t* GetClassNameToRegister() const = 0;
    // A system class to base the window class on (slot 1); NULL (the default): a plain class.
    virtual const wchar_t* GetBaseClassName() const;
    // Class style bits for registration (slot 2); 0 by default.
    virtual UINT GetClassStyleBits() const;
    // Every message of the window (slot 3); the default is the window's saved window procedure
    // (DefWindowProcW for a plain class).
    virtual LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // After the window is gone (slot 4); does nothing by default.
    virtual void OnWindowDestroyed();

    // The window, NULL before creation and after destruction.
    HWND GetWindowHandle() const { return m_window; }
    // Registers the class (an existing class counts as registered) and creates the window; WM_CREATE
    // runs inside. NULL on failure.
    HWND RegisterAndCreate(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                           int cy, HMENU menu);
    // Centres the window on its owner, or on the work area of the nearest monitor when it has no
    // owner or the owner is minimised, kept inside that work area; no resize, activation or z-order.
    void CenterOnOwnerOrWorkArea();
    // Shows the window normally and runs the modal loop (RunModalLoopEx(true, true)).
    UINT RunModalLoop();
    // Shows the window (activated or not), disables its owner and dispatches every message of the
    // thread until the window is gone. Returns the wParam of the first WM_CLOSE retrieved for the
    // window, by this loop or by a modal loop nested in it (0 when none); the owner is re-enabled and
    // focused when this loop retrieves that WM_CLOSE and again at the end (an owner that was disabled
    // already stays as it was). A WM_QUIT ends the loop and is posted again. 0 at once without a window.
    UINT RunModalLoopEx(bool show, bool activate);
    // Posts WM_CLOSE with wParam = code; nothing when the window no longer exists.
    void PostClose(UINT code);
    // Shows (normally, activated or not) or hides the window.
    void ShowOrHide(bool show, bool activate);
    // Sets the big and small window icons from an icon resource of the application instance.
    void LoadWindowIcons(UINT iconId);

protected:
    // Not virtual: windows live on their creator's stack and are never deleted through the base.
    ~CWindowWnd() = default;

private:
    // The close code of a running modal loop.
    struct CModalClose {
        bool seen = false;
        UINT code = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    // The object of a window created through RegisterAndCreate, NULL for any other window.
    static CWindowWnd* FromWindowHandle(HWND window);
    bool RegisterClassOnce();

    HWND m_window = nullptr;
    WNDPROC m_baseProc = DefWindowProcW;
    CModalClose* m_modalClose = nullptr;
};

// The kit has no web browser control: the uninstaller's window derives from this hook base and
// overrides nothing.
class CWebBrowserEventHandler {
protected:
    ~CWebBrowserEventHandler() = default;
};

}  // namespace DuiLib
