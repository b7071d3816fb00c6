// The wizard's pages: one modal dialog each, owned by the background
// window, every text from the string table. Next (or Enter) goes on; Cancel
// (or Esc) ends the page with false, and the front end ends the run.
#include "app/frontend/WizardPages.h"

#include "app/common/ProgramHandles.h"
#include "app/common/RunContext.h"
#include "app/common/WizardPage.h"
#include "format/InstallerSettings.h"
#include "format/PasswordHash.h"
#include "resources/ResourceIds.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"
#include "ui/FolderBrowser.h"
#include "ui/WindowText.h"

namespace {

// Used twice: as the edit's typing limit in PasswordProc and as the base of the buffer size in
// UpdatePasswordButton, so a typed password fits the buffer whole.
const int kPasswordLimit = kMaxPasswordLength;
// The folder pages' edits take what a path can hold.
const int kFolderLimit = MAX_PATH - 1;

String ItemText(HWND dialog, int id) { return WindowTextOf(GetDlgItem(dialog, id)); }

// The row is looked up at the moment of the call, so calling this again after a language change
// replaces the text; TranslateLanguagePage relies on that.
void SetItemRow(HWND dialog, int id, StringRow row) {
    SetDlgItemTextA(dialog, id, LookUpString(row).CStr());
}

// Cancel and Esc end every page the same way.
bool EndOnCancel(HWND dialog, WORD id) {
    // IDC_CANCEL is the page's own button, while IDCANCEL is what the dialog manager sends for
    // Esc. Any other id is left to the calling procedure.
    if (id != IDC_CANCEL && id != IDCANCEL) return false;
    EndDialog(dialog, IDCANCEL);
    return true;
}

// ---------------------------------------------------------------------------
// The greeting, licence, read-me and folder pages share one procedure; what
// differs is in the page's description.

struct PageDescription {
    // The pointers are borrowed: what they point to must live until ShowPage returns. A null
    // promptText, bodyText or folder switches that part of the page off in PageProc.
    const char* dialog;
    StringRow title;
    StringRow next;
    StringRow cancel;
    // The prompt row, or (greeting) the text itself in the prompt.
    StringRow prompt;
    // When set, it wins over the prompt row, which is then not looked up.
    const String* promptText;
    // The licence or read-me text, shown in the read-only edit.
    const String* bodyText;
    // The folder pages: the edited folder and how Browse shows the folders.
    String* folder;
    // Read only by the Browse button, and so only where folder is set.
    uint32 browseOptions;
    StringRow browseTitle;
};

// The description arrives as the WM_INITDIALOG parameter and is kept in DWLP_USER, where later
// WM_COMMAND messages find it. The edited folder goes back to the caller through page.folder; the
// dialog's result says only whether the user went on.
INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            const PageDescription& page = *reinterpret_cast<const PageDescription*>(lParam);
            PreparePage(dialog);
            SetWindowTextA(dialog, LookUpString(page.title).CStr());
            if (page.promptText) {
                SetDlgItemTextA(dialog, IDC_PROMPT, page.promptText->CStr());
            } else {
                SetItemRow(dialog, IDC_PROMPT, page.prompt);
            }
            SetItemRow(dialog, IDC_NEXT, page.next);
            SetItemRow(dialog, IDC_CANCEL, page.cancel);
            HWND focus = GetDlgItem(dialog, IDC_NEXT);
            if (page.bodyText) {
                // The line breaks are changed in a copy, because the description holds the
                // caller's text as const.
                String body(*page.bodyText);
                body.NormalizeLineBreaks();
                SetDlgItemTextA(dialog, IDC_TEXT_EDIT, body.CStr());
            }
            if (page.folder) {
                SetItemRow(dialog, IDC_BROWSE, StringRow::BrowseButton);
                // EM_LIMITTEXT restrains typing only. Text set by the program, such as the
                // proposed folder or the result of Browse, is not shortened by it.
                SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, EM_LIMITTEXT, kFolderLimit, 0);
                SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, page.folder->CStr());
                focus = GetDlgItem(dialog, IDC_FOLDER_EDIT);
                // 0 to -1 selects the whole text, so the first key typed replaces the proposed
                // folder.
                SendMessageA(focus, EM_SETSEL, 0, -1);
            }
            SetFocus(focus);
            // FALSE tells the dialog manager that the focus is already set; with TRUE it would
            // move it to its own default control.
            return FALSE;
        }
        case WM_COMMAND: {
            if (EndOnCancel(dialog, LOWORD(wParam))) return TRUE;
            const PageDescription* page =
                reinterpret_cast<const PageDescription*>(GetWindowLongPtrA(dialog, DWLP_USER));
            // The user data is zero until WM_INITDIALOG has stored the description, so a command
            // sent earlier ends here.
            if (!page) return FALSE;
            switch (LOWORD(wParam)) {
                case IDC_NEXT:
                case IDOK:
                    // The text is handed over unchecked and untrimmed, and only on this path, so
                    // Cancel leaves the caller's folder as it was. RunDirectoryPage and
                    // RunStartMenuPage trim and check it, and after a refusal show the page again
                    // with the same string, so the user can correct the entry.
                    if (page->folder) *page->folder = ItemText(dialog, IDC_FOLDER_EDIT);
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDC_BROWSE:
                    if (page->folder) {
                        // Browsing starts from what the edit holds now, which may differ from
                        // page->folder. The choice goes back into the edit only; the caller's
                        // string changes on Next.
                        String chosen = ItemText(dialog, IDC_FOLDER_EDIT);
                        if (BrowseForFolder(dialog, chosen, LookUpString(page->browseTitle).CStr(),
                                            page->browseOptions)) {
                            SetDlgItemTextA(dialog, IDC_FOLDER_EDIT, chosen.CStr());
                        }
                        SetFocus(GetDlgItem(dialog, IDC_FOLDER_EDIT));
                    }
                    return TRUE;
            }
            return FALSE;
        }
    }
    return FALSE;
}

