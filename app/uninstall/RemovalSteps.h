// The steps of the uninstall run, in the order the run takes them. Each undoes
// what one install step left, from the uninstall key's values and
// Uninstall.DAT's records, after RemovalRules has accepted them. A failure
// that leaves something of the product behind becomes a line of the run's
// errorText: the uninstall key and Uninstall.DAT (rewritten with what is
// left) then stay for a later run. A refused record becomes such a line too,
// but is not kept: it is never acted on, so a later run can finish.
#pragma once

#include "app/journal/Removal.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "system/Windows.h"

struct RunContext;
struct UninstallInfo;

struct UninstallSession {
    UninstallSession(RunContext& run, UninstallInfo& info, bool automatic);

    RunContext& run;
    UninstallInfo& info;
    const bool automatic;
    // The installation's folders, the folders never removed and the run's
    // errorText.
    RemovalScope scope;
    // The associations and firewall lines of Uninstall.DAT that no step has
    // dealt with yet: what a rewritten Uninstall.DAT keeps for a later run.
    Array<FileAssociation> associationsLeft;
    Array<String> firewallLinesLeft;
    // RemoveWholeInstallFolder took the folder: all that is left of it are
    // Uninstall.DAT, the running program and the folders that hold them.
    bool wholeFolderRemoved = false;
};

void RunFirstUninstallBatch(UninstallSession& session);
void RemoveAssociations(UninstallSession& session);
void RemoveProductFonts(UninstallSession& session);
void RemoveInstallLog(UninstallSession& session);
void ReleaseSharedFiles(UninstallSession& session);
// The records of Uninstall.DAT: links, files, classes-root keys and
// folders; then Uninstall.DAT is rewritten with the files that stay.
void RemoveRecordedItems(UninstallSession& session);
void RemoveProductStartMenuFolder(UninstallSession& session);
void RemoveProductRegistryKey(UninstallSession& session);
// Withdraws the exceptions the installation opened; those that could not be
// withdrawn stay listed in Uninstall.DAT, which this step rewrites.
void RemoveFirewallExceptions(UninstallSession& session);
// With RemoveWholeInstallFolder: the installation folder and everything in
// it; then the shared folder when it is empty.
void RemoveInstallFolder(UninstallSession& session);
// Only when nothing failed so far: the PATH line, the second batch, then
// Uninstall.DAT and the uninstall key: the file is moved aside, the key
// deleted, and the file deleted once the key is gone (moved back when the
// key stays). Then, in every case, the desktop refresh.
void FinishRemoval(UninstallSession& session);

// Deletes the product's uninstall key (below the uninstall key of root, HKLM
// or HKCU) by its name; false, with the reason in the last error, when it
// stays.
// Replaceable, so that a run whose key cannot be deleted can be checked;
// null puts the registry's deletion back. Returns the one replaced.
typedef bool (*UninstallKeyDeletion)(HKEY root, const String& name);
UninstallKeyDeletion SetUninstallKeyDeletion(UninstallKeyDeletion deletion);
