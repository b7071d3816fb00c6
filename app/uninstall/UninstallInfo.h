// What the installation of one product left for its uninstaller, read back:
// the values of the product's uninstall key (below HKLM's uninstall key,
// named as /u:"name" gives it) and the lists of its Uninstall.DAT, whose
// texts become the run's string table. Nothing is changed while reading; a
// key or file that cannot be used ends the run with its message before
// anything is removed.
#pragma once

#include "app/common/DeploymentScope.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"

struct RunContext;

// How an uninstall run ends; the process's exit code is the number.
enum class UninstallOutcome : int {
    Removed = 0,             // everything recorded is gone
    Cancelled = 1,           // the user said No to the confirmation
    NotInstalled = 2,        // no uninstall key of that name
    AccessDenied = 3,        // the key may not be changed: administrator rights are missing
    InformationDamaged = 4,  // the key lacks InstallLocation, holds a refused value, or Uninstall.DAT is missing
                             // or damaged
    Incomplete = 5,          // something could not be removed; the key and Uninstall.DAT keep it for a later run
    InProgress = 6,          // another installation or removal of the product is running; nothing was changed
};

struct UninstallInfo {
    String name;     // as /u gave it
    String keyPath;  // below the scope's root (ScopeRoot)
    // Where the key was found: below HKCU (looked at first: the user's own
    // installation wins over the machine's of the same name), else HKLM.
    DeploymentScope scope = DeploymentScope::Machine;
    String displayName;
    // Both in full, canonical form; the uninstall folder is the installation
    // folder or a folder below it.
    String installFolder;
    String uninstallFolder;
    // The program UninstallString names (as written there); only that
    // program removes itself after the run.
    String uninstaller;
    uint64 flags = 0;
    String displayVersion;
    String productFonts;
    byte shortcutMode = 0;
    String notifyUrl;
    String sharedPath;
    String firstBatch;
    String secondBatch;
    String sharedFiles;
    bool sharedDllsKeyMade = false;  // the installation made the SharedDLLs key
    bool installFolderMade = false;  // the installation made the installation folder
    bool utf8Files = false;          // Uninstall.DAT is UTF-8, else the ANSI code page (UninstallFileText.h)
    String startMenuFolder;
    String productRegistry;
    // An installation that was ended part-way: its key names a journal, or
    // one lies in the uninstall folder (`journal`). The run rolls it back
    // first; without Uninstall.DAT the journal's texts are the run's.
    bool interrupted = false;
    String journal;

    // From Uninstall.DAT.
    Array<String> fileLines;
    Array<String> firewallLines;
    // Set by the run: the recorded folders above the installation folder
    // (the installation made them), deepest first. They can only go after
    // the installation folder, which the self-removal removes.
    Array<String> foldersAboveInstall;
    Array<FileAssociation> associations;

    bool Has(uint64 flag) const { return (flags & flag) != 0; }
    String UninstallDataPath() const;
    // Where the end of a run moves Uninstall.DAT while it deletes the key.
    String UninstallDataAsidePath() const;
};

// The background window's settings as the installation left them in the
// key and in the uninstall folder ("Installer Background.BMP", with
// BackgroundBitmap): title, colours, font, taskbar text and bitmap. A bitmap
// that cannot be read leaves the window without one.
void ReadBackgroundSettings(const UninstallInfo& info, InstallerSettings& settings);

// Reads the key of `name` and its Uninstall.DAT into info. The file's texts
// replace the settings' string table and its auto-close entries join the
// settings' list (Settings()), and the run's uninstall folder is set. On
// anything but Removed, message holds what the user is told and nothing was
// changed.
UninstallOutcome ReadUninstallInfo(RunContext& run, const String& name, UninstallInfo& info, String& message);
