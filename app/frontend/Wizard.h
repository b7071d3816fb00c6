// The front end between the settings and the installation: it closes the
// applications the settings list, offers the language, checks that the
// installation may run on this machine (64-bit Windows, excluded systems,
// administrator rights, master product), finds a previous installation of
// the product, runs the pages (forward, and back where the settings offer
// Back), settles the installation directory under its rules, the space the
// files need (InstallSpace.h) and the Start-menu folder, and once the last
// page is left makes the installation folder and grants the rights on it.
// Its results go to the run's choices (RunContext.h).
#pragma once

#include "core/Array.h"
#include "core/Platform.h"
#include "core/String.h"

struct RunContext;

// Runs the whole front end for the run. `storedFlags`
// is the settings' flag word as the payload holds it (the 64-bit check
// reads NoWow64Redirection there, before the settings reader cleared it);
// `fileSizes` is the payload's size table. False when the installation ends
// here (a refusal, a Cancel, a No): the caller removes the folders the run
// made and ends through ExitInstaller(1).
bool RunFrontEnd(RunContext& run, uint64 storedFlags, const ValueArray<int32>& fileSizes);

// Asks the top-level windows that match an auto-close entry (flag
// CloseBeforeInstall) to close, then keeps only the entries meant for the
// uninstaller in the run's list.
void CloseListedApplications(RunContext& run);

// The bytes the files take on a drive: each size rounded up to a whole
// number of clusters (a cluster size below 1 rounds nothing).
int64 RequiredSpace(const ValueArray<int32>& fileSizes, int32 clusterSize);

// Whether a directory is never an installation directory, however it was
// chosen (page, /d:, registry, previous installation): a drive or share root
// (message RootFolderRefused), the Program Files, Windows or System folder
// itself (SpecialFolderRefused with that folder). Compared in the full, long
// form, so no other spelling of those folders gets past. `message` (may be
// null) receives the refusal text.
bool IsProtectedDirectory(const String& directory, String* message);

// Whether the Start-menu page may take the folder: a folder below the
// Programs folder, named relative to it (not blank, no drive, no leading
// backslash, no step upwards). The uninstaller later removes the folder
// and its empty parents, so it must never name a folder outside Programs.
bool IsStartMenuFolderAcceptable(const String& folder);
