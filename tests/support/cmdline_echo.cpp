// Stand-in program: writes the command line it was given, in UTF-8, to the file named by the
// environment variable VEMO_ECHO_FILE, and exits with the code in VEMO_ECHO_EXIT (default 0).
#include "TextConvert.h"

#include <windows.h>

#include <cwchar>
#include <string>

int wmain()
{
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEMO_ECHO_FILE", path, MAX_PATH) > 0) {
        const std::string utf8 = WideToUtf8(commandLine);
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    wchar_t code[16] = {};
    if (GetEnvironmentVariableW(L"VEMO_ECHO_EXIT", code, 16) > 0)
        return static_cast<int>(wcstol(code, nullptr, 10));
    return 0;
}
