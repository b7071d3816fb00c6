// What the wizard learns and decides before the installation runs, read by
// the install sequence and the steps: the previous installation found for
// the product, the reinstall and upgrade decisions, the space needed, the
// uninstall folder and the choices ticked in the summary dialog.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

struct WizardState {
    String previousLocation;     // directory of a previous installation
    String existingVersion;      // its DisplayVersion
    String previousSharedFiles;  // its SharedFiles
    String previousStartMenu;    // its ProductStartMenu
    bool previousFound = false;
    bool reinstall = false;
    bool upgrade = false;
    int64 requiredSpace = -1;    // bytes needed on the destination drive; -1 until computed
    String uninstallFolder;      // installation directory joined with the uninstall sub-folder

    // The summary dialog's four choices; all false when no summary was shown.
    bool openItemChosen = false;
    bool runProgramChosen = false;
    bool viewLogChosen = false;
    bool openPageChosen = false;
};

// The one instance of the run.
extern WizardState wizardState;
