// Stand-in for the taskbar's notification area in a test's wine prefix, for the end-to-end tests of
// the uninstaller's icon.
//   tray_standin.exe RECORD_FILE [LIFETIME_MS]
// Wine's shell hands each Shell_NotifyIconW call to the first top-level window of the class
// "Shell_TrayWnd" on the caller's desktop as a WM_COPYDATA message: wParam the icon's window,
// dwData the NIM_ code. This window is topmost, so it comes before the desktop's own notification
// area (explorer.exe's, which is not) however late that one is made; the prefix's desktop is kept
// for as long as its server runs (desktop_keeper.exe), so the programs started later are on this
// window's desktop. It answers those calls and appends one line per call to RECORD_FILE (created
// anew): "add", "modify", "delete" or "codeN" for another code N, the icon's window as a decimal
// number, and "alive" or "gone" for whether that window still existed at the call.
// The first line is "ready WINDOW", this window's handle in decimal. Whenever the windows of the
// class on its desktop change (also right after "ready"), a line "windows " lists them in the
// order the shell goes through them, "/" between two, each as "WINDOW:PROCESS_ID:PROGRAM_FILE":
// the test then tells which one the shell found first, and whether the desktop's own went away.
// Ends on WM_CLOSE or after LIFETIME_MS (default 300000), so one nobody stops does not outlive its
// test for long.
#include "NotificationAreaWindows.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

const UINT_PTR kLifetimeTimer = 1;
const UINT_PTR kLookTimer = 2;
const UINT kLookEveryMs = 100;

HANDLE g_record = INVALID_HANDLE_VALUE;
std::string g_windowsSeen;

void Append(const std::string& line)
{
    DWORD written = 0;
    WriteFile(g_record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Decimal(HWND window)
{
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
}

void RecordCall(ULONG_PTR command, HWND window)
{
    char line[96] = {};
    const unsigned long long handle = static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window));
    const char* const state = IsWindow(window) ? "alive" : "gone";
    if (command == NIM_ADD)
        std::snprintf(line, sizeof line, "add %llu %s\n", handle, state);
    else if (command == NIM_MODIFY)
        std::snprintf(line, sizeof line, "modify %llu %s\n", handle, state);
    else if (command == NIM_DELETE)
        std::snprintf(line, sizeof line, "delete %llu %s\n", handle, state);
    else
        std::snprintf(line, sizeof line, "code%lu %llu %s\n", static_cast<unsigned long>(command), handle, state);
    Append(line);
}

// A line "windows ..." when the windows of the class are not the ones last written.
void RecordWindowsOfTheClass()
{
    std::string seen;
    for (const auto& area : NotificationAreaWindows()) {
        if (!seen.empty())
            seen += "/";
        seen += Decimal(area.window) + ":" + std::to_string(area.processId) + ":" + area.image;
    }
    if (seen == g_windowsSeen)
        return;
    g_windowsSeen = seen;
    Append("windows " + seen + "\n");
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COPYDATA:
        RecordCall(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData, reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kLookTimer)
            RecordWindowsOfTheClass();
        else if (wParam == kLifetimeTimer)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const UINT lifetime = argc > 2 ? static_cast<UINT>(wcstoul(argv[2], nullptr, 10)) : 300000;
    g_record = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (g_record == INVALID_HANDLE_VALUE)
        return 3;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kNotificationAreaClass;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kNotificationAreaClass, L"", WS_POPUP, 0, 0, 1,
                                  1, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 4;
    Append("ready " + Decimal(window) + "\n");
    RecordWindowsOfTheClass();
    SetTimer(window, kLifetimeTimer, lifetime, nullptr);
    SetTimer(window, kLookTimer, kLookEveryMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(g_record);
    return 0;
}
