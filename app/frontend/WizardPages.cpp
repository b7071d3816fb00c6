// The wizard's pages. The password page is shown (also in automatic mode:
// a password-protected product is never installed without it). The other
// pages do not have their dialogs yet: each answers as if the user had
// accepted it unchanged, so that a run without /a takes the same course as
// one with /a.
#include "app/frontend/WizardPages.h"

#include "app/common/ProgramHandles.h"
#include "app/common/WizardPage.h"
#include "format/InstallerSettings.h"
#include "format/PasswordHash.h"
#include "resources/ResourceIds.h"
#include "system/Windows.h"

namespace {

const int kPasswordLimit = kMaxPasswordLength;

// OK is enabled exactly while the typed text matches the stored password
// (compared as hashes: the settings never hold the password itself). The
// stored text comes with WM_INITDIALOG and is kept in the dialog's user data.
void UpdatePasswordButton(HWND dialog) {
    const String* stored = reinterpret_cast<const String*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!stored) return;
    char typed[kPasswordLimit + 2];
    GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, typed, sizeof(typed));
    bool matches = PasswordMatches(String(typed), *stored);
    SecureZeroMemory(typed, sizeof(typed));
    EnableWindow(GetDlgItem(dialog, IDC_NEXT), matches);
}

INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            PreparePage(dialog);
            SetWindowTextA(dialog, LookUpString(StringRow::PasswordTitle).CStr());
            SetDlgItemTextA(dialog, IDC_PROMPT, LookUpString(StringRow::PasswordPrompt).CStr());
            SetDlgItemTextA(dialog, IDC_CANCEL, LookUpString(StringRow::CancelButton).CStr());
            SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordLimit, 0);
            EnableWindow(GetDlgItem(dialog, IDC_NEXT), FALSE);
            SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_PASSWORD_EDIT:
                    if (HIWORD(wParam) == EN_CHANGE) UpdatePasswordButton(dialog);
                    return TRUE;
                case IDC_NEXT:
                    if (IsWindowEnabled(GetDlgItem(dialog, IDC_NEXT))) EndDialog(dialog, IDOK);
                    return TRUE;
                case IDC_CANCEL:
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

bool WizardPagesShown() { return false; }

// The language stays the one the settings chose (the "English" entry, else
// the first).
bool ShowLanguagePage() { return true; }

bool ShowGreetingPage(const String&) { return true; }

bool ShowPasswordPage(const String& storedPassword) {
    INT_PTR answer = DialogBoxParamA(Handles().instance, "EnterPassword", Handles().backgroundWindow, PasswordProc,
                                     reinterpret_cast<LPARAM>(&storedPassword));
    return answer == IDOK;
}

bool ShowLicensePage(const String&) { return true; }

bool ShowReadmePage(const String&) { return true; }

bool ShowDirectoryPage(String&) { return true; }

bool ShowStartMenuPage(String&) { return true; }
