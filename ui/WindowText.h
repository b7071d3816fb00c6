// The text of a window or control, whatever its length, and setting it:
// UTF-8 texts, through the wide calls.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

// Empty for a null window or one without text.
String WindowTextOf(HWND window);
// Sets the caption of a window or the text of a control; false for a null
// window or a failure.
bool SetWindowTextOf(HWND window, const char* text);
// The same for the control `id` of a dialog.
bool SetItemText(HWND dialog, int id, const char* text);
// MessageBoxW with a UTF-8 text and caption (a null caption: the system's).
int MessageBoxText(HWND owner, const char* text, const char* caption, UINT type);
