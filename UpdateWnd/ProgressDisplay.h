// What the update window shows, computed without a window: release notes, the status line's dots,
// the progress bar and the status texts.
#pragma once

#include <windows.h>

#include <string>

// Bar widths in pixels: at the start of a download attempt, and full.
constexpr int kBarStartWidth = 5;
constexpr int kBarFullWidth = 390;

// The release notes of a patch's "content": the text after each tag ("<...>") up to the next "<",
// one line each ended by "\r\n"; a tag followed at once by another tag or by the end adds nothing,
// text before the first "<" is dropped, a piece holding a second ">" is dropped. May throw
// std::bad_alloc; the window then shows its fixed text instead.
std::wstring BuildReleaseNotes(const std::wstring& content);

// The status text one tick of the dots later: everything from the first "." on becomes the next
// run of dots (".." -> "...", "..." -> "....", "...." -> ".....", "....." -> ".", "." -> "..");
// a text without "." stays as it is.
std::wstring NextDotsText(const std::wstring& text);

// The bar's width for a progress report: the low 32 bits of the bytes received and expected (as
// the report carries them), growing from kBarStartWidth to kBarFullWidth, computed in 64 bits and
// never beyond the bar. 0 when either is 0 (the bar is then left as it is).
int ProgressBarWidth(INT_PTR received, INT_PTR expected);

// The same report in per cent (0 to 100); 0 when the total is not known.
int ProgressPercent(INT_PTR received, INT_PTR expected);

// The bar's image description for a width:
// "file='bk/unins_pro_bk.png' dest='0,0,<width>,9' corner='0,0,5,0'".
std::wstring ProgressImage(int width);
