/*
 * Wraps a Win32 window in a CWindowWnd object. RegisterAndCreate registers the class on first use,
 * either plain or based on a system class whose procedure then handles default processing. It
 * creates the window with the object as its creation parameter. The static WindowProc binds the
 * object at WM_NCCREATE through GWLP_USERDATA and routes every later message to OnWindowMessage.
 * It unbinds the object at WM_NCDESTROY. RunModalLoopEx disables the owner and pumps messages
 * until the window is destroyed, returning the code of the first WM_CLOSE; through m_modalClose it
 * works with nested loops and PostClose.
 */
#include "UIWindow.h"

#include "UIManager.h"

namespace DuiLib {

// No base class: RegisterClassOnce then builds a plain class that falls back to DefWindowProcW.
const wchar_t* CWindowWnd::GetBaseClassName() const { return nullptr; }

UINT CWindowWnd::GetClassStyleBits() const { return 0; }

LRESULT CWindowWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Default processing goes to the base procedure chosen in RegisterClassOnce.
    return CallWindowProcW(m_baseProc, m_window, msg, wParam, lParam);
}

void CWindowWnd::OnWindowDestroyed() {}

bool CWindowWnd::RegisterClassOnce()
{
    const HINSTANCE instance = CWindowManagerUI::GetAppInstance();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    const wchar_t* base = GetBaseClassName();
    if (base) {
        // A class based on a system class keeps that class's procedure as the default processing.
        if (!GetClassInfoExW(nullptr, base, &wc) && !GetClassInfoExW(instance, base, &wc)) {
            return false;
        }
        m_baseProc = wc.lpfnWndProc;
        wc.cbSize = sizeof(wc);
    } else {
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        m_baseProc = DefWindowProcW;
    }
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // m_baseProc is set above before this early return, so each object learns its base procedure
    // even when the class already exists.
    if (GetClassInfoExW(instance, GetClassNameToRegister(), &existing)) {
        return true;
    }
    wc.style = GetClassStyleBits();
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = GetClassNameToRegister();
    wc.lpszMenuName = nullptr;
    wc.hbrBackground = nullptr;
    // A class registered in the meantime also counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::RegisterAndCreate(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
                                   int cx, int cy, HMENU menu)
{
    if (!RegisterClassOnce()) {
        return nullptr;
    }
    // this travels as lpCreateParams and is bound at WM_NCCREATE.
    return CreateWindowExW(exStyle, GetClassNameToRegister(), title, style, x, y, cx, cy, parent, menu,
                           CWindowManagerUI::GetAppInstance(), this);
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWindowWnd* self = nullptr;
    // Messages that come before WM_NCCREATE find no object and get default processing below.
    if (msg == WM_NCCREATE) {
        self = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self) {
        return DefWindowProcW(window, msg, wParam, lParam);
    }
    // The object handles WM_NCDESTROY first. The binding is then removed, so any later message
    // gets default processing, and OnWindowDestroyed runs last.
    if (msg == WM_NCDESTROY) {
        const LRESULT result = self->OnWindowMessage(msg, wParam, lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        self->OnWindowDestroyed();
        return result;
    }
    return self->OnWindowMessage(msg, wParam, lParam);
}

CWindowWnd* CWindowWnd::FromWindowHandle(HWND window)
{
    // Only windows running this procedure have an object in GWLP_USERDATA; the value of any other
    // window is not read.
    if (!window || reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) != WindowProc) {
        return nullptr;
    }
    return reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void CWindowWnd::CenterOnOwnerOrWorkArea()
{
    if (!IsWindow(m_window)) {
        return;
    }
    RECT self;
    GetWindowRect(m_window, &self);
    const HWND owner = GetWindow(m_window, GW_OWNER);
    // A minimised owner is ignored, and the window is centred on its own monitor's work area
    // instead.
    const bool useOwner = owner && !IsIconic(owner);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(useOwner ? owner : m_window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT work = monitor.rcWork;
    RECT centre = work;
    if (useOwner) {
        GetWindowRect(owner, &centre);
    }
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // Example: work area 0..1920, width 400 and owner 1700..2100 give x 1700, which the clamp
    // below moves to 1520.
    int x = (centre.left + centre.right - width) / 2;
    int y = (centre.top + centre.bottom - height) / 2;
    if (x + width > work.right) {
        x = work.right - width;
    }
    if (y + height > work.bottom) {
        y = work.bottom - height;
    }
    // The left and top clamps come last, so a window larger than the work area aligns to its
    // top-left corner.
    if (x < work.left) {
        x = work.left;
    }
    if (y < work.top) {
        y = work.top;
    }
    SetWindowPos(m_window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT CWindowWnd::RunModalLoop() { return RunModalLoopEx(true, true); }

UINT CWindowWnd::RunModalLoopEx(bool show, bool activate)
{
    const HWND window = m_window;
    if (!IsWindow(window)) {
        return 0;
    }
    // An owner that is disabled already (by an outer modal loop of the same owner) is left to that
    // loop: enabling it here would free it while the outer window is still open.
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner && !IsWindowEnabled(owner)) {
        owner = nullptr;
    }
    if (show) {
        ShowWindow(window, activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    }
    if (owner) {
        EnableWindow(owner, FALSE);
    }
    // Each loop has its own record; the outer one is restored after the loop, so loops nested on
    // the same object each keep their code.
    CModalClose close;
    CModalClose* const outerClose = m_modalClose;
    m_modalClose = &close;
    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    // m_window is cleared when the window is destroyed, also by a handler of a nested loop.
    while (m_window == window && IsWindow(window)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT ends this loop and is posted again after cleanup, so outer loops end too.
        if (got == 0) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got == -1) {
            break;
        }
        if (msg.message == WM_CLOSE) {
            // A close for a window whose own loop runs further out counts there: this loop is the one
            // that dispatches it, and the window is gone when that loop looks again.
            CWindowWnd* target = msg.hwnd == window ? this : FromWindowHandle(msg.hwnd);
            // Only the first WM_CLOSE for a loop records its code; later ones are dispatched
            // without changing it.
            if (target && target->m_modalClose && !target->m_modalClose->seen) {
                target->m_modalClose->seen = true;
                target->m_modalClose->code = static_cast<UINT>(msg.wParam);
                if (target == this && owner) {
                    // Before the window goes, so the system does not activate another program's window.
                    EnableWindow(owner, TRUE);
                    SetFocus(owner);
                }
            }
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Also covers the loop ending by WM_QUIT or a GetMessage error, where the owner was not yet
    // enabled.
    if (owner && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        SetFocus(owner);
    }
    m_modalClose = outerClose;
    if (quit) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
    return close.code;
}

void CWindowWnd::PostClose(UINT code)
{
    if (m_window && IsWindow(m_window)) {
        // The code travels in wParam, where RunModalLoopEx reads it.
        PostMessageW(m_window, WM_CLOSE, code, 0);
    }
}

void CWindowWnd::ShowOrHide(bool show, bool activate)
{
    if (!IsWindow(m_window)) {
        return;
    }
    ShowWindow(m_window, show ? (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::LoadWindowIcons(UINT iconId)
{
    if (!IsWindow(m_window)) {
        return;
    }
    const HINSTANCE instance = CWindowManagerUI::GetAppInstance();
    // The big and small icons are loaded at the system's sizes; LR_SHARED icons are managed by the
    // system and are not destroyed here.
    HICON big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (big) {
        SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (smallIcon) {
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
}

}  // namespace DuiLib
