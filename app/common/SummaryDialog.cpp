// The summary dialog (see SummaryDialog.h): the offers the settings make are
// stacked from the top of the check-box column, the others hidden; OK
// stores their states.
#include "app/common/SummaryDialog.h"

#include "app/common/ProgramHandles.h"
#include "app/common/WizardPage.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "resources/ResourceIds.h"
#include "system/Windows.h"
#include "ui/WindowText.h"

namespace {

// One offer: its check box, its text, whether it starts ticked.
struct Offer {
    int id;
    StringRow text;
    bool ticked;
    bool offered;
};

// The column of check boxes, in dialog units.
const int kBoxLeft = 102;
// MapDialogRect works on edges, so the column is kept as left and right; InitSummary takes the
// width from the difference after conversion.
const int kBoxRight = 275;
const int kFirstBoxTop = 42;
const int kBoxHeight = 9;
// The step leaves 5 units between boxes of height 9: row 0 spans 42 to 51, row 1 spans 56 to 65.
const int kBoxStep = 14;

// Builds the table afresh from the settings on each call, so the dialog's opening, the storing of
// its ticks and SummaryHasOffers follow the same conditions. The order is the order on screen, and
// StoreChoices relies on it by index: a change here needs the same change there.
void OffersOf(const RunContext& run, Offer (&offers)[4]) {
    const InstallerSettings& settings = run.settings;
    offers[0] = {IDC_RUN_PROGRAM, StringRow::SummaryRunProduct, true, !settings.summaryRunProgram.IsEmpty()};
    offers[1] = {IDC_OPEN_ITEM, StringRow::SummaryOpenDocumentation, true, !settings.summaryOpenItem.IsEmpty()};
    offers[2] = {IDC_OPEN_PAGE, StringRow::SummaryVisitWebSite, false, !settings.summaryOpenPage.IsEmpty()};
    offers[3] = {IDC_VIEW_LOG, StringRow::SummaryViewLog, false, run.Has(SettingsFlag::OfferLogView)};
}

void InitSummary(HWND dialog, const RunContext& run) {
    PreparePage(dialog);
    SetWindowTextOf(dialog, LookUpString(StringRow::InstallDoneCaption).CStr());
    SetItemText(dialog, IDC_PROMPT, LookUpString(StringRow::InstallDone).CStr());

    Offer offers[4];
    OffersOf(run, offers);
    // Counts the boxes shown, not the offers passed, so a hidden one leaves no gap: with only the
    // program and the web page offered, the page's box starts at 56, not 70.
    int row = 0;
    for (const Offer& offer : offers) {
        HWND box = GetDlgItem(dialog, offer.id);
        // An offer without a control in the dialog template takes no row.
        if (!box) continue;
        if (!offer.offered) {
            CheckDlgButton(dialog, offer.id, BST_UNCHECKED);
            ShowWindow(box, SW_HIDE);
            continue;
        }
        RECT place = {kBoxLeft, kFirstBoxTop + row * kBoxStep, kBoxRight, kFirstBoxTop + row * kBoxStep + kBoxHeight};
        // Dialog units depend on the dialog's font; MoveWindow wants pixels.
        MapDialogRect(dialog, &place);
        MoveWindow(box, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
        SetWindowTextOf(box, LookUpString(offer.text).CStr());
        CheckDlgButton(dialog, offer.id, offer.ticked ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(box, SW_SHOW);
        ++row;
    }
}

void StoreChoices(HWND dialog, RunContext& run) {
    Offer offers[4];
    OffersOf(run, offers);
    bool chosen[4];
    // The offer is tested before the tick, so a hidden box counts as not chosen whatever its
    // state.
    for (int i = 0; i < 4; ++i) chosen[i] = offers[i].offered && IsDlgButtonChecked(dialog, offers[i].id) == BST_CHECKED;
    // The indexes are the positions that OffersOf fills.
    run.choices.runProgramChosen = chosen[0];
    run.choices.openItemChosen = chosen[1];
    run.choices.openPageChosen = chosen[2];
    run.choices.viewLogChosen = chosen[3];
}

// The run comes with WM_INITDIALOG and is kept in the dialog's user data.
INT_PTR CALLBACK SummaryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitSummary(dialog, *reinterpret_cast<RunContext*>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_NEXT || LOWORD(wParam) == IDOK) {
                // The ticks are read before EndDialog, while the check boxes still exist.
                StoreChoices(dialog, *reinterpret_cast<RunContext*>(GetWindowLongPtrW(dialog, DWLP_USER)));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Esc arrives here too, although PreparePage greys the Close item. Nothing is stored,
            // so the choices stay as ShowSummary cleared them.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

bool SummaryHasOffers(const RunContext& run) {
    Offer offers[4];
    OffersOf(run, offers);
    for (const Offer& offer : offers) {
        if (offer.offered) return true;
    }
    return false;
}

void ShowSummary(RunContext& run) {
    // Cleared before the dialog opens, because only OK writes the choices: after a cancel, or if
    // the dialog cannot be created, these values stand.
    run.choices.runProgramChosen = false;
    run.choices.openItemChosen = false;
    run.choices.openPageChosen = false;
    run.choices.viewLogChosen = false;
    const ProgramHandles& handles = Handles();
    RunDialog(handles.instance, "SummaryDlg", handles.backgroundWindow, SummaryProc, reinterpret_cast<LPARAM>(&run));
}
