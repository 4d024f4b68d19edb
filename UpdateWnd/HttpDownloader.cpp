#include "HttpDownloader.h"

#include "PathText.h"
#include "RealLocation.h"
#include "SafeReplace.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

// Neither the first URL nor any redirect may lead anywhere but HTTP(S): a patch must not be read
// from a local file or another protocol that a libcurl build may carry.
const char kAllowedProtocols[] = "http,https";

// Every read from the socket and every write to disk costs a round of system calls (and, under
// Wine, server requests), so both move data in large blocks: libcurl's largest receive buffer, and
// a file buffer that gathers libcurl's pieces (at most 16 KiB each) into few writes.
const long kReceiveBufferSize = 512 * 1024;
const size_t kFileBufferSize = 1024 * 1024;

// A libcurl easy handle in the program's handle owner.
struct CurlEasyTraits {
    using Handle = CURL*;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h)
    {
        curl_easy_cleanup(h);
        return true;
    }
};
using CCurlEasy = CUniqueHandle<CurlEasyTraits>;

} // namespace

CHttpDownloader::CHttpDownloader()
    : m_hCurl(NULL), m_nRetryCount(0), m_nTimeout(0)
{
}

CHttpDownloader::~CHttpDownloader()
{
    Reset();
}

void CHttpDownloader::Reset()
{
    m_nRetryCount = 0;
    m_nTimeout = 0;
    if (m_hCurl != NULL) {
        curl_easy_cleanup(m_hCurl);
        m_hCurl = NULL;
    }
}

bool CHttpDownloader::GlobalInit()
{
    return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

void CHttpDownloader::GlobalCleanup()
{
    curl_global_cleanup();
}

bool CHttpDownloader::DownloadFile(INT_PTR userData, const char* url, const std::wstring& path,
                                   DownloadProgressFunc progressFn, CURLcode* transferResult)
{
    if (transferResult)
        *transferResult = CURLE_FAILED_INIT;
    // A new file beside path, which takes its place when the transfer ends: a link at the archive's
    // name is replaced, never written through.
    CReplacement replacement;
    if (!replacement.Begin(path, GetRealLocation(GetFolderPart(path))))
        return false;
    HANDLE duplicate = nullptr;
    int descriptor = -1;
    if (DuplicateHandle(GetCurrentProcess(), replacement.File(), GetCurrentProcess(), &duplicate, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_BINARY | _O_WRONLY);
    if (descriptor < 0) {
        if (duplicate)
            CloseHandle(duplicate);
        return false;
    }
    CFileStream file(_fdopen(descriptor, "wb"));
    if (!file) {
        _close(descriptor);
        return false;
    }
    setvbuf(file.Get(), NULL, _IOFBF, kFileBufferSize);
    CCurlEasy easy(curl_easy_init());
    if (!easy)
        return false;
    CURL* const handle = easy.Get();

    DownloadProgressContext context = {userData, handle, progressFn};
    // The safety options are checked: a transfer whose checks could not be set up is not run.
    bool safe = true;
    curl_easy_setopt(handle, CURLOPT_URL, url);
    safe &= curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK;
    safe &= curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK;
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    safe &= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    safe &= curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // The trusted authorities are the Windows certificate store's; libcurl has no bundle of its own.
    safe &= curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)) == CURLE_OK;
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpDownloader::WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.Get());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CHttpDownloader::XferInfoCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &context);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    CURLcode result = CURLE_FAILED_INIT;
    if (safe)
        result = curl_easy_perform(handle);

    easy.Close();
    // The file buffer holds the last part of the data until here: a close that cannot write it
    // leaves the file incomplete, just as a failed write during the transfer does.
    const bool flushed = fflush(file.Get()) == 0 && !ferror(file.Get());
    if ((!file.Close() || !flushed) && result == CURLE_OK)
        result = CURLE_WRITE_ERROR;
    // What arrived takes the file's place, whatever the transfer's outcome: the caller judges it.
    if (!replacement.Place() && result == CURLE_OK)
        result = CURLE_WRITE_ERROR;
    if (transferResult)
        *transferResult = result;
    return true;
}

size_t CHttpDownloader::WriteCallback(char* data, size_t size, size_t count, FILE* file)
{
    const size_t written = fwrite(data, size, count, file);
    if (written == count)
        return size * count;
    return written;
}

int CHttpDownloader::XferInfoCallback(DownloadProgressContext* context, curl_off_t dlTotal, curl_off_t dlNow,
                                      curl_off_t ulTotal, curl_off_t ulNow)
{
    if (context->progressFn == NULL)
        return 0;
    double speed = 0.0;
    curl_off_t bytesPerSecond = 0;
    if (curl_easy_getinfo(context->handle, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond) == CURLE_OK)
        speed = static_cast<double>(bytesPerSecond);
    return context->progressFn(context->userData, dlTotal, dlNow, speed) ? 0 : 1;
}
