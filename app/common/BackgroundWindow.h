// The background window: a borderless window over the work area (or the
// whole screen) behind the wizard, painted from the installer settings with
// a vertical gradient or a plain colour, the background bitmap (stretched,
// fitted, enlarged by whole factors or tiled), the title with its shadow and
// the subtitle. It owns the wizard pages and the message boxes shown while
// no progress dialog exists, and its caption is the program's entry on the
// taskbar.
#pragma once

#include "core/String.h"
#include "format/InstallerSettings.h"
#include "system/Windows.h"

// The title the window shows: the settings' title text, or string 0 of the
// current language when that is blank; "<product>", "<description>" and
// "<os>" are replaced in either, as in every text of the string table.
String DisplayTitle(const InstallerSettings& settings);
// The second line as shown, its tokens replaced the same way.
String DisplaySubtitle(const InstallerSettings& settings);

// Registers the window class "ZUD Window Class" (once per process), creates
// the window and shows it (maximised with FullScreenBackground, or when the
// work area is unknown), and stores it in Handles().backgroundWindow. The
// window reads `settings` whenever it paints, so they must outlive it; a
// bitmap in them is taken when first drawn. Failure is fatal.
HWND CreateBackgroundWindow(HINSTANCE instance, HWND parent, const InstallerSettings& settings);

// Repaints the whole window (after the language changed the title).
void RedrawBackgroundWindow();
