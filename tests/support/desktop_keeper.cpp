// Keeps a test prefix's desktop, and with it the desktop's own notification area, for as long as
// the prefix's wine server runs: wine-run.sh --serve starts it, the server's end ends it.
//   desktop_keeper.exe [WAIT_MS]
// Wine closes a desktop a second after the last program other than the desktop's own process
// (explorer.exe) has left it; explorer.exe then ends, and the next program to start makes a new
// desktop of the same name, with a new explorer.exe and a new notification area. A program still
// running on the old desktop (a stand-in notification area) is then not on the one the programs
// started after it are on, and a test process that starts as the old desktop goes loses its
// windows with it. Wine 8 also closes the desktop when one of explorer.exe's threads ends while a
// single thread of other programs is left on it (it counts the ending thread among the desktop's
// users no more, but among explorer.exe's running threads still): this program holds the desktop
// with two threads, so that neither happens while it runs.
// Once the desktop's own notification area is there (waiting at most WAIT_MS, default 120000), it
// makes a hidden window of the class "VemoDesktopKeeper", which --serve waits for.
#include "NotificationAreaWindows.h"

#include <windows.h>

#include <cwchar>

namespace {

const wchar_t kKeeperClass[] = L"VemoDesktopKeeper";

DWORD WINAPI HoldTheDesktop(void*)
{
    Sleep(INFINITE);
    return 0;
}

bool DesktopHasItsOwnArea()
{
    for (const auto& area : NotificationAreaWindows()) {
        if (IsTheDesktopsOwn(area))
            return true;
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const DWORD waitMs = argc > 1 ? static_cast<DWORD>(wcstoul(argv[1], nullptr, 10)) : 120000;
    // A thread made now is on this program's desktop as well: the second of its users.
    HANDLE second = CreateThread(nullptr, 0, &HoldTheDesktop, nullptr, 0, nullptr);
    if (!second)
        return 3;
    // Looking for a window starts the desktop when there is none yet.
    const DWORD start = GetTickCount();
    while (!DesktopHasItsOwnArea() && GetTickCount() - start < waitMs)
        Sleep(50);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kKeeperClass;
    RegisterClassW(&windowClass);
    if (!CreateWindowExW(WS_EX_TOOLWINDOW, kKeeperClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         windowClass.hInstance, nullptr))
        return 4;
    // Messages sent to every top-level window are answered.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
