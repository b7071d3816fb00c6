// The steps of the uninstall run (see RemovalSteps.h).
#include "app/uninstall/RemovalSteps.h"

#include "app/common/UninstallFileText.h"
#include "app/common/Batch.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RunContext.h"
#include "app/install/Associations.h"
#include "app/install/Firewall.h"
#include "app/install/SearchPath.h"
#include "app/install/SharedFiles.h"
#include "app/install/Shortcuts.h"
#include "app/journal/Removal.h"
#include "app/journal/RemovalRules.h"
#include "app/uninstall/UninstallInfo.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/LinkSafeDeletion.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

String& ErrorsOf(UninstallSession& session) { return session.run.log.errorText; }

// What the run removed: one line each in its log text.
void LogRemoved(UninstallSession& session, const String& what) {
    session.run.log.logText.AppendFormat("Removed: %s\r\n", what.CStr());
}

// A value of the uninstall key that its step has consumed.
// Uninstall.DAT as this program writes it: UTF-8, which the key records.
void SaveUninstallData(UninstallSession& session) {
    RunContext& run = session.run;
    if (!run.uninstallData.Save(run) || session.info.utf8Files) return;
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, session.info.keyPath.CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed &&
        RecordUtf8FileTexts(key)) {
        session.info.utf8Files = true;
    }
}

void DeleteKeyValue(const UninstallSession& session, const char* name) {
    RegistryKey key;
    if (key.Open(ScopeRoot(session.info.scope), session.info.keyPath.CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        key.DeleteValue(name);
    }
}

// Runs a batch of the uninstall key in the installation folder. A folder
// that is gone is made for the batch and removed again afterwards (as far
// as the run made it and it is empty).
void RunUninstallBatch(UninstallSession& session, const String& text, bool hidden) {
    const String& folder = session.info.installFolder;
    String existing = folder;
    while (!existing.IsEmpty() && !DirectoryExists(existing)) {
        if (!RemoveLastComponent(existing)) existing.Clear();
    }
    bool made = !SamePath(existing, folder) && CreateDirectories(folder);
    RunBatch(session.run.log, session.automatic, folder, hidden, text, nullptr);
    if (!made) return;
    String level = folder;
    while (IsInsideFolder(level, existing) && RemoveFolder(level)) {
        if (!RemoveLastComponent(level)) break;
    }
}

// The sections of Uninstall.DAT keep what no step of this run has dealt
// with yet (the firewall step comes after the file step has written it
// first, and a firewall line whose exception could not be withdrawn stays).
void KeepUnhandledSections(UninstallSession& session) {
    UninstallDataFile& data = session.run.uninstallData;
    data.associationText.Clear();
    for (const FileAssociation& association : session.associationsLeft) {
        data.associationText.AppendFormat("%s~!~%s~!~%s\r\n", association.extension.CStr(),
                                          association.documentType.CStr(), association.verb.CStr());
    }
    data.firewallText.Clear();
    for (const String& line : session.firewallLinesLeft) {
        if (line.IsBlank()) continue;
        data.firewallText.Append(line);
        data.firewallText.Append("\r\n");
    }
}

bool DeleteUninstallKey(HKEY root, const String& name) {
    RegistryKey key;
    return key.DeleteKey(root, UninstallKeyPath, name.CStr(), 0) != RegistryKey::DeleteFailed;
}

UninstallKeyDeletion g_deleteUninstallKey = DeleteUninstallKey;

}  // namespace

UninstallKeyDeletion SetUninstallKeyDeletion(UninstallKeyDeletion deletion) {
    UninstallKeyDeletion previous = g_deleteUninstallKey;
    g_deleteUninstallKey = deletion ? deletion : DeleteUninstallKey;
    return previous;
}

UninstallSession::UninstallSession(RunContext& runContext, UninstallInfo& uninstallInfo, bool automaticRun)
    : run(runContext),
      info(uninstallInfo),
      automatic(automaticRun),
      scope(uninstallInfo.installFolder, uninstallInfo.uninstallFolder, runContext.log.errorText),
      associationsLeft(uninstallInfo.associations),
      firewallLinesLeft(uninstallInfo.firewallLines) {
    scope.deployment = uninstallInfo.scope;
    scope.removedLog = &runContext.log.logText;
}

void RunFirstUninstallBatch(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    if (!info.firstBatch.IsBlank()) {
        RunUninstallBatch(session, info.firstBatch, info.Has(SettingsFlag::HideUninstallBatch1));
        DeleteKeyValue(session, "UninstallBatch1");
    }
    SetProgressMessage(StringRow::ProgressRemovingAssociations);
    SetProgress(1);
}

