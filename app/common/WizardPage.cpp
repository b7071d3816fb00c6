// Page preparation shared by the wizard's dialogs (see WizardPage.h).
#include "app/common/WizardPage.h"

#include "app/common/ProgramHandles.h"
#include "format/InstallerSettings.h"
#include "resources/ResourceIds.h"
#include "ui/DialogPlacement.h"
#include "ui/SidePicture.h"

namespace {

// Loaded by the first page that has the picture control and shared by later ones.
HBITMAP g_sidePicture = nullptr;

void PrepareSidePicture(HWND dialog) {
    HWND control = GetDlgItem(dialog, IDC_SIDE_PICTURE);
    if (!control) return;
    // After a failed load the handle stays null, and the next page tries again.
    if (!g_sidePicture) g_sidePicture = LoadBitmapW(Handles().instance, MAKEINTRESOURCEW(IDB_SIDE_PICTURE));
    // A value other than Sunken or Border gives no frame.
    byte frame = Settings().sidePictureFrame;
    PictureFrame shown = frame == SidePictureFrame::Sunken   ? PictureFrame::Sunken
                         : frame == SidePictureFrame::Border ? PictureFrame::Border
                                                             : PictureFrame::None;
    AttachSidePicture(control, g_sidePicture, shown);
}

}  // namespace

void PreparePage(HWND dialog) {
    // With FALSE, GetSystemMenu returns this window's own copy of the menu, so other windows keep
    // their Close item.
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    HICON icon = Handles().messageBoxIcon;
    if (icon) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    CentreOnScreen(dialog);
    PrepareSidePicture(dialog);
}
