#include "UpdaterGlobals.h"

// One translation unit, so the folder is built before the task list and destroyed after it.
std::wstring g_strExeFolder;
CUpdateTaskList g_updateTasks;
