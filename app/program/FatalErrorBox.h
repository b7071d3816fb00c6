// The installer's way of showing a fatal error: a task-modal, topmost error
// box captioned "FATAL ERROR - " and the application caption, with no owner
// window (whatever window was open may be the reason for the error).
#pragma once

// Shows the text; returns when the user closes the box.
void ShowFatalErrorBox(const char* text);

// Makes ShowFatalErrorBox the routine of every fatal error.
void InstallFatalErrorBox();
