// The message boxes every part of the installer uses. They are owned by the
// progress dialog when it exists, else by the background window, carry the
// installer's small icon and take their button texts from the string table.
#pragma once

#include "core/Platform.h"
#include "system/Windows.h"

// A message box with the given MB_* type; a null caption means the
// application caption. Returns the button pressed (IDOK, IDYES, ...). A
// box asked over a window of its own (a wizard page) names it as `owner`.
int ShowMessage(const char* text, const char* caption, unsigned type, HWND owner = nullptr);
// An error box (caption ErrorCaption, or "Error"); nothing for an empty text,
// nothing while error boxes are switched off.
void ShowError(const char* text);
// The same whether error boxes are switched off or not: for a refusal that
// is shown in automatic mode too.
void ShowErrorAlways(const char* text);
// How many error texts ShowError and ShowErrorAlways were given, shown or
// not: an installation that ends after one was refused, not cancelled.
int ErrorsReported();
// Start-up switches error boxes off for an automatic run, unless the
// settings ask for errors there. On until then.
void SetErrorBoxesShown(bool shown);
void ShowErrorFormatted(const char* format, ...) LANTHORN_PRINTF(1, 2);
bool AskYesNo(const char* text, const char* caption);
bool AskOkCancel(const char* text, const char* caption);
// Asks whether to cancel the installation (CancelQuestion, caption
// QuestionCaption), over `owner` when given; true for Yes.
bool AskToCancel(HWND owner = nullptr);
// The same question; Yes ends the installation through ExitInstaller with
// the exit code of a cancelled installation (SetCancelExitCode).
bool ConfirmAbort();
// The exit code ConfirmAbort and a cancelled volume request end with: 1
// until the settings are read.
void SetCancelExitCode(int code);
int CancelExitCode();
