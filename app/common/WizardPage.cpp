// Page preparation shared by the wizard's dialogs (see WizardPage.h).
#include "app/common/WizardPage.h"

#include "app/common/ProgramHandles.h"
#include "format/InstallerSettings.h"
#include "resources/ResourceIds.h"

namespace {

HBITMAP g_sidePicture = nullptr;

// Paints the side picture stretched over the control's client area.
LRESULT CALLBACK SidePictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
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
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void PreparePage(HWND dialog) {
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (messageBoxIcon) SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(messageBoxIcon));
    CentreOnScreen(dialog);
    PrepareSidePicture(dialog);
}
