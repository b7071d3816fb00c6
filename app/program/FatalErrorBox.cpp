// The fatal-error message box (see FatalErrorBox.h). The caption is built in
// static storage: the box may be reporting that the heap is exhausted.
#include "app/program/FatalErrorBox.h"

#include <stdio.h>

#include "app/program/Startup.h"
#include "core/FatalError.h"

void ShowFatalErrorBox(const char* text) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    static char caption[512];
    snprintf(caption, sizeof(caption), "FATAL ERROR - %s", Handles().applicationCaption ? Handles().applicationCaption : "");
    MessageBoxA(nullptr, text, caption, MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST);
}

void InstallFatalErrorBox() { SetFatalErrorCallback(ShowFatalErrorBox); }
