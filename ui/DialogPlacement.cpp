// Dialog placement (see DialogPlacement.h).
#include "ui/DialogPlacement.h"

// Both functions here work out a top-left corner from the dialog's current size and move it there,
// leaving size, z-order and activation alone. CentreOnScreen uses the primary screen and clamps at
// 0, so a dialog larger than the screen still shows its top left corner. PlaceDialog looks its
// code up in a table of places.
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

void PlaceDialog(HWND dialog, int32 code, bool wholeScreen) {
    if (code < 0 || code > 8) return;
    RECT area;
    if (wholeScreen || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area.left = 0;
        area.top = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
        area.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    RECT box;
    GetWindowRect(dialog, &box);
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    int left = area.left, centreX = area.left + (area.right - area.left - width) / 2, right = area.right - width;
    int top = area.top, centreY = area.top + (area.bottom - area.top - height) / 2, bottom = area.bottom - height;
    static const struct {
        char x, y;  // 'l'eft/'c'entre/'r'ight, 't'op/'c'entre/'b'ottom
    } kPlaces[9] = {{'c', 'c'}, {'l', 't'}, {'c', 't'}, {'r', 't'}, {'l', 'b'},
                    {'c', 'b'}, {'r', 'b'}, {'l', 'c'}, {'r', 'c'}};
    int x = kPlaces[code].x == 'l' ? left : kPlaces[code].x == 'r' ? right : centreX;
    int y = kPlaces[code].y == 't' ? top : kPlaces[code].y == 'b' ? bottom : centreY;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
