// Shell folders: the path of every system folder the installer can address
// (the folder variables and the batch SET lines are built from these). Each
// lookup asks the shell first, then the registry's folder values (opened
// read-only, never created), then uses a fixed fallback, so that it always
// returns some path.
#pragma once

#include "core/String.h"

String DesktopDir();
String DesktopAllDir();
String DocumentDir();
String DocumentAllDir();
String FavoritesDir();
String FavoritesAllDir();
String FontDir();
String StartMenuDir();
String StartMenuAllDir();
String SMProgramsDir();
String SMProgramsAllDir();
String StartupDir();
String StartupAllDir();
String AppDataDir();
// The user's own programs folder, %LOCALAPPDATA%\Programs; empty when the
// system does not tell.
String UserProgramsDir();
String AppDataAllDir();
String ProgramsDir();
String CommonDir();
String DeviceDir();
String MediaDir();
String WebRootDir();
String InetpubDir();

String WindowsDir();
String SystemDir();
// The temporary folder without a trailing backslash.
String TempDir();
// The upper-case letter of the boot drive ('C' when unknown).
char BootDrive();
String InstallerFilepath();
String InstallerDir();
String InstallerFilename();

// Registry key paths below HKEY_LOCAL_MACHINE.
extern const char SharedDllsKeyPath[];
extern const char UninstallKeyPath[];

// "<system folder>\<name>": the one place a system program is started from.
String SystemProgramPath(const char* name);

// Switches the shell step of the lookups off (or on again), so that the
// registry and fallback steps can be used on their own.
void UseShellFolderLookups(bool enabled);

// Shell notification entry points (shell32.dll, loaded on first use).
// NotifyAssociationsChanged is false when the shell is not available.
bool NotifyAssociationsChanged();
void NotifyFolderChanged(const String& path);
void RefreshDesktop(bool allUsers);
