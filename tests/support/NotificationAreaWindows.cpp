/*
 * Lists each top-level window of the taskbar class, together with the id and executable name of
 * the process that owns it. It also describes such a window as text and tells whether its process
 * image is explorer.exe, compared without regard to case.
 */
#include "NotificationAreaWindows.h"

#include <tlhelp32.h>

#include <cstdio>

const wchar_t kNotificationAreaClass[] = L"Shell_TrayWnd";

namespace {

std::string Utf8(const wchar_t* text)
{
    char buffer[MAX_PATH * 3] = {};
    // Three bytes for each of szExeFile's MAX_PATH UTF-16 units are enough for its UTF-8 form.
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

std::string ImageOf(DWORD processId)
{
    // The '?' stays when no snapshot can be taken, or when the process is no longer in the
    // snapshot after its window was found.
    std::string image = "?";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return image;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            image = Utf8(entry.szExeFile);
            break;
        }
    }
    CloseHandle(snapshot);
    return image;
}

} // namespace

std::vector<NotificationAreaWindow> NotificationAreaWindows()
{
    std::vector<NotificationAreaWindow> areas;
    // With a null parent, each call continues after the previous window, so every top-level window
    // of the class is listed, not only the first.
    for (HWND window = FindWindowExW(nullptr, nullptr, kNotificationAreaClass, nullptr); window;
         window = FindWindowExW(nullptr, window, kNotificationAreaClass, nullptr)) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        areas.push_back({window, processId, ImageOf(processId)});
    }
    return areas;
}

std::string Describe(const NotificationAreaWindow& area)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, "window 0x%llx of ",
                  static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(area.window)));
    return text + area.image + " (process " + std::to_string(area.processId) + ")";
}

bool IsTheDesktopsOwn(const NotificationAreaWindow& area)
{
    // LOCALE_INVARIANT with NORM_IGNORECASE makes "Explorer.EXE" match regardless of the user's
    // locale.
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, area.image.c_str(), -1, "explorer.exe", -1) ==
           CSTR_EQUAL;
}
