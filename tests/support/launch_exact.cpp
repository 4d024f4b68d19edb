// Starts a program with an exact command line, which wine would otherwise rebuild from Unix argv
// (quoting and escaping '"').
//   launch_exact.exe COMMAND_FILE [TIMEOUT_MS]
// COMMAND_FILE holds the whole command line in UTF-8, program name first. The exit code is the
// child's; 250 when the command line cannot be read, 251 when the program cannot be started,
// 252 when it had to be ended after TIMEOUT_MS (default: wait without limit).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

bool ReadCommandLine(const wchar_t* path, std::wstring& commandLine)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    if (bytes.empty()) {
        commandLine.clear();
        return true;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return false;
    commandLine.assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &commandLine[0], length);
    return true;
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
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fwprintf(stderr, L"launch_exact: CreateProcess failed, err=%lu\n", GetLastError());
        return 251;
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
