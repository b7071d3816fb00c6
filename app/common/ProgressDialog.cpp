// The progress dialog: the modeless "ProgressDlg" window over the background
// window, its bar and status line, the Cancel button that asks whether to
// abort, and the message pumping that keeps it painting while the single
// thread of the installer works.
#include "app/common/ProgressDialog.h"

#include <stdarg.h>

#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "format/InstallerSettings.h"
#include "resources/ResourceIds.h"
#include "system/SystemLibrary.h"
#include "system/Windows.h"
#include "ui/WindowText.h"
#include "ui/DialogPlacement.h"
#include "ui/MessagePump.h"

#include <commctrl.h>

namespace {

// The bar of the open dialog; null when there is none.
HWND g_progressBar = nullptr;
// The position the bar was last sent; -1 when none was. The file step
// reports every file, and the percentage changes far less often.
int g_barPosition = -1;
// When the current status message was shown.
DWORD g_messageStart = 0;
// How long a status message stays readable; none until the dialog is
// opened, and none in automatic mode.
DWORD g_minimumMessageTime = 0;

// Registers the bar's window class. The common controls are loaded here, at
// run time, not imported: an imported comctl32 is loaded with the program,
// before the start-up restricts where DLLs come from, and its own start-up
// loads further DLLs by bare name. Through the manifest's activation context
// this is version 6, the version the dialog's controls are made from anyway
// (a load by full path would add version 5 beside it). The module stays
// loaded for the life of the process.
void RegisterProgressBarClass() {
    typedef BOOL(WINAPI * InitCommonControlsExFunction)(const INITCOMMONCONTROLSEX*);
    static HMODULE commonControls = nullptr;
    if (!commonControls) commonControls = LoadAssemblyLibrary("comctl32.dll");
    InitCommonControlsExFunction initialize =
        GetEntryPoint<InitCommonControlsExFunction>(commonControls, "InitCommonControlsEx");
    if (!initialize) return;
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_PROGRESS_CLASS;
    initialize(&controls);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_CANCEL && IsWindowEnabled(GetDlgItem(dialog, IDC_CANCEL))) ConfirmAbort();
            return TRUE;
        case WM_QUERYENDSESSION:
            // No shutdown or log-off in the middle of an installation.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case WM_DESTROY:
            g_progressBar = nullptr;
            if (Handles().progressDialog == dialog) Handles().progressDialog = nullptr;
            SetPumpDialog(nullptr);
            return FALSE;
    }
    return FALSE;
}

void SetStatusText(const String& text) {
    if (Handles().progressDialog) SetItemText(Handles().progressDialog, IDC_STATUS, text.CStr());
}

}  // namespace

void OpenProgressDialog(const InstallerSettings& settings, bool automatic, bool uninstalling) {
    g_minimumMessageTime = automatic ? 0 : static_cast<DWORD>(settings.minimumMessageTime);
    ProgramHandles& handles = Handles();
    if (!settings.Has(SettingsFlag::ShowProgressDialog) || handles.progressDialog) return;
    RegisterProgressBarClass();

    HWND dialog = CreateModelessDialog(handles.instance, "ProgressDlg", handles.backgroundWindow, ProgressDialogProc, 0);
    if (!dialog) return;
    handles.progressDialog = dialog;
    SetPumpDialog(dialog);
    g_progressBar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    g_barPosition = -1;
    SendMessageW(g_progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SetWindowTextOf(dialog,
                   LookUpString(uninstalling ? StringRow::UninstallProgressTitle : StringRow::ProgressTitle).CStr());
    SetItemText(
        dialog, IDC_PROMPT,
        LookUpString(uninstalling ? StringRow::UninstallProgressHeading : StringRow::ProgressHeading).CStr());
    SetItemText(dialog, IDC_CANCEL, LookUpString(StringRow::CancelButton).CStr());
    if (uninstalling || settings.Has(SettingsFlag::NoCancelDuringInstall))
        EnableWindow(GetDlgItem(dialog, IDC_CANCEL), FALSE);
    PlaceDialog(dialog, settings.progressDialogPosition, settings.Has(SettingsFlag::FullScreenBackground));
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    PumpMessages();
}

void CloseProgressDialog() {
    ProgramHandles& handles = Handles();
    if (!handles.progressDialog) return;
    DestroyWindow(handles.progressDialog);
    handles.progressDialog = nullptr;
    SetPumpDialog(nullptr);
    g_progressBar = nullptr;
}

void DisableCancel() {
    if (Handles().progressDialog) EnableWindow(GetDlgItem(Handles().progressDialog, IDC_CANCEL), FALSE);
}

void SetProgress(int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (g_progressBar && percent != g_barPosition) {
        SendMessageW(g_progressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
        g_barPosition = percent;
    }
    PumpMessagesNowAndThen();
}

void SetProgressMessage(StringRow row) {
    g_messageStart = GetTickCount();
    SetStatusText(FormatString(row));
    PumpMessages();
}

void SetProgressText(const char* format, ...) {
    String text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    SetStatusText(text);
    PumpMessagesNowAndThen();
}

void SetItemProgressText(const String& text, bool lasting) {
    static IntervalGate gate;
    if (gate.Due(PumpInterval) || lasting) SetStatusText(text);
    PumpMessagesNowAndThen();
}

void WaitMinimumMessageTime() {
    const DWORD minimum = g_minimumMessageTime;
    for (DWORD i = 0; i < minimum; ++i) {
        if (PumpMessages()) return;
        if (GetTickCount() - g_messageStart >= minimum) return;
        Sleep(50);
    }
}
