// The update worker: carries out the task list on its own thread and reports to the update window
// only through queued calls (it calls no kit or window function).
#pragma once

#include <windows.h>

#include <curl/curl.h>

// The worker's body (a ThreadFunc): window is the update window, passed on as the downloads' user
// data. For each task: release notes, an archive already in the download folder whose digest
// matches or else a download (a second attempt 3 s after a failed first one), unpacking into the
// staging folder; then the staging folder over the client's folder (through a repacked archive
// when copying fails), the download folder deleted, success reported. It ends at the first failure,
// and also, quietly, between any two steps once the update is no longer to go on.
void UpdateWorker(void* window);

// The downloads' progress function: reports the low 32 bits of the bytes received and expected to
// the window; false (stop the transfer) once the update is no longer to go on.
bool ReportDownloadProgress(INT_PTR userData, curl_off_t dlTotal, curl_off_t dlNow, double speed);