bool ShowPage(const PageDescription& page) {
    // The call is modal and returns only after EndDialog, which is why a description on the
    // caller's stack can be passed by address.
    INT_PTR answer = DialogBoxParamA(Handles().instance, page.dialog, Handles().backgroundWindow, PageProc,
                                     reinterpret_cast<LPARAM>(&page));
    // DialogBoxParamA gives 0 or -1 when the dialog cannot be created. Neither is IDOK, so a page
    // that fails to open counts as cancelled and ends the run.
    return answer == IDOK;
}

// Fills the fields a page cannot do without and leaves the optional ones off. The browse title
// given here is a mere filler: the folder pages set their own before ShowPage.
PageDescription Page(const char* dialog, StringRow title, StringRow next, StringRow cancel, StringRow prompt) {
    PageDescription page = {dialog, title, next, cancel, prompt, nullptr, nullptr, nullptr, 0, StringRow::FolderPrompt};
    return page;
}

// ---------------------------------------------------------------------------
// The language page

// The texts of the language page in the current language; the background's
// title follows unless the settings keep it.
void TranslateLanguagePage(HWND dialog) {
    SetItemRow(dialog, IDC_PROMPT, StringRow::LanguagePrompt);
    SetItemRow(dialog, IDC_NEXT, StringRow::NextButton);
    SetItemRow(dialog, IDC_CANCEL, StringRow::CancelButton);
    // Invalidating makes the background paint itself again, this time with the title in the new
    // language.
    if (!Settings().Has(SettingsFlag::KeepTitleOnLanguageChange) && Handles().backgroundWindow) {
        InvalidateRect(Handles().backgroundWindow, nullptr, TRUE);
    }
}

// Makes the list's selection the current language and translates the page at once. It may be
// called repeatedly: without a selection, or with an unchanged one, it does nothing and so avoids
// needless repainting.
void SelectLanguage(HWND dialog) {
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_LANGUAGE_LIST, LB_GETCURSEL, 0, 0);
    int32 count = Settings().strings.LanguageCount();
    if (selected == LB_ERR || count <= 0) return;
    int32 language = static_cast<int32>(selected);
    // The list is filled from languageNames, but the limit is LanguageCount(). With four names and
    // a count of 3, choosing the last entry (index 3) gives language 2.
    if (language >= count) language = count - 1;
    if (language == Settings().currentLanguage) return;
    // This has to come before the translation, which takes its texts from the current language.
    Settings().currentLanguage = language;
    TranslateLanguagePage(dialog);
}

