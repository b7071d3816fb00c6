// One installation run: the settings and the command line it was started
// with, the run mode, what the user chose and the run decided, what the
// steps hand on to each other, the log texts and the uninstall records.
// Start-up makes it once, after the payload is read, and passes it by
// reference to the front end, the install sequence and every step.
#pragma once

#include "app/common/CommandLine.h"
#include "app/common/DeploymentScope.h"
#include "app/common/InstallLog.h"
#include "app/common/InstallRunState.h"
#include "app/common/UninstallDataFile.h"
#include "core/Platform.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

// What the front end learns and the user chooses, and what the run decides
// on the way. The settings stay as they were read: where a run changes one
// of their values (the Start-menu folder, the default directory, a flag),
// its value for this run lives here.
struct RunChoices {
    // A previous installation of the product, from its uninstall key.
    String previousLocation;     // its directory
    String existingVersion;      // its DisplayVersion
    String previousSharedFiles;  // its SharedFiles
    String previousStartMenu;    // its ProductStartMenu
    String previousFonts;        // its ProductFonts
    bool previousFound = false;
    // Its key records UTF-8 texts in Install.LOG and Uninstall.DAT
    // (UninstallFileText.h); without it they hold the ANSI code page.
    bool previousFilesUtf8 = false;
    // The product's uninstall key holds an InstallLocation its uninstaller
    // refuses: it counts as no installation and is replaced.
    bool previousKeyRefused = false;
    bool reinstall = false;
    bool upgrade = false;

    // The installation directory: /d:'s value at first, then the one the
    // front end settles on (the default, a registry value, the previous
    // installation's, or the page's).
    String installationFolder;
    // The installation directory joined with the uninstall sub-folder.
    String uninstallFolder;
    // The settings' default directory; for "<master>" the master product's
    // location.
    String defaultDirectory;
    // The settings' Start-menu folder; the previous installation's, or the
    // one typed on its page. Empty once the user refused the shortcuts.
    String startMenuFolder;
    // The user ticked the Start-menu page's box (or the previous
    // installation recorded no Start-menu folder): no Start-menu folder
    // and no link in it, whatever the records ask for.
    bool noStartMenuShortcuts = false;
    // The settings' flags with the run's changes: CreateUninstaller cleared
    // for removable media, RestartNeeded set when a file waits for the next
    // restart, OfferLogView cleared when no log will be written. The
    // uninstall key stores these.
    uint64 flags = 0;
    // The settings' auto-close entries; once the applications are closed,
    // only those kept for the uninstaller.
    Array<AutoCloseEntry> uninstallerAutoClose;
    // What the installation takes on the destination drive (its files in
    // whole clusters and the uninstaller, InstallSpace.h); -1 until
    // computed.
    int64 requiredSpace = -1;

    // The summary dialog's four choices; all false when no summary was shown.
    bool openItemChosen = false;
    bool runProgramChosen = false;
    bool viewLogChosen = false;
    bool openPageChosen = false;
};

class Journal;

struct RunContext {
    // The choices start from the settings and the options: flags, default
    // directory, Start-menu folder, and /d: as the installation folder.
    RunContext(const InstallerSettings& settings, const CommandLineOptions& options);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    const InstallerSettings& settings;
    // As given on the command line.
    const CommandLineOptions& options;
    // No pages and no questions: /a or the settings' AutomaticMode.
    const bool automatic;
    // The machine or the user: from the settings; an uninstall run takes
    // it from where it found the product's key.
    DeploymentScope scope;

    RunChoices choices;
    InstallRunState state;
    InstallLog log;
    UninstallDataFile uninstallData;
    // The installation's journal (app/journal/Journal.h), set by the install
    // sequence; null before it starts and in the uninstall run.
    Journal* journal = nullptr;

    // A flag of the run (RunChoices::flags).
    bool Has(uint64 flag) const { return (choices.flags & flag) != 0; }
    // Error boxes are shown outside automatic mode, and in it when the
    // settings ask for them.
    bool ShowsErrorBoxes() const { return !automatic || settings.Has(SettingsFlag::ShowErrorsInAutomaticMode); }
    // The uninstall folder joined with "Install.LOG" / "Uninstall.DAT";
    // empty while the uninstall folder is not known.
    String InstallLogPath() const;
    String UninstallDataPath() const;
};
