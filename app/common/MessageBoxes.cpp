// Message boxes: the owner window, the hook that dresses each box as it
// appears (small icon, Yes/No/Cancel texts from the string table) and the
// automatic-mode rule of error boxes.
#include "app/common/MessageBoxes.h"

#include <stdarg.h>

#include "app/common/ProgramHandles.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "system/Windows.h"
#include "ui/WindowText.h"

namespace {

// The hook of the box being opened on this thread; null when none waits.
HHOOK g_boxHook = nullptr;
// Whether ShowError shows its box (SetErrorBoxesShown).
bool g_errorBoxesShown = true;
int g_errorsReported = 0;
int g_cancelExitCode = 1;
bool g_cancelRequested = false;

// Gives a button the text of a string-table row. An empty text (a table that
// lacks it) keeps the system's own label: a box of unlabelled buttons could
// not be answered.
void SetButtonText(HWND box, int id, StringRow row) {
    HWND button = GetDlgItem(box, id);
    if (!button) return;
    String text = LookUpString(row);
    if (!text.IsEmpty()) SetWindowTextOf(button, text.CStr());
}

void RemoveBoxHook() {
    if (!g_boxHook) return;
    UnhookWindowsHookEx(g_boxHook);
    g_boxHook = nullptr;
}

// Computer-based-training hook: acts once, when the box is activated.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    HHOOK hook = g_boxHook;
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        HICON icon = Handles().messageBoxIcon;
        if (icon) SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        SetButtonText(box, IDYES, StringRow::YesButton);
        SetButtonText(box, IDNO, StringRow::NoButton);
        SetButtonText(box, IDCANCEL, StringRow::CancelButton);
        RemoveBoxHook();
        return 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int ShowMessage(const char* text, const char* caption, unsigned type, HWND owner) {
    const ProgramHandles& handles = Handles();
    if (!owner) owner = handles.progressDialog ? handles.progressDialog : handles.backgroundWindow;
    if (owner && !IsWindow(owner)) owner = nullptr;
    if (!g_boxHook) g_boxHook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
    int answer = MessageBoxText(owner, text ? text : "", caption ? caption : handles.applicationCaption, type);
    // A box that never became active leaves its hook behind.
    RemoveBoxHook();
    return answer;
}

void SetErrorBoxesShown(bool shown) { g_errorBoxesShown = shown; }

int ErrorsReported() { return g_errorsReported; }

void SetCancelExitCode(int code) { g_cancelExitCode = code; }

int CancelExitCode() { return g_cancelExitCode; }

namespace {

void ShowErrorBox(const char* text) {
    String caption = LookUpString(StringRow::ErrorCaption);
    ShowMessage(text, caption.IsEmpty() ? "Error" : caption.CStr(), MB_OK | MB_ICONERROR);
}

}  // namespace

void ShowError(const char* text) {
    if (!text || !*text) return;
    ++g_errorsReported;
    if (g_errorBoxesShown) ShowErrorBox(text);
}

void ShowErrorAlways(const char* text) {
    if (!text || !*text) return;
    ++g_errorsReported;
    ShowErrorBox(text);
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

bool AskToCancel(HWND owner) {
    return ShowMessage(LookUpString(StringRow::CancelQuestion).CStr(), LookUpString(StringRow::QuestionCaption).CStr(),
                       MB_YESNO | MB_ICONQUESTION, owner) == IDYES;
}

bool ConfirmAbort() {
    bool yes = AskToCancel();
    if (yes) g_cancelRequested = true;
    return yes;
}

bool CancelRequested() { return g_cancelRequested; }
