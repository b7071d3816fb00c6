// The process-wide values that start-up sets (caption, instance, message-box
// icon) and the windows and thread that the one orderly end of the process
// tears down. A leaf module: message boxes, the progress dialog and the
// install sequence end the process through ExitInstaller without knowing the
// start-up.
#pragma once

#include "system/Windows.h"

struct ProgramHandles {
    // The caption of message boxes shown without one (kProgramCaption once
    // the program has started).
    const char* applicationCaption = nullptr;
    HINSTANCE instance = nullptr;
    // Icon 1 of the executable at small-icon size, for every message box.
    HICON messageBoxIcon = nullptr;

    // Owned by the wizard and the background window; ExitInstaller closes
    // whatever of them exists.
    HWND progressDialog = nullptr;
    HWND backgroundWindow = nullptr;
};

// The process's one set.
ProgramHandles& Handles();

// The orderly end of the process: closes the progress dialog and the
// background window, dispatches waiting messages, waits a bounded time for
// the notification request, uninitialises OLE and ends with exitCode.
[[noreturn]] void ExitInstaller(int exitCode);
