// The summary dialog (see SummaryDialog.h): the offers the settings make are
// stacked from the top of the check-box column, the others hidden; OK
// stores their states.
#include "app/SummaryDialog.h"

#include "app/InstallerSettings.h"
#include "app/Startup.h"
#include "app/WizardState.h"
#include "resources/ResourceIds.h"
#include "system/Windows.h"

namespace {

// One offer: its check box, its text, whether it starts ticked.
struct Offer {
    int id;
    // Row number for LookUpString, not the text itself.
    int32 text;
    bool ticked;
    // False when the settings leave the offer's target empty or its flag unset; the box is then
    // hidden and stored as not chosen.
    bool offered;
};

// The column of check boxes, in dialog units.
const int kBoxLeft = 102;
const int kBoxRight = 275;
const int kFirstBoxTop = 42;
const int kBoxHeight = 9;
// From one top to the next: 14 less the height of 9 leaves 5 units between boxes, and the third
// shown box starts at 42 + 2 * 14 = 70.
const int kBoxStep = 14;

// Loaded on first use and kept for later dialogs; while it is null, painting stays with the
// control's former procedure.
HBITMAP g_sidePicture = nullptr;

// Paints the side picture stretched over the control's client area.
LRESULT CALLBACK SidePictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // PrepareSidePicture keeps the control's former procedure in its user data. It is still null
    // for a message that arrives between the two calls there, hence the fallback below.
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_USERDATA));
    if (message == WM_PAINT && g_sidePicture) {
        PAINTSTRUCT paint;
        HDC target = BeginPaint(control, &paint);
        RECT client;
        GetClientRect(control, &client);
        BITMAP info;
        GetObjectA(g_sidePicture, sizeof(info), &info);
        HDC source = CreateCompatibleDC(target);
        HGDIOBJ old = SelectObject(source, g_sidePicture);
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        // A bitmap can be selected into only one DC at a time, so the picture is released before
        // its DC goes.
        SelectObject(source, old);
        DeleteDC(source);
        EndPaint(control, &paint);
        return 0;
    }
    return previous ? CallWindowProcA(previous, control, message, wParam, lParam)
                    : DefWindowProcA(control, message, wParam, lParam);
}

void PrepareSidePicture(HWND dialog) {
    HWND control = GetDlgItem(dialog, IDC_SIDE_PICTURE);
    if (!control) return;
    if (!g_sidePicture) g_sidePicture = LoadBitmapA(instanceHandle, MAKEINTRESOURCEA(IDB_SIDE_PICTURE));
    byte frame = Settings().sidePictureFrame;
    if (frame == 1 || frame == 2) {
        if (frame == 1) {
            SetWindowLongPtrA(control, GWL_EXSTYLE, GetWindowLongPtrA(control, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        } else {
            SetWindowLongPtrA(control, GWL_STYLE, GetWindowLongPtrA(control, GWL_STYLE) | WS_BORDER);
        }
        // Windows caches a window's frame, so the new style takes effect only through
        // SWP_FRAMECHANGED; the other flags make it ignore the zero position and size.
        SetWindowPos(control, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    LONG_PTR previous = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SidePictureProc));
    SetWindowLongPtrA(control, GWLP_USERDATA, previous);
}

// Centres the dialog on the screen, kept inside it.
void CentreOnScreen(HWND dialog) {
    RECT box;
    GetWindowRect(dialog, &box);
    int width = box.right - box.left, height = box.bottom - box.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // A dialog larger than the screen gives a negative start: (800 - 900) / 2 is -50, and 0 keeps
    // its top left corner in view.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The order is both the order on screen and the index by which StoreChoices reads the results, so
// the two must change together.
void OffersOf(Offer (&offers)[4]) {
    const InstallerSettings& settings = Settings();
    offers[0] = {IDC_RUN_PROGRAM, 84, true, !settings.summaryRunProgram.IsEmpty()};
    offers[1] = {IDC_OPEN_ITEM, 83, true, !settings.summaryOpenItem.IsEmpty()};
    offers[2] = {IDC_OPEN_PAGE, 87, false, !settings.summaryOpenPage.IsEmpty()};
    offers[3] = {IDC_VIEW_LOG, 85, false, settings.Has(SettingsFlag::OfferLogView)};
}

void InitSummary(HWND dialog) {
    // Greys the close command of the system menu; Esc still arrives as IDCANCEL.
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (messageBoxIcon) SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(messageBoxIcon));
    CentreOnScreen(dialog);
    SetWindowTextA(dialog, LookUpString(43).CStr());
    SetDlgItemTextA(dialog, IDC_PROMPT, LookUpString(42).CStr());
    PrepareSidePicture(dialog);

    Offer offers[4];
    OffersOf(offers);
    int row = 0;
    for (const Offer& offer : offers) {
        HWND box = GetDlgItem(dialog, offer.id);
        if (!box) continue;
        if (!offer.offered) {
            CheckDlgButton(dialog, offer.id, BST_UNCHECKED);
            ShowWindow(box, SW_HIDE);
            continue;
        }
        // The place is in dialog units, which MapDialogRect turns into pixels according to the
        // dialog's font.
        RECT place = {kBoxLeft, kFirstBoxTop + row * kBoxStep, kBoxRight, kFirstBoxTop + row * kBoxStep + kBoxHeight};
        MapDialogRect(dialog, &place);
        MoveWindow(box, place.left, place.top, place.right - place.left, place.bottom - place.top, FALSE);
        SetWindowTextA(box, LookUpString(offer.text).CStr());
        CheckDlgButton(dialog, offer.id, offer.ticked ? BST_CHECKED : BST_UNCHECKED);
        ShowWindow(box, SW_SHOW);
        // Only a shown box uses up a row: with just the first and the last offer made, their tops
        // are 42 and 56, without a gap.
        ++row;
    }
}

void StoreChoices(HWND dialog) {
    Offer offers[4];
    OffersOf(offers);
    bool chosen[4];
    // The list is built again from the settings, so a hidden box counts as not chosen whatever its
    // state.
    for (int i = 0; i < 4; ++i) chosen[i] = offers[i].offered && IsDlgButtonChecked(dialog, offers[i].id) == BST_CHECKED;
    wizardState.runProgramChosen = chosen[0];
    wizardState.openItemChosen = chosen[1];
    wizardState.openPageChosen = chosen[2];
    wizardState.viewLogChosen = chosen[3];
}

INT_PTR CALLBACK SummaryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitSummary(dialog);
            // TRUE lets the dialog manager give the focus to the first control that can take it.
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_NEXT || LOWORD(wParam) == IDOK) {
                StoreChoices(dialog);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

// Clears the four choices first, so that they stay false when the dialog is cancelled or cannot be
// created. The call returns once the dialog has ended; its result is dropped because wizardState
// carries the answer.
void ShowSummary() {
    wizardState.runProgramChosen = false;
    wizardState.openItemChosen = false;
    wizardState.openPageChosen = false;
    wizardState.viewLogChosen = false;
    DialogBoxParamA(instanceHandle, "SummaryDlg", backgroundWindow, SummaryProc, 0);
}
