// Where dialogs go on the screen: centred on it, or at one of the nine
// places of a placement code inside the work area.
#pragma once

#include "core/Platform.h"
#include "system/Windows.h"

// Centres the dialog on the screen, kept inside it.
void CentreOnScreen(HWND dialog);

// Moves the dialog to one of the nine places of the placement code: 0 the
// centre, 1-3 top left, centre and right, 4-6 bottom left, centre and right,
// 7 and 8 the middle of the left and right edges. The places lie inside the
// work area, or the whole screen when `wholeScreen` (a full-screen window
// behind the dialog) or when the work area is unknown. Other codes leave
// the dialog where it is.
void PlaceDialog(HWND dialog, int32 code, bool wholeScreen);
