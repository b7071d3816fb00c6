// Uninstall registration: what the installation leaves for the uninstaller.
// The uninstaller file (the installer without its payload) in the uninstall
// folder, the product's key below the system's uninstall key with every
// value the uninstaller reads back (its command lines, the product's names
// and folders, flags, batches, shared files, fonts and the background
// window's look), and the background bitmap saved for the uninstaller's
// window. With GrantDirectoryRights the installation folder is open to the
// Users group; the uninstall folder is then given rights of its own, so that
// what the elevated uninstaller trusts stays writable by administrators only.
#pragma once

#include "core/String.h"
#include "format/InstallerSettings.h"

struct RunContext;

// Saves the settings' background bitmap as "Installer Background.BMP" in the
// uninstall folder (with BackgroundBitmap and a bitmap that can be drawn),
// records it for removal and protects it as ProtectUninstallFile does. A
// failure is not reported.
void SaveBackgroundForUninstaller(RunContext& run);
// Where SaveBackgroundForUninstaller puts the bitmap in an uninstall folder.
String UninstallerBackgroundPath(const String& uninstallFolder);

// With the run's CreateUninstaller: writes the uninstaller file (once per
// run). The install sequence calls it before the first change, so that its
// uninstaller can undo a run that stops part-way. False when it is not
// there (a failure, a line of errorText).
bool WriteUninstallerFile(RunContext& run);
// Before the first change, with the run's CreateUninstaller: the uninstall
// key that shows the installation as not finished. It names the journal in
// the value kJournalValue; a new key also gets what the uninstaller needs
// (the names, InstallLocation, the uninstall strings, UninstallSubdir,
// ProductFlags, InstallFolderMade), while a previous installation's key
// keeps its values until the commit. False when the key cannot be written.
bool RegisterIncompleteInstallation(RunContext& run);
// At the commit, with the run's CreateUninstaller: the uninstaller file
// (unless written already) and the uninstall key with all its values, and
// the installation folder in the value the settings name for it. False
// (with lines of errorText) when the key could not be written.
bool RegisterUninstaller(RunContext& run);
// The product's uninstall key below HKEY_LOCAL_MACHINE in full
// ("HKEY_LOCAL_MACHINE\Software\...\Uninstall\<name>").
String UninstallKeyFullPath(const InstallerSettings& settings);

// The uninstall folder joined with the settings' uninstaller file name.
String UninstallerPath(const RunContext& run);
// The settings' uninstall key name, or the product name when that is empty.
String UninstallKeyName(const InstallerSettings& settings);
// "/u:\"<uninstall key name>\"".
String UninstallerArguments(const InstallerSettings& settings);

// With GrantDirectoryRights and CreateUninstaller, and an uninstall folder
// of its own (not the installation folder itself): gives that folder a
// protected DACL (administrators and SYSTEM full control, Users read), so it
// does not inherit the Users' modify rights. Logs the result into logText.
void ProtectUninstallFolder(RunContext& run);

// With GrantDirectoryRights and CreateUninstaller, when the uninstall folder
// is the installation folder itself: gives the saved background bitmap,
// which the uninstaller reads, the same protected rights once it is
// written. Does nothing otherwise: in a folder of its own the file inherits
// them. (The uninstaller, Uninstall.DAT and Install.LOG are created with
// their rights: UninstallFileSecurity.)
void ProtectUninstallFile(RunContext& run, const String& path);
