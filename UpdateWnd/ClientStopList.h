// Stopping the client's processes and a running uninstaller before the client's files are replaced.
#pragma once

#include <string>
#include <vector>

// Executable names of the client's processes and of the uninstaller, in the order they are stopped.
const std::vector<std::wstring>& ClientStopList();

// For each name in order: when a process of that name is found (letter case ignored), terminates
// every process whose executable name equals it exactly, waiting a bounded time for each to end.
// Reports nothing; a name that is not found is passed over.
void StopListedProcesses(const std::vector<std::wstring>& names);

// StopListedProcesses of ClientStopList(): what the update window runs before it reads the version list.
void StopClientProcesses();
