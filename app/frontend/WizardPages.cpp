// The wizard's pages: one modal dialog each, owned by the background
// window, every text from the string table. Next (or Enter) goes on; Back
// (Alt+B) goes to the page before; Cancel (or Esc) asks whether to end the
// installation, where the settings want the question, and ends the page
// on Yes.
#include "app/frontend/WizardPages.h"

#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/RunContext.h"
#include "app/common/WizardPage.h"
#include "app/frontend/InstallSpace.h"
#include "format/InstallerSettings.h"
#include "format/PasswordHash.h"
#include "resources/ResourceIds.h"
#include "system/PathName.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"
#include "ui/FolderBrowser.h"
#include "ui/WindowText.h"

namespace {

const int kPasswordLimit = kMaxPasswordLength;
// The folder pages' edits take what a path can hold.
const int kFolderLimit = MAX_PATH - 1;
// The directory page reads the folder as typed this often, and updates
// its space lines when the answer for its drive is there.
const UINT kSpaceTimer = 1;
const UINT kSpaceTimerMs = 250;

String ItemText(HWND dialog, int id) { return WindowTextOf(GetDlgItem(dialog, id)); }

void SetItemRow(HWND dialog, int id, StringRow row) {
    SetItemText(dialog, id, LookUpString(row).CStr());
}

PageExit ExitOf(INT_PTR answer) {
    return answer == IDOK ? PageExit::Next : answer == IDC_BACK ? PageExit::Back : PageExit::Cancel;
}

// Back offered or hidden; its text from the table.
void PrepareBackButton(HWND dialog, bool back) {
    SetItemRow(dialog, IDC_BACK, StringRow::BackButton);
    if (!back) ShowWindow(GetDlgItem(dialog, IDC_BACK), SW_HIDE);
}

// Cancel and Esc end every page the same way: after the progress dialog's
// question, where the settings ask for it (No keeps the page as it was);
// Back ends it towards the page before. True when the command was one of
// them.
bool EndOnCancelOrBack(HWND dialog, WORD id) {
    if (id == IDC_BACK) {
        if (IsWindowVisible(GetDlgItem(dialog, IDC_BACK))) EndDialog(dialog, IDC_BACK);
        return true;
    }
    if (id != IDC_CANCEL && id != IDCANCEL) return false;
    if (Settings().Offers(WizardSwitch::ConfirmCancel) && !AskToCancel(dialog)) return true;
    EndDialog(dialog, IDCANCEL);
    return true;
}

// ---------------------------------------------------------------------------
// The greeting, licence, read-me and folder pages share one procedure; what
// differs is in the page's description.

struct PageDescription {
    const char* dialog;
    StringRow title;
    StringRow next;
    StringRow cancel;
    // The prompt row, or (greeting) the text itself in the prompt.
    StringRow prompt;
    const String* promptText;
    // The licence or read-me text, shown in the read-only edit.
    const String* bodyText;
    // The folder pages: the edited folder and how Browse shows the folders.
    String* folder;
    uint32 browseOptions;
    StringRow browseTitle;
    bool back;
    // The directory page: what Browse appends (empty: nothing), and the
    // run and file sizes its space lines are computed from, with the query
    // of the drive of the folder as typed.
    String appended;
    const RunContext* run;
    const ValueArray<int32>* fileSizes;
    DriveQuery* query;
    // The Start-menu page with the box that refuses the shortcuts: its
    // state.
    bool* noShortcuts;
};

// A space line: its row with the size, or nothing for a size of -1.
// Changed only when it differs, so that the timer's updates do not
// flicker.
void SetSpaceLine(HWND dialog, int id, StringRow row, int64 bytes) {
    String text = bytes < 0 ? String() : FormatString(row, UserSizeText(bytes));
    if (!ItemText(dialog, id).Equals(text)) SetItemText(dialog, id, text.CStr());
}

// The space lines for the folder in the edit. Its drive is asked on a
// worker; until the answer is there the available line is empty, and it
// stays empty for a drive that does not exist or is not asked (a UNC
// path).
void UpdateSpaceLines(HWND dialog, PageDescription& page) {
    String text = ItemText(dialog, IDC_FOLDER_EDIT);
    if (!page.query || !page.query->Root().Equals(DriveQuery::RootOf(text))) {
        if (page.query) page.query->Release();
        page.query = DriveQuery::Start(text);
        SetSpaceLine(dialog, IDC_SPACE_AVAILABLE, StringRow::SpaceAvailable, -1);
    }
    if (!page.query->Done()) return;
    const DriveFacts& drive = page.query->Facts();
    SetSpaceLine(dialog, IDC_SPACE_REQUIRED, StringRow::SpaceRequired,
                 NeededSpace(*page.run, text, drive, *page.fileSizes).required);
    SetSpaceLine(dialog, IDC_SPACE_AVAILABLE, StringRow::SpaceAvailable, drive.freeKnown ? drive.freeBytes : -1);
}

// The folder the browser gave, with the product's folder appended unless
// it already ends with it.
String WithProductFolder(const String& chosen, const String& appended) {
    if (appended.IsEmpty()) return chosen;
    String last(chosen);
    last.RemoveTrailingRun('\\');
    if (FileNameOf(last).CompareNoCase(appended) == 0) return chosen;
    return JoinPath(chosen, appended);
}

void ShowNoShortcutsState(HWND dialog, bool ticked) {
    EnableWindow(GetDlgItem(dialog, IDC_FOLDER_EDIT), !ticked);
    EnableWindow(GetDlgItem(dialog, IDC_BROWSE), !ticked);
}

// What the folder pages keep when the user leaves them, by Next or Back.
void KeepFolderPage(HWND dialog, const PageDescription& page) {
    if (page.folder) *page.folder = ItemText(dialog, IDC_FOLDER_EDIT);
    if (page.noShortcuts) *page.noShortcuts = IsDlgButtonChecked(dialog, IDC_NO_START_MENU) == BST_CHECKED;
}

INT_PTR CALLBACK PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    PageDescription* page = reinterpret_cast<PageDescription*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            page = reinterpret_cast<PageDescription*>(lParam);
            PreparePage(dialog);
            SetWindowTextOf(dialog, LookUpString(page->title).CStr());
            if (page->promptText) {
                SetItemText(dialog, IDC_PROMPT, page->promptText->CStr());
            } else {
                SetItemRow(dialog, IDC_PROMPT, page->prompt);
            }
            SetItemRow(dialog, IDC_NEXT, page->next);
            SetItemRow(dialog, IDC_CANCEL, page->cancel);
            PrepareBackButton(dialog, page->back);
            HWND focus = GetDlgItem(dialog, IDC_NEXT);
            if (page->bodyText) {
                String body(*page->bodyText);
                body.NormalizeLineBreaks();
                SetItemText(dialog, IDC_TEXT_EDIT, body.CStr());
            }
            if (page->folder) {
                SetItemRow(dialog, IDC_BROWSE, StringRow::BrowseButton);
                SendDlgItemMessageW(dialog, IDC_FOLDER_EDIT, EM_LIMITTEXT, kFolderLimit, 0);
                SetItemText(dialog, IDC_FOLDER_EDIT, page->folder->CStr());
                focus = GetDlgItem(dialog, IDC_FOLDER_EDIT);
                SendMessageW(focus, EM_SETSEL, 0, -1);
            }
            if (page->fileSizes) {
                UpdateSpaceLines(dialog, *page);
                SetTimer(dialog, kSpaceTimer, kSpaceTimerMs, nullptr);
            }
            if (page->noShortcuts) {
                SetItemRow(dialog, IDC_NO_START_MENU, StringRow::NoStartMenuShortcuts);
                CheckDlgButton(dialog, IDC_NO_START_MENU, *page->noShortcuts ? BST_CHECKED : BST_UNCHECKED);
                ShowNoShortcutsState(dialog, *page->noShortcuts);
                if (*page->noShortcuts) focus = GetDlgItem(dialog, IDC_NO_START_MENU);
            } else if (HWND box = GetDlgItem(dialog, IDC_NO_START_MENU)) {
                ShowWindow(box, SW_HIDE);
            }
            SetFocus(focus);
            return FALSE;
        }
        case WM_TIMER:
            if (page && page->fileSizes && wParam == kSpaceTimer) UpdateSpaceLines(dialog, *page);
            return TRUE;
        case WM_DESTROY:
            if (page && page->query) {
                KillTimer(dialog, kSpaceTimer);
                page->query->Release();
                page->query = nullptr;
            }
            return FALSE;
        case WM_COMMAND: {
            if (!page) return FALSE;
            const WORD id = LOWORD(wParam);
            if (id == IDC_BACK) KeepFolderPage(dialog, *page);
            if (EndOnCancelOrBack(dialog, id)) return TRUE;
            switch (id) {
                case IDC_NEXT:
                case IDOK:
                    KeepFolderPage(dialog, *page);
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDC_NO_START_MENU:
                    ShowNoShortcutsState(dialog, IsDlgButtonChecked(dialog, IDC_NO_START_MENU) == BST_CHECKED);
                    return TRUE;
                case IDC_BROWSE:
                    if (page->folder) {
                        String chosen = ItemText(dialog, IDC_FOLDER_EDIT);
                        if (BrowseForFolder(dialog, chosen, LookUpString(page->browseTitle).CStr(),
                                            page->browseOptions)) {
                            SetItemText(dialog, IDC_FOLDER_EDIT, WithProductFolder(chosen, page->appended).CStr());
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

PageExit ShowPage(PageDescription& page) {
    return ExitOf(RunDialog(Handles().instance, page.dialog, Handles().backgroundWindow, PageProc,
                                  reinterpret_cast<LPARAM>(&page)));
}

PageDescription Page(const char* dialog, StringRow title, StringRow next, StringRow cancel, StringRow prompt,
                     bool back) {
    PageDescription page = {dialog,  title, next,    cancel,  prompt,  nullptr, nullptr, nullptr,
                            0,       StringRow::FolderPrompt, back,    String(), nullptr, nullptr,
                            nullptr, nullptr};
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

void SelectLanguage(HWND dialog) {
    LRESULT selected = SendDlgItemMessageW(dialog, IDC_LANGUAGE_LIST, LB_GETCURSEL, 0, 0);
    int32 count = Settings().strings.LanguageCount();
    if (selected == LB_ERR || count <= 0) return;
    int32 language = static_cast<int32>(selected);
    if (language >= count) language = count - 1;
    if (language == Settings().currentLanguage) return;
    Settings().currentLanguage = language;
    TranslateLanguagePage(dialog);
}

INT_PTR CALLBACK LanguageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            PreparePage(dialog);
            const Array<String>& names = Settings().strings.languageNames;
            for (const String& name : names) {
                SendItemText(dialog, IDC_LANGUAGE_LIST, LB_ADDSTRING, 0, name.CStr());
            }
            // Opened again through Back: the language chosen before.
            if (!lParam) Settings().currentLanguage = InitialLanguage(names, UserLanguageNativeName());
            SendDlgItemMessageW(dialog, IDC_LANGUAGE_LIST, LB_SETCURSEL, Settings().currentLanguage, 0);
            TranslateLanguagePage(dialog);
            SetFocus(GetDlgItem(dialog, IDC_LANGUAGE_LIST));
            return FALSE;
        }
        case WM_COMMAND:
            if (EndOnCancelOrBack(dialog, LOWORD(wParam))) return TRUE;
            switch (LOWORD(wParam)) {
                case IDC_LANGUAGE_LIST:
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

struct PasswordPage {
    const String* stored;
    String* typed;
    bool back;
};

void Wipe(String& text) {
    if (text.Data()) SecureZeroMemory(text.Data(), static_cast<SIZE_T>(text.Length()));
}

// The typed text, read into a buffer that is wiped afterwards.
void ReadTypedPassword(HWND dialog, String& typed) {
    typed = SecretItemText(dialog, IDC_PASSWORD_EDIT, kPasswordLimit);
}

// OK is enabled exactly while the typed text matches the stored password
// (compared as hashes: the settings never hold the password itself).
void UpdatePasswordButton(HWND dialog, const PasswordPage& page) {
    String typed;
    ReadTypedPassword(dialog, typed);
    EnableWindow(GetDlgItem(dialog, IDC_NEXT), PasswordMatches(typed, *page.stored));
    Wipe(typed);
}

INT_PTR CALLBACK PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const PasswordPage* page = reinterpret_cast<const PasswordPage*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            page = reinterpret_cast<const PasswordPage*>(lParam);
            PreparePage(dialog);
            SetWindowTextOf(dialog, LookUpString(StringRow::PasswordTitle).CStr());
            SetItemRow(dialog, IDC_PROMPT, StringRow::PasswordPrompt);
            SetItemRow(dialog, IDC_CANCEL, StringRow::CancelButton);
            PrepareBackButton(dialog, page->back);
            SendDlgItemMessageW(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordLimit, 0);
            SetItemText(dialog, IDC_PASSWORD_EDIT, page->typed->CStr());
            UpdatePasswordButton(dialog, *page);
            SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
            return FALSE;
        case WM_COMMAND:
            if (!page) return FALSE;
            if (LOWORD(wParam) == IDC_BACK) ReadTypedPassword(dialog, *page->typed);
            if (EndOnCancelOrBack(dialog, LOWORD(wParam))) return TRUE;
            switch (LOWORD(wParam)) {
                case IDC_PASSWORD_EDIT:
                    if (HIWORD(wParam) == EN_CHANGE) UpdatePasswordButton(dialog, *page);
                    return TRUE;
                case IDC_NEXT:
                case IDOK:
                    if (IsWindowEnabled(GetDlgItem(dialog, IDC_NEXT))) {
                        ReadTypedPassword(dialog, *page->typed);
                        EndDialog(dialog, IDOK);
                    }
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

PageExit ShowLanguagePage(bool again) {
    return ExitOf(RunDialog(Handles().instance, "LanguageDlg", Handles().backgroundWindow, LanguageProc,
                                  again ? 1 : 0));
}

PageExit ShowGreetingPage(const String& text, bool back) {
    PageDescription page = Page("GreetingDlg", StringRow::GreetingTitle, StringRow::NextButton,
                                StringRow::CancelButton, StringRow::Greeting, back);
    page.promptText = &text;
    return ShowPage(page);
}

PageExit ShowPasswordPage(const String& storedPassword, String& typed, bool back) {
    PasswordPage page = {&storedPassword, &typed, back};
    return ExitOf(RunDialog(Handles().instance, "EnterPassword", Handles().backgroundWindow, PasswordProc,
                                  reinterpret_cast<LPARAM>(&page)));
}

PageExit ShowLicensePage(const RunContext& run, const String& text, bool back) {
    PageDescription page = Page(run.settings.Has(SettingsFlag::WideLicensePage) ? "LicenseDlg2" : "LicenseDlg",
                                StringRow::LicenseTitle, StringRow::LicenseAcceptButton,
                                StringRow::LicenseDeclineButton, StringRow::LicensePrompt, back);
    page.bodyText = &text;
    return ShowPage(page);
}

PageExit ShowReadmePage(const RunContext& run, const String& text, bool back) {
    PageDescription page = Page(run.settings.Has(SettingsFlag::WideReadmePage) ? "ReadmeDlg2" : "ReadmeDlg",
                                StringRow::ReadmeTitle, StringRow::NextButton, StringRow::CancelButton,
                                StringRow::ReadmePrompt, back);
    page.bodyText = &text;
    return ShowPage(page);
}

PageExit ShowDirectoryPage(const RunContext& run, String& directory, const String& productFolder,
                           const ValueArray<int32>& fileSizes, bool back) {
    // Next says "Install" when no page follows.
    StringRow next = run.Has(SettingsFlag::AskStartMenuFolder) ? StringRow::NextButton : StringRow::InstallButton;
    PageDescription page = Page("ChooseDirDlg", StringRow::FolderPageTitle, next, StringRow::CancelButton,
                                StringRow::FolderPrompt, back);
    page.folder = &directory;
    page.browseTitle = StringRow::FolderPrompt;
    page.browseOptions = run.Has(SettingsFlag::NoNetworkDirectory)
                             ? BrowseOption::NoRoot | BrowseOption::NoSharedFolders
                             : BrowseOption::ComputerRoot;
    if (run.settings.Offers(WizardSwitch::BrowseAppendsFolder)) page.appended = productFolder;
    page.run = &run;
    page.fileSizes = &fileSizes;
    return ShowPage(page);
}

PageExit ShowStartMenuPage(const RunContext& run, String& folder, bool& noShortcuts, bool back) {
    PageDescription page = Page("StartMenuDlg", StringRow::StartMenuTitle, StringRow::InstallButton,
                                StringRow::CancelButton, StringRow::StartMenuPrompt, back);
    page.folder = &folder;
    page.browseTitle = StringRow::StartMenuPrompt;
    uint32 root = run.settings.shortcutMode == ShortcutMode::AllUsers ? BrowseOption::AllUsersProgramsRoot
                                                                      : BrowseOption::UserProgramsRoot;
    page.browseOptions = root | BrowseOption::RelativeToRoot;
    if (run.settings.Offers(WizardSwitch::AllowNoStartMenu)) page.noShortcuts = &noShortcuts;
    return ShowPage(page);
}