// Needs no parameter, since it works directly on the shared Settings(). The language changes while
// the page is still open, not just when Next is pressed.
INT_PTR CALLBACK LanguageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            PreparePage(dialog);
            const Array<String>& names = Settings().strings.languageNames;
            for (const String& name : names) {
                // A row's position in the list is later taken as the language index, so the list
                // box must keep the order of insertion; a sorting style in the dialog template
                // would select the wrong language.
                SendDlgItemMessageA(dialog, IDC_LANGUAGE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.CStr()));
            }
            Settings().currentLanguage = InitialLanguage(names, UserLanguageNativeName());
            SendDlgItemMessageA(dialog, IDC_LANGUAGE_LIST, LB_SETCURSEL, Settings().currentLanguage, 0);
            // LB_SETCURSEL sends no LBN_SELCHANGE, so the first translation has to be called for
            // here.
            TranslateLanguagePage(dialog);
            SetFocus(GetDlgItem(dialog, IDC_LANGUAGE_LIST));
            return FALSE;
        }
        case WM_COMMAND:
            if (EndOnCancel(dialog, LOWORD(wParam))) return TRUE;
            switch (LOWORD(wParam)) {
                case IDC_LANGUAGE_LIST:
                    // Comes for the mouse and the arrow keys alike, so the page follows the
                    // selection as it moves.
                    if (HIWORD(wParam) == LBN_SELCHANGE) SelectLanguage(dialog);
                    if (HIWORD(wParam) == LBN_DBLCLK) {
                        SelectLanguage(dialog);
                        EndDialog(dialog, IDOK);
                    }
                    return TRUE;
                case IDC_NEXT:
                case IDOK:
                    SelectLanguage(dialog);
                    EndDialog(dialog, IDOK);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// The password page

// OK is enabled exactly while the typed text matches the stored password
// (compared as hashes: the settings never hold the password itself). The
// stored text comes with WM_INITDIALOG and is kept in the dialog's user data.
void UpdatePasswordButton(HWND dialog) {
    const String* stored = reinterpret_cast<const String*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!stored) return;
    // Room for the longest password the edit lets the user type, its terminating zero and one
    // character to spare.
    char typed[kPasswordLimit + 2];
    GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, typed, sizeof(typed));
    bool matches = PasswordMatches(String(typed), *stored);
    // SecureZeroMemory rather than memset, because an optimizer may drop a memset on a buffer that
    // is not read again.
    SecureZeroMemory(typed, sizeof(typed));
    EnableWindow(GetDlgItem(dialog, IDC_NEXT), matches);
}

