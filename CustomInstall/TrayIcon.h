// The uninstaller's icon in the notification area of the taskbar, shown while the wizard is open.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// Resource id of the icon group shown, in the program's own resources.
constexpr int kTrayIconResourceId = 101;
// The icon's id towards the shell, and the message the shell sends the window for its mouse input
// (wParam: the icon's id, lParam: the mouse message).
constexpr UINT kTrayIconId = 1000;
constexpr UINT kTrayCallbackMessage = WM_USER + 1000;

class CTrayIcon {
public:
    // Registers "TaskbarCreated" and loads the icon; shows nothing yet.
    CTrayIcon();
    // Leaves the icon to Remove: the shared icon from LoadIconW is not destroyed.
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Fills m_nid for window (which receives kTrayCallbackMessage) and shows the icon with tip as
    // its tip text, cut to the 127 characters the record holds.
    void Add(const std::wstring& tip, HWND window);
    // Takes the icon out of the notification area. Does nothing unless Add came first and no Remove
    // since.
    void Remove();
    // Shows the icon again as Add left it, after the taskbar was re-created (m_uTaskbarCreatedMsg).
    // Does nothing unless Add came first and no Remove since.
    void Restore();

    // The shell's record of the icon: zero until Add fills it, then handed unchanged to the shell.
    NOTIFYICONDATAW m_nid;
    // Icon group kTrayIconResourceId of the program; NULL when it has none.
    HICON m_hIcon;
    // The message the taskbar broadcasts when it has been re-created; the window answers it with Restore.
    UINT m_uTaskbarCreatedMsg;

private:
    bool m_bAdded = false;
};
