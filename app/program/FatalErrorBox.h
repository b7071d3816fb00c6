// The installer's way of showing a fatal error: a task-modal, topmost error
// box captioned "FATAL ERROR - " and the application caption, with no owner
// window (whatever window was open may be the reason for the error).
#pragma once

// Shows the text; returns when the user closes the box.
void ShowFatalErrorBox(const char* text);

// The function ShowFatalErrorBox shows the box with (null: the system's box);
// replaceable so that the owner, caption and box type it passes can be
// checked where the system does not apply them all. Returns the previous
// one.
typedef int (*FatalBoxFunction)(const void* owner, const char* text, const char* caption, unsigned type);
FatalBoxFunction SetFatalBoxFunction(FatalBoxFunction function);

// Makes ShowFatalErrorBox the routine of every fatal error.
void InstallFatalErrorBox();
