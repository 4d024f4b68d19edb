// Times CMd5A::GetFileMd5 and CZipFolder::UnzipTo inside one Windows process and reports the
// process's peak memory, for bench/run_md5_unzip.sh.
//   md5_unzip_bench.exe md5 FILE
//   md5_unzip_bench.exe unzip ARCHIVE FOLDER
// Prints "result=... seconds=... peak_working_set_mb=... peak_pagefile_mb=..." on one line.
#include "Md5A.h"
#include "ZipFolder.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Report(const std::string& result, double seconds)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    std::printf("result=%s seconds=%.3f peak_working_set_mb=%.1f peak_pagefile_mb=%.1f\n", result.c_str(), seconds,
                counters.PeakWorkingSetSize / 1048576.0, counters.PeakPagefileUsage / 1048576.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"md5") == 0) {
        const double start = Now();
        const std::string digest = CMd5A().GetFileMd5(argv[2]);
        Report(digest.empty() ? "error" : digest, Now() - start);
        return digest.empty() ? 1 : 0;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"unzip") == 0) {
        const double start = Now();
        const bool ok = CZipFolder().UnzipTo(argv[2], argv[3], nullptr);
        Report(ok ? "ok" : "error", Now() - start);
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "usage: md5_unzip_bench md5 FILE | unzip ARCHIVE FOLDER\n");
    return 2;
}
