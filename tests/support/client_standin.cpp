// Stand-in for the client's main program (vemo.exe) in the end-to-end tests.
// Each start appends one line to the file named by VEMO_CLIENT_RECORD (when set): the command line
// it was started with, a tab, and its current folder, in UTF-8. Then it idles for
// VEMO_CLIENT_LIFETIME_MS milliseconds (default 20000), so a test can find it running and see it
// stopped, and ends by itself.
#include "TextConvert.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

void Record(const wchar_t* recordPath)
{
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::string line = WideToUtf8(std::wstring(GetCommandLineW()) + L"\t" + folder) + "\n";
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE file = CreateFileW(recordPath, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            CloseHandle(file);
            return;
        }
        Sleep(20);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t recordPath[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEMO_CLIENT_RECORD", recordPath, MAX_PATH) > 0)
        Record(recordPath);
    wchar_t lifetime[16] = {};
    DWORD ms = 20000;
    if (GetEnvironmentVariableW(L"VEMO_CLIENT_LIFETIME_MS", lifetime, 16) > 0)
        ms = static_cast<DWORD>(wcstoul(lifetime, nullptr, 10));
    Sleep(ms);
    return 0;
}
