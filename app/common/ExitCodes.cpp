// The exit code of an installation (see ExitCodes.h).
#include "app/common/ExitCodes.h"

#include "app/common/MessageBoxes.h"
#include "format/InstallerSettings.h"

int InstallExitCode(uint64 flags, InstallEnd end, bool failed) {
    if (!(flags & SettingsFlag::StandardExitCodes)) return 1;
    switch (end) {
    case InstallEnd::Finished:
        if (failed) return kExitFailed;
        return (flags & SettingsFlag::RestartNeeded) ? kExitRestartNeeded : kExitInstalled;
    case InstallEnd::Cancelled:
        return kExitCancelled;
    case InstallEnd::Refused:
        return kExitFailed;
    case InstallEnd::InProgress:
        return kExitInProgress;
    }
    return kExitFailed;
}

int FrontEndExitCode(uint64 flags) {
    return InstallExitCode(flags, ErrorsReported() > 0 ? InstallEnd::Refused : InstallEnd::Cancelled, false);
}
