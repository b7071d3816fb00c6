// Asking running applications to close: the installer does it for the
// auto-close entries marked to close before installing, the uninstaller for
// those kept for it.
#pragma once

#include "core/Array.h"
#include "format/InstallerSettings.h"

// Every top-level window that the first entry with `kind` in its flags
// names (by class or by title, exactly) is brought to the front, so that a
// question it asks before closing is seen, and sent a close request; the
// request is posted, not waited for.
void CloseListedWindows(const Array<AutoCloseEntry>& entries, byte kind);
