// The installer's start-up and its one orderly end: the process-wide values
// that start-up sets (caption, instance, message-box icon, the parsed
// command line) and that the exit routine tears down (progress dialog,
// background window, notification thread), the usage error, and the entry
// routine that WinMain calls.
#pragma once

#include "app/CommandLine.h"
#include "system/Windows.h"

// The caption of message boxes shown without one (kProgramCaption once
// the program has started).
extern const char* applicationCaption;
extern HINSTANCE instanceHandle;
// Icon 1 of the executable at small-icon size, for every message box.
extern HICON messageBoxIcon;
extern CommandLineOptions commandLineOptions;

// Owned by the wizard, the background window and the notification request;
// ExitInstaller closes whatever of them exists.
extern HWND progressDialog;
extern HWND backgroundWindow;
extern HANDLE notificationThread;

// Restricts where DLLs loaded by bare name are looked for to the system
// folder (never the folder of the executable). Runs first at start-up.
void RestrictDllSearch();

// Shows the usage text with the message through the fatal-error path.
[[noreturn]] void UsageError(const char* message);

// The orderly end of the process: closes the progress dialog and the
// background window, dispatches waiting messages, waits for the
// notification thread, uninitialises OLE and ends with exitCode.
[[noreturn]] void ExitInstaller(int exitCode);

// Everything from start-up to the end of the process; WinMain's body.
[[noreturn]] void RunInstaller(HINSTANCE instance, const char* commandLine);
