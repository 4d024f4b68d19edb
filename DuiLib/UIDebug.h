// The kit's one way to report a problem: a line "DuiLib: ..." to the debugger output (UTF-8, so
// Wine's +debugstr channel shows it too).
#pragma once

#include <windows.h>

#include <string>

namespace DuiLib {

inline void ReportToDebugger(const std::wstring& what)
{
    const std::wstring line = L"DuiLib: " + what + L"\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return;
    }
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &utf8[0], n, nullptr, nullptr);
    OutputDebugStringA(utf8.c_str());
}

}  // namespace DuiLib