void RemoveAssociations(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    if (info.associations.IsEmpty()) return;
    Array<FileAssociation> accepted;
    for (const FileAssociation& association : info.associations) {
        if (IsAcceptableAssociation(association)) {
            accepted.Append(association);
        } else {
            AppendRefusal(session.scope, "association",
                          association.extension + "~!~" + association.documentType + "~!~" + association.verb);
        }
    }
    // The backup values carry the name the installation stored as the
    // display name.
    RemoveAssociations(accepted, info.displayName, info.scope);
    // Failures are silent: nothing is left for a later run.
    session.associationsLeft.Clear();
    WaitMinimumMessageTime();
}

void RemoveProductFonts(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    SetProgressMessage(StringRow::ProgressRemovingFonts);
    SetProgress(3);
    if (!info.productFonts.IsBlank()) {
        RemoveFonts(session.scope, info.productFonts,
                    !session.automatic && info.Has(SettingsFlag::AskBeforeRemovingFonts));
        DeleteKeyValue(session, "ProductFonts");
        WaitMinimumMessageTime();
    }
    SetProgressMessage(StringRow::ProgressRemovingFiles);
    SetProgress(5);
}

void RemoveInstallLog(UninstallSession& session) {
    if (session.info.Has(SettingsFlag::KeepInstallLogOnUninstall)) return;
    String log = JoinPath(session.info.uninstallFolder, "Install.LOG");
    if (FileExists(log)) RemoveFile(log, DeleteNow);
}

void ReleaseSharedFiles(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    if (info.sharedFiles.IsEmpty()) return;
    // The text was read back from the registry: an entry that is not a
    // full path to a file of its own (a drive, a relative name, a wildcard)
    // is neither counted down nor deleted.
    Array<SharedFileEntry> entries, accepted;
    ParseSharedFileList(info.sharedFiles, entries);
    const bool installOpen = info.Has(SettingsFlag::GrantDirectoryRights);
    const bool sharedOpen = installOpen && info.Has(SettingsFlag::GrantSharedDirectoryRights);
    for (SharedFileEntry& entry : entries) {
        if (IsAcceptableRecordPath(entry.path)) {
            // What lies in a folder the installation opened to all users is
            // counted down and deleted, but never loaded to unregister it:
            // any user may have replaced it.
            const String canonical = CanonicalPath(entry.path);
            if ((installOpen && IsInsideFolder(canonical, info.installFolder)) ||
                (sharedOpen && !info.sharedPath.IsBlank() && IsInsideFolder(canonical, CanonicalPath(info.sharedPath)))) {
                entry.comServer = false;
                entry.typeLibrary = false;
            }
            accepted.Append(entry);
        } else {
            AppendRefusal(session.scope, "shared file", entry.path);
        }
    }
    bool askFirst = !session.automatic && info.Has(SettingsFlag::AskBeforeRemovingSharedFiles);
    if (!ReleaseSharedFileCounts(accepted, askFirst, info.sharedDllsKeyMade, ErrorsOf(session))) return;
    DeleteKeyValue(session, "SharedFiles");
    DeleteKeyValue(session, "SharedDllsKeyMade");
}

void RemoveRecordedItems(UninstallSession& session) {
    RunContext& run = session.run;
    SetProgress(10);
    run.uninstallData.ClearRecords();
    RemoveRecordLines(session.scope, session.info.fileLines, session.info.associations, run.uninstallData);
    session.info.foldersAboveInstall = session.scope.foldersAbove;
    // Uninstall.DAT now lists only the files that stay. The records stay
    // in the list too: the firewall step writes the file again.
    KeepUnhandledSections(session);
    SaveUninstallData(session);
}

void RemoveProductStartMenuFolder(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    // An empty value names the Programs folder itself: nothing to remove.
    if (!info.startMenuFolder.IsBlank()) {
        String refusal;
        RemoveStartMenuFolder(info.startMenuFolder, info.shortcutMode == ShortcutMode::AllUsers, refusal);
        if (!refusal.IsEmpty()) {
            ErrorsOf(session).Append(refusal);
            // Never acted on: a later run does not meet it again.
            DeleteKeyValue(session, "ProductStartMenu");
        }
    }
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressRemovingRegistry);
    SetProgress(96);
}

void RemoveProductRegistryKey(UninstallSession& session) {
    if (session.info.productRegistry.IsBlank()) return;
    RemoveProductKey(session.scope, session.info.productRegistry);
    DeleteKeyValue(session, "ProductRegistry");
}

