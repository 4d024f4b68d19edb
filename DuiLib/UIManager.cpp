/*
 * Connects one window to its control tree. The manager is stored as a window property, owns the
 * root and an image cache, and turns window messages into layout, buffered painting, hover and
 * press state, and notifications. Layout is deferred through m_layoutNeeded and runs in
 * UpdateLayout before each paint and each hit test. "windowinit" goes out once: at the first paint
 * of a non-empty client area, or from a fallback timer when no paint comes. m_hot and m_pressed
 * point into the tree, so they are cleared whenever the tree is replaced or ForgetMouseState finds
 * them hidden.
 */
#include "UIManager.h"

#include "UIBuilder.h"
#include "UIDebug.h"
#include "UIRender.h"

#include <windowsx.h>

#include <cwchar>

namespace DuiLib {

namespace {

// Property name under which BindToWindow stores the manager pointer and FromWindow reads it back.
const wchar_t kManagerProperty[] = L"DuiLib.WindowManager";
// Sends "windowinit" to a window that has not painted by then (hidden or covered the whole time).
const UINT_PTR kInitFallbackTimer = 0xD017;
const UINT kInitFallbackDelayMs = 250;
// What the back buffer shows where no control draws (and below the shadow): a light neutral grey,
// so the shadow band of an opaque window reads as a soft edge rather than a white frame.
const COLORREF kBackdrop = RGB(0xF0, 0xF2, 0xF5);

// A 32-bit back buffer the size of the client area: the bitmap outlives the DC it is selected into.
class CBackBuffer {
public:
    // Members are initialised in declaration order (m_bits, m_bitmap, m_dc), not in list order.
    // m_bits therefore exists before CreateTopDownDib receives its address, and the DC is
    // destroyed before the bitmap it selects.
    CBackBuffer(HDC like, int width, int height) : m_bitmap(CreateTopDownDib(width, height, &m_bits)), m_dc(like, m_bitmap.Get()) {}
    HDC Get() const { return m_dc.Get(); }

private:
    void* m_bits = nullptr;
    CGdiObject<HBITMAP> m_bitmap;
    CBitmapDc m_dc;
};

}  // namespace

CWindowManagerUI::CWindowManagerUI() = default;

// The property is removed only while it still names this manager, so a window rebound to another
// manager keeps that binding.
CWindowManagerUI::~CWindowManagerUI()
{
    if (m_window && IsWindow(m_window) && GetPropW(m_window, kManagerProperty) == this) {
        RemovePropW(m_window, kManagerProperty);
    }
    delete m_root;
}

CWindowManagerUI* CWindowManagerUI::FromWindow(HWND window)
{
    return window ? static_cast<CWindowManagerUI*>(GetPropW(window, kManagerProperty)) : nullptr;
}

void CWindowManagerUI::BindToWindow(HWND window, const wchar_t* name)
{
    m_window = window;
    // A NULL name is kept as an empty string.
    m_name = name ? name : L"";
    if (window) {
        SetPropW(window, kManagerProperty, this);
    }
}

bool CWindowManagerUI::SetRootControl(CControlUI* root)
{
    if (!root) {
        return false;
    }
    // Passing the current root again only re-attaches it and lays it out again. A new root clears
    // hot and pressed first, because both point into the tree that is deleted next.
    if (m_root != root) {
        m_hot = nullptr;
        m_pressed = nullptr;
        delete m_root;
        m_root = root;
    }
    m_root->Attach(this, nullptr);
    m_layoutNeeded = true;
    UpdateLayout();
    if (m_window) {
        InvalidateRect(m_window, nullptr, FALSE);
        // The fallback timer is armed only until "windowinit" has gone out.
        if (!m_initSent) {
            SetTimer(m_window, kInitFallbackTimer, kInitFallbackDelayMs, nullptr);
        }
    }
    return true;
}

bool CWindowManagerUI::AddNotifyListener(INotifyUI* listener)
{
    if (!listener) {
        return false;
    }
    // A listener already in the list is refused, so it never receives a notification twice.
    for (INotifyUI* known : m_listeners) {
        if (known == listener) {
            return false;
        }
    }
    m_listeners.push_back(listener);
    return true;
}

void CWindowManagerUI::SendNotify(CControlUI* sender, const wchar_t* type)
{
    CNotifyMessage msg;
    msg.Type = type;
    msg.Sender = sender;
    // A listener may add listeners or open a nested loop that sends further notifications.
    const std::vector<INotifyUI*> listeners = m_listeners;
    // A listener added during this loop first hears the next notification.
    for (INotifyUI* listener : listeners) {
        listener->OnNotify(msg);
    }
}

void CWindowManagerUI::SendWindowInitOnce()
{
    // Without a root nothing is marked as sent, so a later SetRootControl can still lead to
    // "windowinit".
    if (m_initSent || !m_root) {
        return;
    }
    // Set first: a listener's nested loop paints this window again.
    m_initSent = true;
    if (m_window) {
        KillTimer(m_window, kInitFallbackTimer);
    }
    SendNotify(m_root, L"windowinit");
}

bool CWindowManagerUI::DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    if (!m_window) {
        return false;
    }
    // Returning true means the window procedure should return result. Size and mouse messages
    // return false so default processing still runs after the kit's handling.
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_ERASEBKGND:
        // The back buffer covers the whole paint rectangle, so erasing would only cause flicker.
        result = 1;
        return true;
    case WM_SIZE:
        m_layoutNeeded = true;
        UpdateLayout();
        InvalidateRect(m_window, nullptr, FALSE);
        return false;
    case WM_TIMER:
        if (wParam == kInitFallbackTimer) {
            KillTimer(m_window, kInitFallbackTimer);
            RECT client;
            GetClientRect(m_window, &client);
            // When the client area is empty the timer is not re-armed, and "windowinit" waits for
            // a paint of a non-empty area.
            if (!IsRectEmpty(&client)) {
                SendWindowInitOnce();
            }
            return true;
        }
        return false;
    case WM_MOUSEMOVE:
        // GET_X_LPARAM keeps the sign, so points left of or above the client area while captured
        // stay negative.
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return false;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        ClearHot();
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return false;
    case WM_LBUTTONUP:
        OnButtonUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return false;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining capture. Losing capture to another window abandons the
        // press, so the release sends no "click". The SetCapture in OnButtonDown is ignored
        // because the new owner is this window.
        if (m_pressed && reinterpret_cast<HWND>(lParam) != m_window) {
            m_pressed->SetPushed(false);
            m_pressed = nullptr;
        }
        return false;
    case WM_DESTROY:
        KillTimer(m_window, kInitFallbackTimer);
        RemovePropW(m_window, kManagerProperty);
        return false;
    default:
        return false;
    }
}

