// Stand-in program: writes the command line it was given, in UTF-8, to the file named by the
// environment variable VEMO_ECHO_FILE, and exits with the code in VEMO_ECHO_EXIT (default 0).
// With VEMO_ECHO_APPEND=1 it appends the command line and a line feed instead of replacing the
// file, so every start leaves one line (the test prefix opens http and https addresses with it).
#include "TextConvert.h"

#include <windows.h>

#include <cwchar>
#include <string>

int wmain()
{
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEMO_ECHO_FILE", path, MAX_PATH) > 0) {
        wchar_t append[4] = {};
        const bool appending = GetEnvironmentVariableW(L"VEMO_ECHO_APPEND", append, 4) > 0 && append[0] == L'1';
        std::string utf8 = WideToUtf8(commandLine);
        if (appending)
            utf8 += '\n';
        // Appending starts beside other writers: wait for the file rather than lose a line.
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            file = CreateFileW(path, appending ? FILE_APPEND_DATA : GENERIC_WRITE, 0, nullptr,
                               appending ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
                Sleep(20);
            else
                break;
        }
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
