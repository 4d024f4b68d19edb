// CWindowManagerUI hosts one control tree in one window: layout on size changes, painting through a
// back buffer, mouse routing (hover, capture, "click"), notifications to listeners, the caption
// area and round corner of the window, and the process-wide skin archive.
#pragma once

#include "UIControl.h"
#include "UIString.h"

#include <windows.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DuiLib {

class CImage;

// One notification: its type ("windowinit", "click") and the control that sent it.
struct CNotifyMessage {
    CWideString Type;
    CControlUI* Sender = nullptr;
};

// A receiver of notifications; called synchronously on the window's thread. A receiver may open a
// nested modal loop from OnNotify.
class INotifyUI {
public:
    virtual void OnNotify(CNotifyMessage& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class CWindowManagerUI {
public:
    CWindowManagerUI();
    // Deletes the control tree and the images; does not destroy the window.
    ~CWindowManagerUI();
    CWindowManagerUI(const CWindowManagerUI&) = delete;
    CWindowManagerUI& operator=(const CWindowManagerUI&) = delete;

    // ---- process-wide ----
    // The instance under which windows classes are registered and windows created.
    static void SetAppInstance(HINSTANCE instance);
    static HINSTANCE GetAppInstance();
    // The module holding the skin resource: the application instance.
    static HINSTANCE GetResourceModule();
    // From now on skin XML and images are read from this ZIP archive in memory (entries encrypted
    // with password, traditional PKWARE encryption). The bytes must stay valid for the rest of the
    // process. False (and nothing changed) for NULL bytes or size 0.
    static bool SetSkinArchiveFromMemory(const void* bytes, DWORD size, const char* password);
    // Reads one entry of the skin archive ("bk/x.png"); false, with a line for the debugger, when
    // there is no archive, the entry is missing or it cannot be decrypted and unpacked.
    static bool ReadSkinEntry(const std::wstring& path, std::string& bytes);
    // The manager bound to a window, NULL when none.
    static CWindowManagerUI* FromWindow(HWND window);

    // ---- per window ----
    // Serves window from now on; name is kept for the debugger only (may be NULL).
    void BindToWindow(HWND window, const wchar_t* name);
    HWND GetWindowHandle() const { return m_window; }
    // Takes ownership of root (replacing and deleting a previous tree) and lays it out; "windowinit"
    // goes to the listeners once, at the first paint. False for NULL.
    bool SetRootControl(CControlUI* root);
    CControlUI* GetRootControl() const { return m_root; }
    bool AddNotifyListener(INotifyUI* listener);
    // Sends a notification to every listener, in the order they were added.
    void SendNotify(CControlUI* sender, const wchar_t* type);

    // The kit's handling of a window message: true when handled, with result filled. Messages and
    // timers the kit does not know are never handled.
    bool DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Lays the tree out now when anything changed since the last layout.
    void UpdateLayout();
    CControlUI* FindControlByName(const wchar_t* name) const;
    // The deepest visible control under a client point (lays out first), NULL when none.
    CControlUI* FindControlAtPoint(POINT pt);

    // Caption band: left and right as insets from the client edges, top and bottom as client y
    // coordinates; GetCaptionArea gives a bottom of -1 as the client height.
    void SetCaptionArea(const RECT& caption) { m_caption = caption; }
    RECT GetCaptionArea() const;
    // Corner ellipse for the window's region (the window applies it); 0 x 0 when none.
    void SetRoundCorner(int cx, int cy) { m_roundCorner = SIZE{cx, cy}; }
    SIZE GetRoundCorner() const { return m_roundCorner; }
    // The root is laid out size pixels inside the client edges and a shadow of colour (ARGB) is
    // painted in that margin.
    void SetShadowSize(int size);
    int GetShadowSize() const { return m_shadowSize; }
    void SetShadowColor(DWORD argb);
    // Resizes the window (client = window for the kit's frameless windows) without moving it.
    void SetInitSize(int cx, int cy);
    // Asks for a window drawn entirely by the kit from the control tree; description names a
    // separate background image (empty: none). See DuiLib/README.md for how it is drawn.
    void SetLayeredImage(const CWideString& description);

    // For controls.
    void Invalidate(const RECT& rc);
    void NeedLayout();
    void ForgetMouseState(CControlUI* hidden);
    // A decoded image of the skin archive (cached), NULL when it cannot be read.
    const CImage* GetImage(const std::wstring& file);

private:
    void OnPaint();
    void SendWindowInitOnce();
    void OnMouseMove(POINT pt);
    void OnButtonDown(POINT pt);
    void OnButtonUp(POINT pt);
    void ClearHot();

    HWND m_window = nullptr;
    std::wstring m_name;
    CControlUI* m_root = nullptr;
    std::vector<INotifyUI*> m_listeners;
    bool m_layoutNeeded = true;
    bool m_initSent = false;
    CControlUI* m_hot = nullptr;
    CControlUI* m_pressed = nullptr;
    bool m_trackingLeave = false;
    RECT m_caption = {0, 0, 0, 0};
    SIZE m_roundCorner = {0, 0};
    int m_shadowSize = 0;
    DWORD m_shadowColor = 0;
    CWideString m_layeredImage;
    std::map<std::wstring, std::unique_ptr<CImage>> m_images;
};

// What a skinned window does in WM_CREATE: removes its caption and sizing frame (adding
// WS_CLIPSIBLINGS and WS_CLIPCHILDREN), binds manager to it, builds the control tree of skin entry
// from the skin archive (applying the skin's window attributes) and makes it the root, and adds
// listener for the tree's notifications. False when the tree could not be built (the window then
// has no controls and receives no "windowinit").
bool AttachSkinToWindow(CWindowManagerUI& manager, HWND window, const wchar_t* skinEntry, INotifyUI* listener);

// A frameless window's answer to WM_NCHITTEST (lParam: the screen point, both 16-bit halves signed):
// HTCAPTION inside the manager's caption band over a control whose class is none of pressedClasses
// (controls the user presses rather than drags the window by), HTCLIENT everywhere else.
LRESULT HitTestCaption(CWindowManagerUI& manager, LPARAM screenPoint,
                       std::initializer_list<const wchar_t*> pressedClasses);

}  // namespace DuiLib
