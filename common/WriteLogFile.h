// The program's diagnostic log: one UTF-16LE text file, one time-stamped line per call.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

// Appends lines "[YYYY-MM-DD hh:mm:ss]message\r\n" (local time) to the log file, opening and closing
// the file for every line. A file it creates, or finds empty, starts with the byte-order mark FF FE.
// The writers of one process take turns: a writer that does not get its turn within 3 seconds drops
// its line.
class CWriteLogFile {
public:
    CWriteLogFile();
    virtual ~CWriteLogFile();
    CWriteLogFile(const CWriteLogFile&) = delete;
    CWriteLogFile& operator=(const CWriteLogFile&) = delete;

    // Deletes the file named by path when it is empty or larger than maxSizeKB * 1024 bytes (a
    // file of the log's folder only: a link there is never followed, a folder is left), then logs
    // to it with that limit. Called once, before any second thread logs.
    void SetLogFile(const std::wstring& path, int maxSizeKB);

    // Size of the file in bytes: the open file's length, or, when the file cannot be opened, the
    // size its directory entry records; 0 when there is no such file.
    DWORD GetFileSize(const std::wstring& path);

    // Formats the message with msvcrt's wide printf ("%s" takes a wide string), writes each of its
    // control characters (below U+0020, and U+007F) as a visible escape ("\\r", "\\n", "\\t",
    // "\\x1b"), so that it stays one line, cuts it to 10239 characters and appends it as one line.
    // It is appended only to a plain file at the path (no link, no second name); anything else
    // there gives way to a new file of the log's own. A file grown beyond the limit is deleted
    // first, so the line starts a new file. Reports nothing; a line that cannot be written is
    // dropped. Text that is not itself a format (a path, an error text) is passed as the argument
    // of "%s".
    void WriteLog(const wchar_t* format, ...);

private:
    CScopedHandle m_hEvent;  // the writers' turn
    std::wstring m_strLogPath;
    int m_nMaxSizeKB;
    std::wstring m_strRealFolder;  // where the log's folder was last found to really lie
};

// The program's one log writer. It is constructed before any other global object of the program
// (its initialisation priority is raised) and so destroyed after all of them.
extern CWriteLogFile g_logFile;
