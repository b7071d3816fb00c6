// What every page of the wizard (and the summary dialog) does when it
// opens: no Close item in its system menu, the installer's small icon,
// centred on the screen, and the side picture drawn in its frame.
#pragma once

#include "system/Windows.h"

void PreparePage(HWND dialog);
