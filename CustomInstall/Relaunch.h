// Running the uninstaller from the temporary folder: the copy that removes the install folder must
// not run from inside it.
#pragma once

// Makes sure start-up goes on in a copy of this program that runs from a folder of its own below
// the temporary folder. True when this process already is such a copy (it runs from a folder the
// relaunch made, whatever TEMP says now: a copy never relaunches again; it then removes what
// earlier copies left beside its own, except those still in use: RemoveEarlierCopies), when it runs
// from below the temporary folder, or when there is no temporary folder: start-up goes on here.
// Otherwise it creates a new folder with an unpredictable name below the temporary folder, copies
// this program and the data file beside it into it, starts that copy by its full path and ends this
// process (exit code 0); false when that cannot be done: message then holds the reason (at most
// capacity characters), or is empty when the user has been told already (the data file is missing:
// a prompt said so).
bool EnsureRunningFromTemp(wchar_t* message, int capacity);
