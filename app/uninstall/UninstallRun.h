// The uninstall run: what the program does when started with /u:"name". It
// needs no payload; it reads what the installation of that product recorded
// (its uninstall key and Uninstall.DAT), asks for confirmation (not in
// automatic mode) and undoes the installation step by step with the
// progress dialog, then tells the user how it ended. When the product was
// removed, the notification request and the self-removal follow.
#pragma once

#include "app/common/CommandLine.h"
#include "app/uninstall/UninstallInfo.h"

// Uninstalls the product named by options.uninstallName (its key below HKCU
// first, then below HKLM); /a runs it without questions or messages, and
// /log:"path" writes there what the run removed, what failed and how it
// ended. The outcome is the process's exit code. What the
// run ended with is also sent to the debug output ("Uninstall result: ...",
// "Uninstall message: ..." lines) for a debugger that runs it.
UninstallOutcome RunUninstall(const CommandLineOptions& options);

// The end of a run that removed the product: the notification request, the
// restart question (with RestartAfterUninstall; automatic mode restarts
// without it), then the removal of the uninstaller (`runningProgram`, the
// program that runs): at that restart, or else by the batch.
void EndRemovedRun(const UninstallInfo& info, bool automatic, const String& runningProgram);

// The outcome's word in the debug output: removed, cancelled, not-installed,
// access-denied, damaged, incomplete, in-progress.
const char* UninstallOutcomeName(UninstallOutcome outcome);