void RemoveFirewallExceptions(UninstallSession& session) {
    if (session.firewallLinesLeft.IsEmpty()) return;
    Array<String> left;
    RemoveFirewallExceptions(session.firewallLinesLeft, SystemFirewall(), left);
    session.firewallLinesLeft = left;
    // Uninstall.DAT, written by the file step, stays when the run does not
    // finish: it must not name an exception that is gone (another program
    // may open the same port later).
    if (FileExists(session.info.UninstallDataPath())) {
        KeepUnhandledSections(session);
        SaveUninstallData(session);
    }
}

void RemoveInstallFolder(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    const String& install = info.installFolder;
    // Only a folder that this product's installation made goes as a whole,
    // and only after a run in which nothing failed. Otherwise the records
    // alone went: a folder that was there before is the user's.
    if (info.Has(SettingsFlag::RemoveWholeInstallFolder) && info.installFolderMade && ErrorsOf(session).IsEmpty() &&
        DirectoryExists(install)) {
        // Only a folder that holds this product's Uninstall.DAT (the one the
        // run read, in the uninstall folder at or below it) is taken as the
        // product's own. That file goes last, after the uninstall key; the
        // running program goes with the self-removal.
        const String data = info.UninstallDataPath();
        if (!MayRemoveFolder(session.scope, install) || !FileExists(data)) {
            AppendRefusal(session.scope, "folder", install);
        } else {
            const String keep[] = {data, CanonicalPath(ProgramPath())};
            LinkSafeDeletion folder(install);
            session.wholeFolderRemoved = folder.RemoveContents(keep, 2);
            if (session.wholeFolderRemoved) LogRemoved(session, install + "\\*");
            if (!session.wholeFolderRemoved) {
                ErrorsOf(session).AppendFormat("%s %s\r\n%s\r\n\r\n", LookUpString(StringRow::CannotDeleteFile).CStr(),
                                               install.CStr(), LastSystemErrorText().CStr());
            }
        }
    }
    SetProgress(98);
    if (!info.sharedPath.IsBlank()) {
        String shared = CanonicalPath(info.sharedPath);
        if (IsAcceptableRecordPath(shared) && MayRemoveFolder(session.scope, shared)) RemoveFolder(shared);
    }
}

void FinishRemoval(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    String& errors = ErrorsOf(session);
    // What the installation added to the search path (its record is in the
    // uninstall key; without one nothing happens). A text that cannot be
    // taken out keeps its record for the next run and names itself.
    {
        RegistryKey key;
        if (key.Open(ScopeRoot(info.scope), info.keyPath.CStr(), RegistryKey::OpenOnly,
                     RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
            errors.Append(RemoveFromSearchPath(key));
        }
    }
    if (errors.IsEmpty() && !info.secondBatch.IsBlank()) {
        // In the installation folder, like every batch of the installer:
        // never in a drive's root, where others may have left a file of
        // the batch's name.
        RunUninstallBatch(session, info.secondBatch, info.Has(SettingsFlag::HideUninstallBatch2));
        if (errors.IsEmpty()) DeleteKeyValue(session, "UninstallBatch2");
    }
    if (errors.IsEmpty()) {
        // Uninstall.DAT goes aside before the key goes, and is deleted once
        // the key is gone: a key that stays gets its file back, so that a
        // later run finds both.
        const String data = info.UninstallDataPath();
        const String aside = info.UninstallDataAsidePath();
        const bool moved = FileExists(data) && MoveFileReplacing(data, aside);
        if (FileExists(data) && !moved) {
            errors.AppendFormat("%s %s\r\n", LookUpString(StringRow::CannotDeleteFile).CStr(), data.CStr());
        } else if (!g_deleteUninstallKey(ScopeRoot(info.scope), info.name)) {
            errors.AppendFormat("Unable to remove the uninstall information from the registry: %s\r\n\r\n",
                                LastSystemErrorText().CStr());
            if (moved) MoveFileReplacing(aside, data);
        } else {
            LogRemoved(session, String(ScopeRootName(info.scope)) + "\\" + UninstallKeyPath + "\\" + info.name);
            // Held open by another program: it goes at the next restart.
            if (moved && !RemoveFile(aside, DeleteNow)) RemoveFile(aside, AtRestart);
        }
    }
    if (errors.IsEmpty() && session.wholeFolderRemoved) {
        // The folders that held Uninstall.DAT go now, and the installation
        // folder, unless the running program is in them (the self-removal
        // takes them then).
        const String program = CanonicalPath(ProgramPath());
        LinkSafeDeletion(info.installFolder).RemoveContents(&program, 1);
        RemoveFolder(info.installFolder);
    }
    RefreshDesktop(info.shortcutMode == ShortcutMode::AllUsers);
    SetProgress(100);
}
