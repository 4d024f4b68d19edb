// Fetches one URL into one file with libcurl, on the calling thread, with progress reports.
#pragma once

#include <windows.h>

#include <curl/curl.h>

#include <cstdio>
#include <string>

// Told about a running transfer on the downloading thread: the caller's userData (wide enough to
// carry a pointer), the total number
// of bytes to download (0 while unknown, e.g. for a chunked response), the bytes downloaded so far
// and the average download speed in bytes per second. Return true to go on, false to stop.
typedef bool (*DownloadProgressFunc)(INT_PTR userData, curl_off_t dlTotal, curl_off_t dlNow, double speed);

// What libcurl hands to the transfer-info callback; lives on DownloadFile's stack.
struct DownloadProgressContext {
    INT_PTR userData;
    CURL* handle;
    DownloadProgressFunc progressFn;
};

class CHttpDownloader {
public:
    CHttpDownloader();
    ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    // Releases a handle held in m_hCurl and zeroes the counters.
    void Reset();

    // libcurl's process-wide set-up (all features: TLS, sockets); true on success. Call once on
    // one thread before any transfer, while no other thread uses libcurl.
    static bool GlobalInit();
    // libcurl's process-wide tear-down; call once after the last transfer.
    static void GlobalCleanup();

    // Downloads url (UTF-8, http or https only, redirects followed within those two) into a new
    // file beside path, which takes path's place when the transfer ends (CReplacement, in the
    // folder where path's folder really lies: a link at path is replaced, never written through).
    // HTTPS peers must present a chain that verifies against the Windows certificate store and
    // names the URL's host. False only when path cannot be replaced (a folder, a read-only file, a
    // file in use, a missing folder: nothing is fetched) or no libcurl handle can be made; true
    // otherwise, whatever the transfer's outcome: the file then holds what arrived (nothing for an HTTP status of 400 or above, a refused
    // certificate or a refused scheme), and the caller judges it (by its digest). progressFn is
    // called on this thread while the transfer runs; returning false stops it. When transferResult
    // is given it receives how the transfer ended: CURLE_OK only when everything arrived and was
    // stored; a file that could not be completed on disk (its last buffered part failing when it is
    // closed, as much as a write failing during the transfer) gives CURLE_WRITE_ERROR.
    bool DownloadFile(INT_PTR userData, const char* url, const std::wstring& path, DownloadProgressFunc progressFn,
                      CURLcode* transferResult = nullptr);

    // libcurl's write function: appends the data to file; a short write ends the transfer.
    static size_t WriteCallback(char* data, size_t size, size_t count, FILE* file);
    // libcurl's transfer-info function: passes the download counts and speed to the context's
    // progress function; a non-zero result (the function said stop) aborts the transfer.
    static int XferInfoCallback(DownloadProgressContext* context, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);

private:
    // Only m_hCurl takes part in an operation; the other fields are kept as the class has them.
    std::string m_strUrl;
    std::string m_strFileName;
    CURL* m_hCurl;
    std::string m_strErrorText;
    int m_nRetryCount;
    int m_nTimeout;
    std::wstring m_strFilePath;
};
