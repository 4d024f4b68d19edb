// Bringing a window to the front without leaving it on top of every other window.
#pragma once

#include <windows.h>

// Makes window topmost and at once not topmost again: it comes to the front and stays an ordinary
// window. Moves and resizes nothing.
void BringToFront(HWND window);

// The window of that class and title (of any process), restored (shown again when it was hidden,
// normal when it was minimised) and brought to the front. False when there is none.
bool RestoreToFront(const wchar_t* windowClass, const wchar_t* title);
