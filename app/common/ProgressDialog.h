// The progress dialog that the installation and the uninstallation report
// to: a percentage, a status line from the string table or formatted text,
// and the minimum time a status message stays readable. The installer runs
// on one thread, so every report also dispatches the window messages that
// wait, keeping the dialog and the background window painting.
#pragma once

#include "core/Platform.h"
#include "format/InstallerSettings.h"
#include "format/StringRows.h"

// Opens "ProgressDlg" (only when the settings ask for it), owned by the
// background window; its handle goes to progressDialog (ProgramHandles.h).
// From here on status messages stay for the settings' minimum message time,
// unless the run is automatic.
void OpenProgressDialog(const InstallerSettings& settings, bool automatic, bool uninstalling);
void CloseProgressDialog();
// From the commit on, the run is no longer undone: its Cancel button goes
// grey.
void DisableCancel();
// Sets the bar to percent (0-100).
void SetProgress(int percent);
// Shows a row of the string table in the status line and restarts the
// minimum-time clock.
void SetProgressMessage(StringRow row);
// Shows a formatted text in the status line (file names and the like).
void SetProgressText(const char* format, ...) LANTHORN_PRINTF(1, 2);
// The status line for one item of a long run of them (a file written or
// removed): drawn when the item will take a while (`lasting`) or when the
// line has stood for PumpInterval milliseconds, else skipped. Nobody reads
// hundreds of names a second, and drawing each cost more than a small file.
void SetItemProgressText(const String& text, bool lasting);
// Waits until the current message has been shown for the minimum message
// time that OpenProgressDialog took on, keeping the windows alive.
void WaitMinimumMessageTime();