void CWindowManagerUI::UpdateLayout()
{
    if (!m_layoutNeeded || !m_root || !m_window) {
        return;
    }
    m_layoutNeeded = false;
    RECT client;
    GetClientRect(m_window, &client);
    // Example: a 400 x 300 client with shadow 10 gives the root {10, 10, 390, 290}. A
    // 15-pixel-wide client with shadow 10 gives left 10 and right 5, so the root receives the
    // empty rect.
    const RECT inside = {client.left + m_shadowSize, client.top + m_shadowSize, client.right - m_shadowSize,
                         client.bottom - m_shadowSize};
    m_root->SetPos(inside.right > inside.left && inside.bottom > inside.top ? inside : RECT{0, 0, 0, 0});
}

CControlUI* CWindowManagerUI::FindControlByName(const wchar_t* name) const
{
    return m_root ? m_root->FindControlByName(name) : nullptr;
}

CControlUI* CWindowManagerUI::FindControlAtPoint(POINT pt)
{
    UpdateLayout();
    return m_root ? m_root->FindControlAt(pt) : nullptr;
}

RECT CWindowManagerUI::GetCaptionArea() const
{
    RECT caption = m_caption;
    // A bottom of -1 stands for the full client height, e.g. {0, 0, 0, -1} with a 300-pixel client
    // gives bottom 300. Without a window it stays -1.
    if (caption.bottom == -1 && m_window) {
        RECT client;
        GetClientRect(m_window, &client);
        caption.bottom = client.bottom;
    }
    return caption;
}

