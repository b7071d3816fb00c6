// The process-wide values that start-up sets (caption, instance, message-box
// icon, the parsed command line) and the windows and thread that the one
// orderly end of the process tears down. A leaf module: message boxes, the
// progress dialog and the install sequence end the process through
// ExitInstaller without knowing the start-up.
#pragma once

#include "app/common/CommandLine.h"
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

// The orderly end of the process: closes the progress dialog and the
// background window, dispatches waiting messages, waits for the
// notification thread, uninitialises OLE and ends with exitCode.
[[noreturn]] void ExitInstaller(int exitCode);
