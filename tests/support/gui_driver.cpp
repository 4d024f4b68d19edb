// Drives a top-level window of another program the way a user would, for the end-to-end tests.
//   gui_driver.exe find  CLASS TITLE [WAIT_MS]   prints the window's state as one JSON line; exit 0
//                                                when found (waiting up to WAIT_MS), 1 when not
//   gui_driver.exe gone  CLASS TITLE WAIT_MS     exit 0 once no such window exists, 1 after WAIT_MS
//   gui_driver.exe click CLASS TITLE X Y         mouse move, press and release at the client point
//   gui_driver.exe post  CLASS TITLE MSG WPARAM LPARAM   posts a message (numbers, decimal or 0x)
//   gui_driver.exe list                          one JSON line per visible top-level window
//   gui_driver.exe armed-click FILE CLASS TITLE X Y WAIT_MS
//                                                prints "armed" once it has started, then clicks
//                                                as "click" does the moment FILE exists (looking
//                                                every 10 ms, up to WAIT_MS); exit 0 when it
//                                                clicked, 1 when FILE did not come or no such
//                                                window was there then
//   gui_driver.exe watch CLASS TITLE WAIT_MS     waits for the window (up to WAIT_MS), then for its
//                                                process to end (up to WAIT_MS more); prints
//                                                {"watching": PID} once it holds the process, then
//                                                {"exit_code": N} (-1 when it did not end in time)
// CLASS or TITLE "-" matches any. With VEMO_GUI_OWNER set, only windows of a process whose program
// path ends with that text count (letter case ignored): tests running side by side in one prefix
// then never find each other's windows. State: {"found", "visible", "iconic", "enabled", "topmost",
// "left", "top", "width", "height", "client_width", "client_height", "title"}.
#include "TextConvert.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const wchar_t* Pattern(const wchar_t* text) { return std::wcscmp(text, L"-") == 0 ? nullptr : text; }

bool OwnedAsAsked(HWND window)
{
    wchar_t owner[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEMO_GUI_OWNER", owner, MAX_PATH) == 0)
        return true;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
    CloseHandle(process);
    const size_t pathLength = std::wcslen(path);
    const size_t ownerLength = std::wcslen(owner);
    return named && pathLength >= ownerLength && _wcsicmp(path + pathLength - ownerLength, owner) == 0;
}

HWND Find(const wchar_t* windowClass, const wchar_t* title)
{
    for (HWND window = FindWindowExW(nullptr, nullptr, Pattern(windowClass), Pattern(title)); window;
         window = FindWindowExW(nullptr, window, Pattern(windowClass), Pattern(title))) {
        if (OwnedAsAsked(window))
            return window;
    }
    return nullptr;
}

HWND FindWaiting(const wchar_t* windowClass, const wchar_t* title, DWORD waitMs)
{
    const DWORD start = GetTickCount();
    HWND window = Find(windowClass, title);
    while (!window && GetTickCount() - start < waitMs) {
        Sleep(50);
        window = Find(windowClass, title);
    }
    return window;
}

std::string JsonText(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : WideToUtf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void PrintState(HWND window)
{
    if (!window) {
        printf("{\"found\": false}\n");
        return;
    }
    RECT rc = {}, client = {};
    GetWindowRect(window, &rc);
    GetClientRect(window, &client);
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    printf("{\"found\": true, \"visible\": %s, \"iconic\": %s, \"enabled\": %s, \"topmost\": %s, \"left\": %ld, "
           "\"top\": %ld, \"width\": %ld, \"height\": %ld, \"client_width\": %ld, \"client_height\": %ld, "
           "\"title\": %s}\n",
           IsWindowVisible(window) ? "true" : "false", IsIconic(window) ? "true" : "false",
           IsWindowEnabled(window) ? "true" : "false", (exStyle & WS_EX_TOPMOST) ? "true" : "false", rc.left, rc.top,
           rc.right - rc.left, rc.bottom - rc.top, client.right, client.bottom, JsonText(title).c_str());
}

BOOL CALLBACK ListOne(HWND window, LPARAM)
{
    if (IsWindowVisible(window)) {
        wchar_t windowClass[256] = {};
        GetClassNameW(window, windowClass, 256);
        printf("{\"class\": %s, \"state\": ", JsonText(windowClass).c_str());
        PrintState(window);
    }
    return TRUE;
}

LPARAM Number(const wchar_t* text) { return static_cast<LPARAM>(wcstoll(text, nullptr, 0)); }

// Mouse move, press and release at the client point x, y.
void Click(HWND window, const wchar_t* x, const wchar_t* y)
{
    const LPARAM at = MAKELPARAM(static_cast<WORD>(Number(x)), static_cast<WORD>(Number(y)));
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && std::wcscmp(argv[1], L"list") == 0) {
        EnumWindows(ListOne, 0);
        return 0;
    }
    if (argc < 4) {
        fwprintf(stderr, L"usage: gui_driver find|gone|click|post|list|watch|armed-click ...\n");
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"armed-click" && argc >= 8) {
        // Started ahead of time, so that the click lands within milliseconds of the signal instead
        // of after a program start.
        printf("armed\n");
        fflush(stdout);
        const DWORD waitMs = static_cast<DWORD>(Number(argv[7]));
        const DWORD start = GetTickCount();
        while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount() - start >= waitMs)
                return 1;
            Sleep(10);
        }
        HWND window = Find(argv[3], argv[4]);
        if (!window)
            return 1;
        Click(window, argv[5], argv[6]);
        return 0;
    }
    if (command == L"find") {
        HWND window = FindWaiting(argv[2], argv[3], argc > 4 ? static_cast<DWORD>(Number(argv[4])) : 0);
        PrintState(window);
        return window ? 0 : 1;
    }
    if (command == L"watch") {
        const DWORD waitMs = argc > 4 ? static_cast<DWORD>(Number(argv[4])) : 0;
        HWND window = FindWaiting(argv[2], argv[3], waitMs);
        DWORD processId = 0;
        if (!window || !GetWindowThreadProcessId(window, &processId))
            return 1;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (!process)
            return 1;
        printf("{\"watching\": %lu}\n", static_cast<unsigned long>(processId));
        fflush(stdout);
        DWORD exitCode = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &exitCode);
        CloseHandle(process);
        printf("{\"exit_code\": %ld}\n", static_cast<long>(exitCode));
        return 0;
    }
    if (command == L"gone") {
        const DWORD waitMs = argc > 4 ? static_cast<DWORD>(Number(argv[4])) : 0;
        const DWORD start = GetTickCount();
        while (Find(argv[2], argv[3])) {
            if (GetTickCount() - start >= waitMs)
                return 1;
            Sleep(50);
        }
        return 0;
    }
    HWND window = Find(argv[2], argv[3]);
    if (!window) {
        fwprintf(stderr, L"gui_driver: no such window\n");
        return 1;
    }
    if (command == L"click" && argc >= 6) {
        Click(window, argv[4], argv[5]);
        return 0;
    }
    if (command == L"post" && argc >= 7) {
        return PostMessageW(window, static_cast<UINT>(Number(argv[4])), static_cast<WPARAM>(Number(argv[5])),
                            Number(argv[6]))
                   ? 0
                   : 1;
    }
    fwprintf(stderr, L"gui_driver: bad command\n");
    return 2;
}
