// Stand-in for the taskbar's notification area in a test's wine prefix, for the end-to-end tests of
// the uninstaller's icon.
//   tray_standin.exe RECORD_FILE [LIFETIME_MS]
// Wine's shell hands each Shell_NotifyIconW call to the first top-level window of the class
// "Shell_TrayWnd" as a WM_COPYDATA message: wParam the icon's window, dwData the NIM_ code. This
// window, kept topmost so that it comes before the desktop's own notification area, answers those
// calls and appends one line per call to RECORD_FILE (created anew): "add", "modify", "delete" or
// "codeN" for another code N, the icon's window as a decimal number, and "alive" or "gone" for
// whether that window still existed at the call. The first line, "ready", comes once this is the
// window the shell finds. Ends on WM_CLOSE or after LIFETIME_MS (default 300000), so one nobody
// stops does not outlive its test for long.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t kClassName[] = L"Shell_TrayWnd";
const UINT_PTR kLifetimeTimer = 1;
const UINT_PTR kPlaceTimer = 2;
const UINT kPlaceCheckMs = 50;

HANDLE g_record = INVALID_HANDLE_VALUE;
bool g_ready = false;

void Append(const char* line)
{
    DWORD written = 0;
    WriteFile(g_record, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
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

// The desktop's own notification area may be made after this window, also after "ready" (on a
// loaded machine the desktop's start goes on while a test runs): this one goes on top again whenever
// the shell would find another one first, for as long as it runs.
void KeepFirst(HWND self)
{
    if (FindWindowW(kClassName, nullptr) != self) {
        SetWindowPos(self, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    if (!g_ready) {
        g_ready = true;
        Append("ready\n");
    }
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COPYDATA:
        RecordCall(reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData, reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kPlaceTimer)
            KeepFirst(window);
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
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 4;
    SetTimer(window, kLifetimeTimer, lifetime, nullptr);
    SetTimer(window, kPlaceTimer, kPlaceCheckMs, nullptr);
    KeepFirst(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseHandle(g_record);
    return g_ready ? 0 : 5;
}
