// The installer's start-up: the DLL search restriction, the usage error and
// the entry routine that WinMain calls, which decides between the uninstall
// run and the installation. The values it sets and the orderly end of the
// process live in ProgramHandles.h.
#pragma once

#include "app/common/ProgramHandles.h"
#include "system/Windows.h"

// Restricts where DLLs loaded by bare name are looked for to the system
// folder (never the folder of the executable). Runs first at start-up.
void RestrictDllSearch();

// Shows the usage text with the message through the fatal-error path.
[[noreturn]] void UsageError(const char* message);

// Everything from start-up to the end of the process; WinMain's body.
[[noreturn]] void RunInstaller(HINSTANCE instance, const char* commandLine);
