// Runs one CHttpDownloader::DownloadFile and reports what happened, for the download tests and the
// download benchmark.
//   download_probe.exe URL PATH [--abort-first] [--hold-open]
//     --abort-first  the progress function returns false on its first call
//     --hold-open    PATH is held open (read/write shared, delete not) during the download, so the
//                    downloader cannot delete it first
// Prints one JSON line on stdout: result (DownloadFile's), transfer (the transfer's CURLcode),
// calls (progress calls), zero_total_calls
// (calls that saw a total of 0), last_total, last_now, user_data_ok (every call saw our userData),
// seconds (the DownloadFile call), peak_working_set (bytes, of the whole process).
// Exit code 0 when the probe itself ran, 2 on bad usage, 3 when --hold-open could not open PATH.
#include "HttpDownloader.h"
#include "TextConvert.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Wider than 32 bits in the 64-bit build, so a value cut to an int would show.
const INT_PTR kUserData = static_cast<INT_PTR>(sizeof(INT_PTR) > 4 ? 0x123456789AB : 4242);

struct ProgressSeen {
    bool abortFirst = false;
    long long calls = 0;
    long long zeroTotalCalls = 0;
    long long lastTotal = -1;
    long long lastNow = -1;
    bool userDataOk = true;
};

ProgressSeen g_seen;

bool RecordProgress(INT_PTR userData, curl_off_t dlTotal, curl_off_t dlNow, double)
{
    ++g_seen.calls;
    if (dlTotal == 0)
        ++g_seen.zeroTotalCalls;
    g_seen.lastTotal = dlTotal;
    g_seen.lastNow = dlNow;
    if (userData != kUserData)
        g_seen.userDataOk = false;
    return !g_seen.abortFirst;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: download_probe URL PATH [--abort-first] [--hold-open]\n");
        return 2;
    }
    bool holdOpen = false;
    for (int i = 3; i < argc; ++i) {
        if (wcscmp(argv[i], L"--abort-first") == 0)
            g_seen.abortFirst = true;
        else if (wcscmp(argv[i], L"--hold-open") == 0)
            holdOpen = true;
        else
            return 2;
    }
    const std::string url = WideToUtf8(argv[1]);
    const std::wstring path = argv[2];

    HANDLE held = INVALID_HANDLE_VALUE;
    if (holdOpen) {
        held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 3;
    }

    CHttpDownloader::GlobalInit();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool result;
    CURLcode transfer = CURLE_OK;
    {
        CHttpDownloader downloader;
        result = downloader.DownloadFile(kUserData, url.c_str(), path, &RecordProgress, &transfer);
    }
    QueryPerformanceCounter(&end);
    CHttpDownloader::GlobalCleanup();
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);

    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    printf("{\"result\": %s, \"transfer\": %d, \"calls\": %lld, \"zero_total_calls\": %lld, \"last_total\": %lld, "
           "\"last_now\": %lld, \"user_data_ok\": %s, \"seconds\": %.6f, \"peak_working_set\": %lu}\n",
           result ? "true" : "false", static_cast<int>(transfer), g_seen.calls, g_seen.zeroTotalCalls, g_seen.lastTotal, g_seen.lastNow,
           g_seen.userDataOk ? "true" : "false", seconds, static_cast<unsigned long>(memory.PeakWorkingSetSize));
    fflush(stdout);
    return 0;
}
