// The text of a window or control, whatever its length, and setting it:
// UTF-8 texts, through the wide calls.
#pragma once

#include "core/String.h"
#include "system/Windows.h"

// Empty for a null window or one without text.
String WindowTextOf(HWND window);
// The name of a window's class.
String ClassNameOf(HWND window);
// Sets the caption of a window or the text of a control; false for a null
// window or a failure.
bool SetWindowTextOf(HWND window, const char* text);
// The same for the control `id` of a dialog.
bool SetItemText(HWND dialog, int id, const char* text);
// MessageBoxW with a UTF-8 text and caption (a null caption: the system's).
int MessageBoxText(HWND owner, const char* text, const char* caption, UINT type);

// MessageBoxW through fixed buffers: it allocates nothing, for the box
// that may report exhausted memory. Long texts are cut.
int StaticMessageBox(HWND owner, const char* text, const char* caption, UINT type);
// The text of control `id` of at most `limit` characters, a secret (a
// password): every buffer it passed through is wiped.
String SecretItemText(HWND dialog, int id, int limit);

// The dialog template `name` (a resource name or MAKEINTRESOURCEA number)
// as a Unicode dialog, so that its controls hold any text: modal
// (DialogBoxParamW) and modeless (CreateDialogParamW).
INT_PTR RunDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM parameter);
HWND CreateModelessDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM parameter);
// Sends a message whose lParam is a text (LB_ADDSTRING) to control `id`.
LRESULT SendItemText(HWND dialog, int id, UINT message, WPARAM wParam, const char* text);