void CWindowManagerUI::SetShadowSize(int size)
{
    // Negative sizes count as 0.
    m_shadowSize = size < 0 ? 0 : size;
    NeedLayout();
}

void CWindowManagerUI::SetShadowColor(DWORD argb)
{
    m_shadowColor = argb;
    if (m_window) {
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void CWindowManagerUI::SetInitSize(int cx, int cy)
{
    // Sizes of 0 or below are ignored.
    if (m_window && cx > 0 && cy > 0) {
        SetWindowPos(m_window, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CWindowManagerUI::SetLayeredImage(const CWideString& description)
{
    m_layeredImage = description;
    if (m_window) {
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

void CWindowManagerUI::Invalidate(const RECT& rc)
{
    if (m_window) {
        InvalidateRect(m_window, &rc, FALSE);
    }
}

void CWindowManagerUI::NeedLayout()
{
    m_layoutNeeded = true;
    if (m_window) {
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

// The argument is not used. Instead, the current hot and pressed controls are checked against the
// tree, so hiding an ancestor of either clears it too. Capture is released with the press so the
// next button-up sends nothing.
void CWindowManagerUI::ForgetMouseState(CControlUI*)
{
    if (m_hot && !m_hot->IsVisibleInTree()) {
        m_hot->SetHot(false);
        m_hot = nullptr;
    }
    if (m_pressed && !m_pressed->IsVisibleInTree()) {
        m_pressed->SetPushed(false);
        m_pressed = nullptr;
        if (GetCapture() == m_window) {
            ReleaseCapture();
        }
    }
}

const CImage* CWindowManagerUI::GetImage(const std::wstring& file)
{
    // A failed read is cached as a null pointer, so this lookup returns NULL for it without
    // reading again.
    auto found = m_images.find(file);
    if (found != m_images.end()) {
        return found->second.get();
    }
    std::unique_ptr<CImage> image;
    std::string bytes;
    if (ReadSkinEntry(file, bytes)) {
        image.reset(new CImage);
        if (!image->Decode(bytes)) {
            ReportToDebugger(L"skin entry '" + file + L"' is not a picture");
            image.reset();
        }
    }
    // Failures are remembered too, so a missing picture is reported once, not at every paint.
    const CImage* result = image.get();
    m_images[file] = std::move(image);
    return result;
}

void CWindowManagerUI::OnPaint()
{
    RECT client;
    GetClientRect(m_window, &client);
    // Validating stops Windows from sending WM_PAINT again and again for a window with nothing to
    // draw.
    if (IsRectEmpty(&client)) {
        ValidateRect(m_window, nullptr);
        return;
    }
    const HWND window = m_window;
    // "windowinit" is sent before BeginPaint because a listener may destroy or rebind the window.
    // The client rectangle is read again afterwards because the listener may also resize it.
    SendWindowInitOnce();
    if (!IsWindow(window) || m_window != window) {
        return;
    }
    UpdateLayout();
    GetClientRect(m_window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    if (!dc) {
        return;
    }
    // Only rcPaint is filled and copied. The order is backdrop, shadow band, layered image, then
    // the tree, each drawn over the one before.
    CBackBuffer buffer(dc, client.right, client.bottom);
    if (HDC back = buffer.Get()) {
        const CGdiObject<HBRUSH> backdrop(CreateSolidBrush(kBackdrop));
        FillRect(back, &ps.rcPaint, backdrop.Get());
        if (m_shadowSize > 0) {
            PaintShadowBand(back, client, m_shadowSize, m_shadowColor);
        }
        if (!m_layeredImage.IsEmpty()) {
            CPaintContext layered{back, ps.rcPaint, this};
            DrawImageDescription(layered, client, m_layeredImage.Str());
        }
        if (m_root) {
            CPaintContext context{back, ps.rcPaint, this};
            m_root->DoPaint(context);
        }
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, back, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    }
    EndPaint(m_window, &ps);
}

void CWindowManagerUI::OnMouseMove(POINT pt)
{
    // Leave tracking is requested once per entry, and WM_MOUSELEAVE resets the flag.
    if (!m_trackingLeave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_window, 0};
        m_trackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    CControlUI* under = FindControlAtPoint(pt);
    if (m_pressed) {
        // A pressed control shows as pushed only while the cursor is over it.
        m_pressed->SetPushed(under == m_pressed);
    }
    // Only clickable controls become hot.
    CControlUI* hot = under && under->IsClickable() ? under : nullptr;
    if (hot != m_hot) {
        if (m_hot) {
            m_hot->SetHot(false);
        }
        m_hot = hot;
        if (m_hot) {
            m_hot->SetHot(true);
        }
    }
}

void CWindowManagerUI::OnButtonDown(POINT pt)
{
    // Refreshes hover and leave tracking first. A double click counts as one more press.
    OnMouseMove(pt);
    CControlUI* under = FindControlAtPoint(pt);
    if (!under || !under->IsClickable()) {
        return;
    }
    m_pressed = under;
    m_pressed->SetPushed(true);
    SetCapture(m_window);
}

void CWindowManagerUI::OnButtonUp(POINT pt)
{
    CControlUI* pressed = m_pressed;
    if (!pressed) {
        return;
    }
    // Cleared before the notification: its listener may hide the control or open a nested loop.
    m_pressed = nullptr;
    pressed->SetPushed(false);
    if (GetCapture() == m_window) {
        ReleaseCapture();
    }
    // A "click" needs the control still visible in the tree and still under the cursor at release.
    if (pressed->IsVisibleInTree() && FindControlAtPoint(pt) == pressed) {
        SendNotify(pressed, L"click");
    }
}

bool AttachSkinToWindow(CWindowManagerUI& manager, HWND window, const wchar_t* skinEntry, INotifyUI* listener)
{
    LONG style = GetWindowLongW(window, GWL_STYLE);
    style &= ~(WS_CAPTION | WS_THICKFRAME);
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    SetWindowLongW(window, GWL_STYLE, style);

    manager.BindToWindow(window, nullptr);
    CSkinXmlBuilder builder;
    // A NULL tree from the builder makes SetRootControl return false. The listener is still added.
    const bool built = manager.SetRootControl(builder.BuildControlTree(skinEntry, nullptr, nullptr, &manager, nullptr));
    manager.AddNotifyListener(listener);
    return built;
}

LRESULT HitTestCaption(CWindowManagerUI& manager, LPARAM screenPoint,
                       std::initializer_list<const wchar_t*> pressedClasses)
{
    const HWND window = manager.GetWindowHandle();
    // The casts to short keep coordinates negative on monitors left of or above the primary one.
    POINT pt = {static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    ScreenToClient(window, &pt);
    RECT client;
    GetClientRect(window, &client);
    const RECT caption = manager.GetCaptionArea();
    // Example: with a 400-pixel client and caption {0, 0, 40, 30}, the band is x in [0, 360) and y
    // in [0, 30).
    if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
        pt.y >= caption.bottom) {
        return HTCLIENT;
    }
    CControlUI* control = manager.FindControlAtPoint(pt);
    if (!control) {
        return HTCLIENT;
    }
    for (const wchar_t* pressed : pressedClasses) {
        // Matching is exact on the class string, so a derived control reporting another class name
        // is still dragged by.
        if (std::wcscmp(control->GetControlClass(), pressed) == 0) {
            return HTCLIENT;
        }
    }
    return HTCAPTION;
}

// Leaves m_pressed alone, so a captured press survives the cursor leaving the window.
void CWindowManagerUI::ClearHot()
{
    if (m_hot) {
        m_hot->SetHot(false);
        m_hot = nullptr;
    }
}

}  // namespace DuiLib
