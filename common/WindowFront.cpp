/*
 * Lifts a window by toggling its topmost state, and finds a window by class and title before
 * restoring and lifting it.
 */
#include "WindowFront.h"

void BringToFront(HWND window)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool RestoreToFront(const wchar_t* windowClass, const wchar_t* title)
{
    const HWND window = FindWindowW(windowClass, title);
    if (!window)
        return false;
    ShowWindow(window, SW_RESTORE);
    BringToFront(window);
    return true;
}
