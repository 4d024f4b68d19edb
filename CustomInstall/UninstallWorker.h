// The uninstall worker's thread procedure: the three steps, reported to the wizard by messages only.
#pragma once

// Ends an update.exe of the install folder that still runs and waits, bounded, for it to end; then
// runs step 1 (the listed files), step 2 (the shortcut) and step 3 (the uninstall key, then the
// install folder's own remover.exe and remover.dat), telling the wizard after each of the first
// two so its progress runs on; takes itself out of the wizard's thread map and posts that it has
// finished. When an update of the install still runs, or step 1 finds no install folder or no
// list, nothing is deleted, the shortcut and the key are kept and the wizard hears why. Stops
// between two entries once the wizard asks it to. arg is not used.
unsigned int __stdcall UninstallThreadProc(void* arg);
