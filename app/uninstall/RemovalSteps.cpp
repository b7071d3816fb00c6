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
#include "app/uninstall/RemovalRules.h"
#include "app/uninstall/UninstallInfo.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/LinkSafeDeletion.h"
#include "system/PathName.h"
#include "system/PendingRenameList.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kThumbnailCache[] = "thumbs.db";

String& ErrorsOf(UninstallSession& session) { return session.run.log.errorText; }

void AppendRefusal(UninstallSession& session, const char* what, const String& text) {
    ErrorsOf(session).AppendFormat("Not removed: the %s \"%s\" is not one this uninstaller may remove.\r\n\r\n", what,
                                   text.CStr());
}

bool IsReparsePoint(const String& path) {
    uint32 attributes = GetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsDirectoryPath(const String& path) {
    uint32 attributes = GetAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether a folder between base (exclusive) and path (exclusive) is a
// junction or a symbolic link: what lies behind it is not the product's.
bool PassesThroughReparsePoint(const String& path, const String& base) {
    String folder = ParentDirectoryOf(path);
    while (IsInsideFolder(folder, base)) {
        if (IsReparsePoint(folder)) return true;
        if (!RemoveLastComponent(folder)) break;
    }
    return false;
}

// A folder the steps may remove (when it is empty, or as a whole): not
// guarded, not a link, not reached through a link below the installation
// folder.
bool MayRemoveFolder(const UninstallSession& session, const String& canonical) {
    if (IsGuardedFolder(canonical, session.guardedFolders)) return false;
    if (IsReparsePoint(canonical)) return false;
    const String& install = session.info.installFolder;
    return !IsInsideFolder(canonical, install) || !PassesThroughReparsePoint(canonical, install);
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
    if (key.Open(HKEY_LOCAL_MACHINE, session.info.keyPath.CStr(), RegistryKey::OpenOnly,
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

// The thumbnail cache the shell may have left, and the files a killed
// installation left beside its targets: neither is the user's.
void RemoveLeftovers(const String& folder) {
    String cache = JoinPath(folder, kThumbnailCache);
    if (FileExists(cache)) RemoveFile(cache, DeleteNow);
    RemoveStaleTempFiles(folder);
}

// Removes the deleted files from the operations pending for the next
// restart (a replacement that the installation scheduled would bring one
// back).
void ForgetPendingOperations(const PathSet& removed) {
    if (removed.Count() == 0) return;
    PendingRenameList list;
    if (!list.Load()) return;
    bool changed = false;
    for (int32 pair = list.Count() - 1; pair >= 0; --pair) {
        String source = list.Source(pair);
        source.RemovePrefix("\\??\\");
        String target = list.Destination(pair);
        target.RemovePrefix("!");
        target.RemovePrefix("\\??\\");
        if (removed.Contains(source) || (!target.IsEmpty() && removed.Contains(target))) {
            list.Remove(pair);
            changed = true;
        }
    }
    if (changed) list.Save();
}

bool IsPlainKeyName(const String& name) { return !name.IsBlank() && !name.ContainsAnyOf("\\/"); }

// An association names an extension key and a document-type key directly
// below the classes root and a verb below the type's "shell".
bool IsAcceptableAssociation(const FileAssociation& association) {
    const String& extension = association.extension;
    return extension.StartsWithChar('.') && extension.Length() > 1 && IsPlainKeyName(extension) &&
           IsPlainKeyName(association.documentType) && IsPlainKeyName(association.verb);
}

// The keys of the acceptable associations Uninstall.DAT lists: the only
// classes-root keys a "!" record may name.
Array<String> ListedClassKeys(const UninstallInfo& info) {
    Array<String> keys;
    for (const FileAssociation& association : info.associations) {
        if (!IsAcceptableAssociation(association)) continue;
        keys.Append(association.extension);
        keys.Append(association.documentType);
    }
    return keys;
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

// The folders of the records (accepted, canonical), deepest first; those
// inside the installation folder through `inside`.
void RemoveRecordedFolders(UninstallSession& session, LinkSafeDeletion& inside, Array<String>& folders) {
    const String& install = session.info.installFolder;
    folders.Sort([](const String& a, const String& b) { return b.Length() - a.Length(); });
    for (const String& folder : folders) {
        SetItemProgressText(folder, false);
        if (IsInsideFolder(install, folder)) {
            session.info.foldersAboveInstall.Append(folder);
            continue;
        }
        if (!IsSameOrInsideFolder(folder, install)) {
            // Outside the installation folder (a Start-menu or desktop
            // folder): that folder alone, never its parents.
            RemoveLeftovers(folder);
            RemoveFolder(folder);
            continue;
        }
        // Inside: the folder, then each parent left empty, up to but not
        // including the installation folder (which goes only when it is
        // listed itself).
        String level = folder;
        for (;;) {
            if (IsGuardedFolder(level, session.guardedFolders)) break;
            RemoveLeftovers(level);
            if (inside.Remove(level) != DeletionOutcome::Done) break;
            if (!RemoveLastComponent(level) || !IsInsideFolder(level, install)) break;
        }
    }
    if (!IsGuardedFolder(install, session.guardedFolders)) {
        RemoveLeftovers(install);
        RemoveLeftovers(session.info.uninstallFolder);
    }
    // A folder that stays is listed again with the files that stay: once
    // they can be deleted, a later run removes the folder too.
    for (const String& folder : folders) {
        if (DirectoryExists(folder)) session.run.uninstallData.RecordForUninstall(folder, RemoveDirectoryRecord);
    }
}

bool DeleteUninstallKey(const String& name) {
    RegistryKey key;
    return key.DeleteKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, name.CStr(), 0) != RegistryKey::DeleteFailed;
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
      guardedFolders(GuardedFolders()),
      associationsLeft(uninstallInfo.associations),
      firewallLinesLeft(uninstallInfo.firewallLines) {}

Array<String> GuardedFolders() {
    Array<String> folders;
    const String lookups[] = {
        WindowsDir(),  SystemDir(),      ProgramsDir(),      CommonDir(),        DesktopDir(),      DesktopAllDir(),
        DocumentDir(), DocumentAllDir(), FavoritesDir(),     FavoritesAllDir(),  FontDir(),         StartMenuDir(),
        StartMenuAllDir(), SMProgramsDir(), SMProgramsAllDir(), StartupDir(),    StartupAllDir(),   AppDataDir(),
        AppDataAllDir(), TempDir(),
    };
    for (const String& folder : lookups) {
        if (!folder.IsBlank()) folders.Append(CanonicalPath(folder));
    }
    // Folders the shell lookups do not name: the other Program Files
    // folder of 64-bit Windows, the profiles and the shared data.
    static const char* const kEnvironmentFolders[] = {
        "%ProgramFiles%",  "%ProgramFiles(x86)%", "%ProgramW6432%", "%CommonProgramFiles%",
        "%USERPROFILE%",   "%PUBLIC%",            "%ALLUSERSPROFILE%", "%ProgramData%",
    };
    for (const char* name : kEnvironmentFolders) {
        String folder(name);
        if (ExpandEnvironment(folder) && folder.FindChar('%') < 0 && !folder.IsBlank()) {
            folders.Append(CanonicalPath(folder));
        }
    }
    return folders;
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
            AppendRefusal(session, "association",
                          association.extension + "~!~" + association.documentType + "~!~" + association.verb);
        }
    }
    // The backup values carry the name the installation stored as the
    // display name.
    RemoveAssociations(accepted, info.displayName);
    // Failures are silent: nothing is left for a later run.
    session.associationsLeft.Clear();
    WaitMinimumMessageTime();
}

void RemoveProductFonts(UninstallSession& session) {
    const UninstallInfo& info = session.info;
    SetProgressMessage(StringRow::ProgressRemovingFonts);
    SetProgress(3);
    if (!info.productFonts.IsBlank()) {
        Array<FontEntry> fonts;
        ParseFontList(info.productFonts, fonts);
        bool removed = false;
        const String fontFolder = FontDir();
        for (const FontEntry& font : fonts) {
            if (!IsAcceptableFontEntry(font)) {
                AppendRefusal(session, "font", font.valueName + " (" + font.fileName + ")");
                continue;
            }
            if (!session.automatic && info.Has(SettingsFlag::AskBeforeRemovingFonts) &&
                !AskYesNo(FormatString(StringRow::RemoveFontQuestion, font.valueName).CStr(),
                          LookUpString(StringRow::RemoveFontCaption).CStr())) {
                continue;
            }
            UnregisterFontValue(font.valueName.CStr());
            RemoveFont(font.fileName.CStr());
            // A font file the system still holds stays, as the font
            // operations' failures do: the font is no longer registered.
            String file = JoinPath(fontFolder, font.fileName);
            if (FileExists(file)) RemoveFile(file, DeleteNow);
            removed = true;
        }
        DeleteKeyValue(session, "ProductFonts");
        if (removed) BroadcastFontChange();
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
            AppendRefusal(session, "shared file", entry.path);
        }
    }
    bool askFirst = !session.automatic && info.Has(SettingsFlag::AskBeforeRemovingSharedFiles);
    if (!ReleaseSharedFileCounts(accepted, askFirst, info.sharedDllsKeyMade, ErrorsOf(session))) return;
    DeleteKeyValue(session, "SharedFiles");
    DeleteKeyValue(session, "SharedDllsKeyMade");
}

void RemoveRecordedItems(UninstallSession& session) {
    RunContext& run = session.run;
    const UninstallInfo& info = session.info;
    const String& install = info.installFolder;
    SetProgress(10);
    run.uninstallData.ClearRecords();

    // The records, checked before anything is removed.
    Array<String> files;    // canonical
    Array<String> folders;  // canonical
    Array<String> classKeys;
    const Array<String> listedKeys = ListedClassKeys(info);
    for (const String& line : info.fileLines) {
        if (line.IsBlank()) continue;
        if (line.StartsWithChar('~')) {
            String folder(line.PointerAt(1), line.Length() - 1);
            String canonical = IsAcceptableRecordPath(folder) ? CanonicalPath(folder) : String();
            if (!canonical.IsEmpty() && MayRemoveFolder(session, canonical)) {
                folders.Append(canonical);
            } else {
                AppendRefusal(session, "folder", folder);
            }
            continue;
        }
        if (line.StartsWithChar('!')) {
            String key(line.PointerAt(1), line.Length() - 1);
            if (IsAcceptableClassKey(key, listedKeys)) {
                classKeys.Append(key);
            } else {
                AppendRefusal(session, "key", key);
            }
            continue;
        }
        String file = IsAcceptableRecordPath(line) ? CanonicalPath(line) : String();
        if (file.IsEmpty() || IsDirectoryPath(file) ||
            (IsInsideFolder(file, install) && PassesThroughReparsePoint(file, install))) {
            AppendRefusal(session, "file", line);
            continue;
        }
        files.Append(file);
    }

    // Links first, with the folders that only held links (a link that stays
    // is reported by the file loop below).
    Array<String> linkRecords;
    for (const String& file : files) linkRecords.Append(file);
    for (const String& folder : folders) linkRecords.Append("~" + folder);
    String linkErrors;
    RemoveRecordedShortcuts(linkRecords, linkErrors);

    // The checks above were made on paths; inside the installation folder
    // each deletion checks again what it reaches, as it deletes.
    LinkSafeDeletion inside(install);
    PathSet removed;
    const int32 count = files.Count();
    for (int32 i = 0; i < count; ++i) {
        const String& file = files[i];
        SetItemProgressText(file, false);
        SetProgress(11 + static_cast<int>(82LL * i / (count > 0 ? count : 1)));
        if (GetAttributes(file) == INVALID_FILE_ATTRIBUTES) continue;
        DeletionOutcome outcome = IsInsideFolder(file, install) ? inside.Remove(file)
                                  : RemoveFile(file, DeleteNow) ? DeletionOutcome::Done
                                                                : DeletionOutcome::Failed;
        if (outcome == DeletionOutcome::Done) {
            removed.Add(file);
        } else if (outcome == DeletionOutcome::Refused) {
            AppendRefusal(session, "file", file);
        } else {
            ErrorsOf(session).AppendFormat("%s %s\r\n", LookUpString(StringRow::CannotDeleteFile).CStr(),
                                           file.CStr());
            run.uninstallData.RecordForUninstall(file, RemoveFileRecord);
        }
    }
    for (const String& key : classKeys) {
        RegistryKey classes;
        classes.DeleteKey(HKEY_CLASSES_ROOT, "", key.CStr(), 0);
    }
    ForgetPendingOperations(removed);
    SetProgress(93);

    RemoveRecordedFolders(session, inside, folders);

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
    String value = session.info.productRegistry;
    value.RemoveTrailingRun('\\');
    if (value.IsBlank()) return;
    if (!IsAcceptableProductRegistry(value)) {
        AppendRefusal(session, "registry key", "Software\\" + value);
    } else {
        const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
        for (HKEY root : roots) {
            String path = "Software\\" + value;
            RegistryKey key;
            key.DeleteKeyPath(root, path.CStr(), 0);
            // The vendor's keys above it go while they are empty; never
            // Software itself.
            for (int deletions = 1; deletions < 20; ++deletions) {
                int32 cut = path.FindCharReverse('\\');
                if (cut <= 0) break;
                path.EraseFrom(cut);
                if (path.FindChar('\\') < 0) break;
                if (key.DeleteKeyPath(root, path.CStr(), RegistryKey::OnlyIfEmpty) != RegistryKey::Deleted) break;
            }
        }
    }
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
        if (!MayRemoveFolder(session, install) || !FileExists(data)) {
            AppendRefusal(session, "folder", install);
        } else {
            const String keep[] = {data, CanonicalPath(ProgramPath())};
            LinkSafeDeletion folder(install);
            session.wholeFolderRemoved = folder.RemoveContents(keep, 2);
            if (!session.wholeFolderRemoved) {
                ErrorsOf(session).AppendFormat("%s %s\r\n%s\r\n\r\n", LookUpString(StringRow::CannotDeleteFile).CStr(),
                                               install.CStr(), LastSystemErrorText().CStr());
            }
        }
    }
    SetProgress(98);
    if (!info.sharedPath.IsBlank()) {
        String shared = CanonicalPath(info.sharedPath);
        if (IsAcceptableRecordPath(shared) && MayRemoveFolder(session, shared)) RemoveFolder(shared);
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
        if (key.Open(HKEY_LOCAL_MACHINE, info.keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) !=
            RegistryKey::OpenFailed) {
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
        } else if (!g_deleteUninstallKey(info.name)) {
            errors.AppendFormat("Unable to remove the uninstall information from the registry: %s\r\n\r\n",
                                LastSystemErrorText().CStr());
            if (moved) MoveFileReplacing(aside, data);
        } else if (moved && !RemoveFile(aside, DeleteNow)) {
            // Held open by another program: it goes at the next restart.
            RemoveFile(aside, AtRestart);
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
