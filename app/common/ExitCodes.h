// The exit code an installation ends with. By default every ending gives 1,
// as installers and scripts built for this program expect. With the
// settings flag StandardExitCodes the code tells how it ended, as
// software-management tools (winget, Intune, Configuration Manager) read
// it: 0 installed, 3010 installed and a restart is needed, 1602 cancelled
// by the user, 1603 failed or refused, 1618 another installation or removal
// of the product is running. A damaged installer ends with 1 in
// both styles (through its numbered message); the uninstaller has codes of
// its own.
#pragma once

#include "core/Platform.h"

enum class InstallEnd {
    Finished,   // the sequence ran to its end
    Cancelled,  // the user said no or cancelled
    Refused,    // a check refused the installation (an error was reported)
    InProgress, // another installation or removal of the product is running
};

const int kExitInstalled = 0;
const int kExitRestartNeeded = 3010;
const int kExitCancelled = 1602;
const int kExitFailed = 1603;
const int kExitInProgress = 1618;

// flags: the run's settings flags. failed: a finished run with errors.
int InstallExitCode(uint64 flags, InstallEnd end, bool failed);

// A front end that ended without installing: refused when it reported an
// error (shown or not), otherwise cancelled.
int FrontEndExitCode(uint64 flags);
