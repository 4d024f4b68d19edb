// Stand-in program: writes the command line it was given, in UTF-8, to the file named by the
// environment variable VEMO_ECHO_FILE, and exits with the code in VEMO_ECHO_EXIT (default 0).
#include <windows.h>

#include <cwchar>
#include <string>

int wmain()
{
    const wchar_t* commandLine = GetCommandLineW();
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEMO_ECHO_FILE", path, MAX_PATH) > 0) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(length > 0 ? static_cast<size_t>(length) : 1u, '\0');
        WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &utf8[0], length, nullptr, nullptr);
        utf8.resize(utf8.size() - 1);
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
