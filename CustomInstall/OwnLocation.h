// Where the uninstaller runs from and where it keeps its copy: the temporary folder, its own path,
// folder and data file.
#pragma once

#include <string>

// The value of "TEMP" (at most 1021 characters); empty when it is unset, empty or longer.
std::wstring TemporaryFolder();

// This program's full path (at most 510 characters) and its folder (the path up to and including
// its last backslash).
std::wstring OwnPath();
std::wstring OwnFolder();

// The data file beside the running program: OwnFolder() + "remover.dat". Read by the uninstall
// steps: the copy that runs from the temporary folder carries its own.
std::wstring OwnDataFile();
