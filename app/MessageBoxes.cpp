// Message boxes: plain forms until the owner windows, the icon hook and the
// button texts are added.
#include "app/MessageBoxes.h"

#include <stdarg.h>

#include "app/InstallerSettings.h"
#include "app/Startup.h"
#include "core/String.h"
#include "system/Windows.h"

// Each box here ends in ShowMessage, which turns a null text into an empty one and a null caption
// into applicationCaption. ShowErrorFormatted builds its text and hands it to ShowError, which
// decides whether an error appears at all; the two questions reduce the button pressed to a bool.
int ShowMessage(const char* text, const char* caption, unsigned type) {
    return MessageBoxA(nullptr, text ? text : "", caption ? caption : applicationCaption, type);
}

void ShowError(const char* text) {
    if (!text || !*text) return;
    if (commandLineOptions.automatic && !Settings().Has(SettingsFlag::ShowErrorsInAutomaticMode)) return;
    String caption = LookUpString(21);
    ShowMessage(text, caption.IsEmpty() ? "Error" : caption.CStr(), MB_OK | MB_ICONERROR);
}

void ShowErrorFormatted(const char* format, ...) {
    String text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    ShowError(text.CStr());
}

bool AskYesNo(const char* text, const char* caption) {
    return ShowMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskOkCancel(const char* text, const char* caption) {
    return ShowMessage(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

bool ConfirmAbort() {
    bool yes = AskYesNo(LookUpString(28).CStr(), LookUpString(20).CStr());
    // ExitInstaller does not return, so a caller only ever gets false back and can simply carry
    // on.
    if (yes) ExitInstaller(1);
    return yes;
}
