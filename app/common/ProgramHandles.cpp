// The process-wide handles and the orderly end of the process (see
// ProgramHandles.h).
#include "app/common/ProgramHandles.h"

#include <stdlib.h>

#include "app/common/Notification.h"
#include "ui/MessagePump.h"

#include <ole2.h>

namespace {
// Holds the one set of handles the process shares and ends the process through a fixed shutdown
// sequence.
ProgramHandles g_handles;
}  // namespace

ProgramHandles& Handles() { return g_handles; }

void ExitInstaller(int exitCode) {
    ProgramHandles& handles = Handles();
    if (handles.progressDialog) {
        DestroyWindow(handles.progressDialog);
        handles.progressDialog = nullptr;
    }
    if (handles.backgroundWindow) {
        ShowWindow(handles.backgroundWindow, SW_MINIMIZE);
        DestroyWindow(handles.backgroundWindow);
        handles.backgroundWindow = nullptr;
    }
    // Pending window messages are handled before FinishNotification, whose wait can block this
    // thread for several seconds.
    PumpMessages();
    FinishNotification();
    OleUninitialize();
    exit(exitCode);
}
