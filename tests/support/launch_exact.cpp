// Starts a program with an exact command line, which wine would otherwise rebuild from Unix argv
// (quoting and escaping '"').
//   launch_exact.exe COMMAND_FILE [TIMEOUT_MS]
// COMMAND_FILE holds the whole command line in UTF-8, program name first. The exit code is the
// child's; 250 when the command line cannot be read, 251 when the program cannot be started,
// 252 when it had to be ended after TIMEOUT_MS (default: wait without limit).
#include "TextConvert.h"
#include "WholeFile.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool ReadCommandLine(const wchar_t* path, std::wstring& commandLine)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    commandLine = Utf8ToWide(bytes);
    return bytes.empty() || !commandLine.empty();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: launch_exact COMMAND_FILE [TIMEOUT_MS]\n");
        return 250;
    }
    std::wstring commandLine;
    if (!ReadCommandLine(argv[1], commandLine)) {
        fwprintf(stderr, L"launch_exact: cannot read the command file\n");
        return 250;
    }
    const DWORD timeout = argc > 2 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : INFINITE;

    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Under load, wine now and then fails to make a process with an internal error before any of
    // the program has run: such a start is made again, twice at most.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        fwprintf(stderr, L"launch_exact: CreateProcess failed, err=%lu\n", error);
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            return 251;
        Sleep(500);
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 252;
    if (WaitForSingleObject(process.hProcess, timeout) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else {
        TerminateProcess(process.hProcess, 252);
        WaitForSingleObject(process.hProcess, 5000);
        exitCode = 252;
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}
