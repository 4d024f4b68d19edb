// The windows a notification-area icon can go to: Wine's Shell_NotifyIconW sends each call to the
// first top-level window of the class "Shell_TrayWnd" on the caller's desktop (FindWindowW). The
// desktop's own (explorer.exe's) is not topmost, so a topmost stand-in comes before it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern const wchar_t kNotificationAreaClass[];

struct NotificationAreaWindow {
    HWND window;
    DWORD processId;
    std::string image;  // the process's program file name (UTF-8), "?" when it is not in the process list
};

// The top-level windows of the class on this thread's desktop, in the order FindWindowW goes through them.
std::vector<NotificationAreaWindow> NotificationAreaWindows();

// "window 0x20034 of explorer.exe (process 68)"
std::string Describe(const NotificationAreaWindow& area);

// True when the window belongs to the desktop's own notification area (explorer.exe).
bool IsTheDesktopsOwn(const NotificationAreaWindow& area);
