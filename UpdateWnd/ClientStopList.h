// Stopping the client's processes and a running uninstaller before the client's files are replaced.
#pragma once

#include <string>
#include <vector>

// Executable names of the client's processes and of the uninstaller, in the order they are stopped.
const std::vector<std::wstring>& ClientStopList();

// For each name in order: when a process of that name is found (letter case ignored), terminates
// every process whose executable name equals it exactly and whose program file really lies in the
// client's folder or below it, waiting a bounded time for each to end; the uninstaller
// ("remover.exe") also where it runs as a relaunch copy: directly in a relaunch folder
// (RelaunchFolder.h) that really lies directly in tempFolder. A process of a listed name elsewhere
// keeps running. Reports nothing; a name that is not found is passed over.
void StopListedProcesses(const std::vector<std::wstring>& names, const std::wstring& clientFolder,
                         const std::wstring& tempFolder);

// StopListedProcesses of ClientStopList() for the client's folder above updaterFolder (none when
// there is no folder above it) and this user's TEMP: what the update window runs before it reads
// the version list.
void StopClientProcesses(const std::wstring& updaterFolder);