// The Next button's enabled state is the only record of whether the password matches:
// UpdatePasswordButton sets it after each change, and the IDOK branch reads it.
INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            PreparePage(dialog);
            SetWindowTextA(dialog, LookUpString(StringRow::PasswordTitle).CStr());
            SetItemRow(dialog, IDC_PROMPT, StringRow::PasswordPrompt);
            SetItemRow(dialog, IDC_CANCEL, StringRow::CancelButton);
            SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordLimit, 0);
            // No EN_CHANGE has come for the still untouched edit, so the button must start out
            // disabled.
            EnableWindow(GetDlgItem(dialog, IDC_NEXT), FALSE);
            SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
            return FALSE;
        case WM_COMMAND:
            if (EndOnCancel(dialog, LOWORD(wParam))) return TRUE;
            switch (LOWORD(wParam)) {
                case IDC_PASSWORD_EDIT:
                    if (HIWORD(wParam) == EN_CHANGE) UpdatePasswordButton(dialog);
                    return TRUE;
                case IDC_NEXT:
                case IDOK:
                    // Enter can arrive as IDOK without the button having been pressed, so the
                    // state is tested here too; otherwise Enter would pass the page with a wrong
                    // password.
                    if (IsWindowEnabled(GetDlgItem(dialog, IDC_NEXT))) EndDialog(dialog, IDOK);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

// Gives the index of the language to preselect: the first name that begins with the user's
// language, else the first that begins with "English", else 0. The result is 0 for an empty list
// too, so it does not prove that such an entry exists.
int32 InitialLanguage(const Array<String>& names, const String& userLanguage) {
    // The system's name may carry a region in brackets: "Deutsch (Deutschland)".
    String wanted(userLanguage);
    int32 bracket = wanted.FindChar('(');
    // For "Deutsch (Deutschland)" the bracket is at index 8; cutting there leaves "Deutsch " and
    // trimming gives "Deutsch".
    if (bracket >= 0) wanted.SetLength(bracket);
    wanted.Trim();
    // An empty text is the beginning of every name and would pick entry 0 before English had its
    // turn.
    if (!wanted.IsEmpty()) {
        for (int32 i = 0; i < names.Count(); ++i) {
            if (names[i].StartsWith(wanted.CStr(), String::ToEnd, true)) return i;
        }
    }
    for (int32 i = 0; i < names.Count(); ++i) {
        if (names[i].StartsWith("English", String::ToEnd, true)) return i;
    }
    return 0;
}

// Returns only whether the user went on; the chosen language itself is left in
// Settings().currentLanguage.
bool ShowLanguagePage() {
    INT_PTR answer = DialogBoxParamA(Handles().instance, "LanguageDlg", Handles().backgroundWindow, LanguageProc, 0);
    return answer == IDOK;
}

bool ShowGreetingPage(const String& text) {
    PageDescription page = Page("GreetingDlg", StringRow::GreetingTitle, StringRow::NextButton,
                                StringRow::CancelButton, StringRow::Greeting);
    // The address is kept only while the page is open, so the temporary string that RunFrontEnd
    // passes lives long enough.
    page.promptText = &text;
    return ShowPage(page);
}

bool ShowPasswordPage(const String& storedPassword) {
    INT_PTR answer = DialogBoxParamA(Handles().instance, "EnterPassword", Handles().backgroundWindow, PasswordProc,
                                     reinterpret_cast<LPARAM>(&storedPassword));
    return answer == IDOK;
}

// The signature, shared with ShowReadmePage, is the one ShowTextPages takes as its callback: it
// calls this once per text and stops at the first false.
bool ShowLicensePage(const RunContext& run, const String& text) {
    // Both templates are run by PageProc, so they must carry the same control ids.
    PageDescription page = Page(run.settings.Has(SettingsFlag::WideLicensePage) ? "LicenseDlg2" : "LicenseDlg",
                                StringRow::LicenseTitle, StringRow::LicenseAcceptButton,
                                StringRow::LicenseDeclineButton, StringRow::LicensePrompt);
    page.bodyText = &text;
    return ShowPage(page);
}

bool ShowReadmePage(const RunContext& run, const String& text) {
    PageDescription page = Page(run.settings.Has(SettingsFlag::WideReadmePage) ? "ReadmeDlg2" : "ReadmeDlg",
                                StringRow::ReadmeTitle, StringRow::NextButton, StringRow::CancelButton,
                                StringRow::ReadmePrompt);
    page.bodyText = &text;
    return ShowPage(page);
}

// `directory` is both the proposal and the result, and is changed only when the user goes on.
bool ShowDirectoryPage(const RunContext& run, String& directory) {
    // Next says "Install" when no page follows.
    StringRow next = run.Has(SettingsFlag::AskStartMenuFolder) ? StringRow::NextButton : StringRow::InstallButton;
    PageDescription page =
        Page("ChooseDirDlg", StringRow::FolderPageTitle, next, StringRow::CancelButton, StringRow::FolderPrompt);
    page.folder = &directory;
    page.browseTitle = StringRow::FolderPrompt;
    // This only steers what Browse offers. A network path can still be typed, and
    // DirectoryPageAccepts refuses it under the same flag.
    page.browseOptions = run.Has(SettingsFlag::NoNetworkDirectory)
                             ? BrowseOption::NoRoot | BrowseOption::NoSharedFolders
                             : BrowseOption::ComputerRoot;
    return ShowPage(page);
}

bool ShowStartMenuPage(const RunContext& run, String& folder) {
    PageDescription page = Page("StartMenuDlg", StringRow::StartMenuTitle, StringRow::InstallButton,
                                StringRow::CancelButton, StringRow::StartMenuPrompt);
    page.folder = &folder;
    page.browseTitle = StringRow::StartMenuPrompt;
    uint32 root = run.settings.shortcutMode == ShortcutMode::AllUsers ? BrowseOption::AllUsersProgramsRoot
                                                                      : BrowseOption::UserProgramsRoot;
    // The folder is exchanged as a path relative to Programs, the form IsStartMenuFolderAcceptable
    // demands; a full path with a drive would be refused there.
    page.browseOptions = root | BrowseOption::RelativeToRoot;
    return ShowPage(page);
}
