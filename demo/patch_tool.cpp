// Runs one patch archive through the updater's data path: download, digest check, unpacking.
//   patch_tool.exe URL MD5 FOLDER
// The archive goes to FOLDER\downfile\<last part of the URL> and is unpacked into FOLDER\staging.
// Exit code 0 when all three steps succeed; 1 for a failed download or digest, 2 for unpacking.
#include "HttpDownloader.h"
#include "Md5A.h"
#include "TextConvert.h"
#include "ZipFolder.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

void Print(const std::wstring& text)
{
    const std::string utf8 = WideToUtf8(text);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

curl_off_t g_lastReported = -1;

bool ReportProgress(INT_PTR, curl_off_t total, curl_off_t now, double)
{
    if (total > 0 && now == total && g_lastReported != now) {
        g_lastReported = now;
        Print(L"  received " + std::to_wstring(static_cast<long long>(now)) + L" bytes\n");
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        Print(L"usage: patch_tool URL MD5 FOLDER\n");
        return 64;
    }
    const std::string url = WideToUtf8(argv[1]);
    const std::string expected = WideToUtf8(argv[2]);
    const std::wstring folder = argv[3];

    std::vector<std::wstring> parts;
    SplitString(argv[1], parts, L"/");
    CZipFolder zip;
    const std::wstring downloads = folder + L"\\downfile";
    const std::wstring archive = downloads + L"\\" + parts.back();
    const std::wstring staging = folder + L"\\staging";
    zip.CreateFolderPath(downloads.c_str());

    if (!CHttpDownloader::GlobalInit()) {
        Print(L"libcurl could not be set up\n");
        return 1;
    }
    Print(L"download " + std::wstring(argv[1]) + L"\n");
    CHttpDownloader downloader;
    const bool fetched = downloader.DownloadFile(0, url.c_str(), archive, ReportProgress);
    CHttpDownloader::GlobalCleanup();
    if (!fetched) {
        Print(L"the archive could not be written\n");
        return 1;
    }

    CMd5A md5;
    const std::string digest = md5.GetFileMd5(archive);
    Print(L"md5 " + Utf8ToWide(digest) + (digest == expected ? L" (as expected)\n" : L" (expected " + Utf8ToWide(expected) + L")\n"));
    if (digest != expected)
        return 1;

    if (!zip.UnzipTo(archive.c_str(), staging.c_str(), nullptr)) {
        Print(L"unpacking into " + staging + L" failed\n");
        return 2;
    }
    Print(L"unpacked into " + staging + L"\n");
    return 0;
}
