// The uninstaller's removal of itself after a run that removed the product:
// a running program cannot delete its own file, so a small batch does it
// once the program has ended, then removes the uninstall folder and the
// installation folder when they are empty, and at last its own file and
// folder. A run that restarts Windows leaves all of it to the restart.
//
// The batch runs with the uninstaller's (administrator) rights, so nothing
// about it is predictable or shared: it lives in a new folder with a random
// name in the temporary folder, made exclusively, which only administrators
// and SYSTEM may use; its file is made exclusively too; and the interpreter
// and every program the batch runs are named by full path in the system
// folder. The batch's text is in SelfRemovalBatch.h.
#pragma once

#include "app/uninstall/UninstallInfo.h"

// Removes the running uninstaller (`running`: the full path of the program
// that runs) when it is the uninstaller the key registered, in the recorded
// uninstall folder; started from anywhere else (a copy on the desktop, a
// download) it never removes itself. Its file is first renamed to a random
// name beside it, so that what deletes it later never takes an uninstaller
// that a new installation has written meanwhile. With `atRestart` the
// file, then the uninstall and installation folders and the folders above
// (deepest first; Windows removes a folder at the restart only while it is
// empty) are registered for deletion at the next restart; otherwise the
// batch starts, not waited for. False when nothing was started or
// registered: another program, a path the batch cannot hold, or a folder,
// file or process that could not be made (what was made for it is removed
// again).
bool RemoveUninstaller(const UninstallInfo& info, const String& running, bool atRestart);
