// The fatal-error message box (see FatalErrorBox.h). The caption is built in
// static storage: the box may be reporting that the heap is exhausted.
#include "app/program/FatalErrorBox.h"

#include <stdio.h>

#include "app/program/Startup.h"
#include "core/FatalError.h"
#include "ui/WindowText.h"

namespace {
// Null: the system's message box.
FatalBoxFunction g_showBox = nullptr;
}  // namespace

FatalBoxFunction SetFatalBoxFunction(FatalBoxFunction function) {
    FatalBoxFunction previous = g_showBox;
    g_showBox = function;
    return previous;
}

void ShowFatalErrorBox(const char* text) {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    static char caption[512];
    const char* application = Handles().applicationCaption;
    snprintf(caption, sizeof(caption), "FATAL ERROR - %s", application ? application : "");
    const UINT type = MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST;
    if (g_showBox) {
        g_showBox(nullptr, text, caption, type);
    } else {
        StaticMessageBox(nullptr, text, caption, type);
    }
}

void InstallFatalErrorBox() { SetFatalErrorCallback(ShowFatalErrorBox); }
