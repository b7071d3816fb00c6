// The process-wide handles and the orderly end of the process (see
// ProgramHandles.h).
#include "app/common/ProgramHandles.h"

#include <stdlib.h>

#include "ui/MessagePump.h"

#include <ole2.h>

const char* applicationCaption = nullptr;
HINSTANCE instanceHandle = nullptr;
HICON messageBoxIcon = nullptr;
CommandLineOptions commandLineOptions;
HWND progressDialog = nullptr;
HWND backgroundWindow = nullptr;
HANDLE notificationThread = nullptr;

void ExitInstaller(int exitCode) {
    if (progressDialog) {
        DestroyWindow(progressDialog);
        progressDialog = nullptr;
    }
    if (backgroundWindow) {
        ShowWindow(backgroundWindow, SW_MINIMIZE);
        DestroyWindow(backgroundWindow);
        backgroundWindow = nullptr;
    }
    PumpMessages();
    if (notificationThread) {
        WaitForSingleObject(notificationThread, INFINITE);
        CloseHandle(notificationThread);
        notificationThread = nullptr;
    }
    OleUninitialize();
    exit(exitCode);
}
