// The updater's globals that the run-time builds before wWinMain, in this order: the log writer
// (g_logFile, WriteLogFile.h, built before every other global), the program folder, the task list.
#pragma once

#include "UpdateTask.h"

#include <string>

// The folder of update.exe without a trailing separator; set once by wWinMain, then only read.
extern std::wstring g_strExeFolder;
