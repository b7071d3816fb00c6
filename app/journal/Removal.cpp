// The removal of what records name (see Removal.h).
#include "app/journal/Removal.h"

#include "app/common/MessageBoxes.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RecordedPaths.h"
#include "app/journal/RemovalRules.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/PathName.h"
#include "system/PendingRenameList.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kThumbnailCache[] = "thumbs.db";
const char kDesktopIni[] = "Desktop.ini";
const char kDesktopIcon[] = "Desktop Icon.ico";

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

bool IsShortcutFile(const String& path) {
    String name = FileNameOf(path);
    return ExtensionEquals(path, "lnk") || name.CompareNoCase(kDesktopIni) == 0 ||
           name.CompareNoCase(kDesktopIcon) == 0;
}

// The folders of the records (accepted, canonical), deepest first; those
// inside the installation folder through `inside`.
void RemoveRecordedFolders(RemovalScope& scope, LinkSafeDeletion& inside, Array<String>& folders,
                           UninstallDataFile& left) {
    const String& install = scope.installFolder;
    folders.Sort([](const String& a, const String& b) { return b.Length() - a.Length(); });
    for (const String& folder : folders) {
        if (scope.showProgress) SetItemProgressText(folder, false);
        if (IsInsideFolder(install, folder)) {
            scope.foldersAbove.Append(folder);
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
            if (IsGuardedFolder(level, scope.guardedFolders)) break;
            RemoveLeftovers(level);
            if (inside.Remove(level) != DeletionOutcome::Done) break;
            if (!RemoveLastComponent(level) || !IsInsideFolder(level, install)) break;
        }
    }
    if (!IsGuardedFolder(install, scope.guardedFolders)) {
        RemoveLeftovers(install);
        RemoveLeftovers(scope.uninstallFolder);
    }
    // A folder that stays is listed again with the files that stay: once
    // they can be deleted, a later run removes the folder too.
    for (const String& folder : folders) {
        if (DirectoryExists(folder)) left.RecordForUninstall(folder, RemoveDirectoryRecord);
    }
}

}  // namespace

RemovalScope::RemovalScope(const String& install, const String& uninstall, String& errorText)
    : installFolder(install), uninstallFolder(uninstall), guardedFolders(GuardedFolders()), errors(errorText) {}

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

void AppendRefusal(RemovalScope& scope, const char* what, const String& text) {
    scope.errors.AppendFormat("Not removed: the %s \"%s\" is not one this uninstaller may remove.\r\n\r\n", what,
                              text.CStr());
}

void LogRemoved(RemovalScope& scope, const String& what) {
    if (scope.removedLog) scope.removedLog->AppendFormat("Removed: %s\r\n", what.CStr());
}

bool MayRemoveFolder(const RemovalScope& scope, const String& canonical) {
    if (IsGuardedFolder(canonical, scope.guardedFolders)) return false;
    if (IsReparsePoint(canonical)) return false;
    const String& install = scope.installFolder;
    return !IsInsideFolder(canonical, install) || !PassesThroughReparsePoint(canonical, install);
}

bool IsAcceptableAssociation(const FileAssociation& association) {
    const String& extension = association.extension;
    return extension.StartsWithChar('.') && extension.Length() > 1 && IsPlainKeyName(extension) &&
           IsPlainKeyName(association.documentType) && IsPlainKeyName(association.verb);
}

void RemoveLeftovers(const String& folder) {
    String cache = JoinPath(folder, kThumbnailCache);
    if (FileExists(cache)) RemoveFile(cache, DeleteNow);
    RemoveStaleTempFiles(folder);
}

void RemoveRecordLines(RemovalScope& scope, const Array<String>& lines, const Array<FileAssociation>& associations,
                       UninstallDataFile& left) {
    const String& install = scope.installFolder;
    // The records, checked before anything is removed.
    Array<String> files;    // canonical
    Array<String> folders;  // canonical
    Array<String> classKeys;
    // The keys of the acceptable associations: the only classes-root keys a
    // "!" record may name.
    Array<String> listedKeys;
    for (const FileAssociation& association : associations) {
        if (!IsAcceptableAssociation(association)) continue;
        listedKeys.Append(association.extension);
        listedKeys.Append(association.documentType);
    }
    for (const String& line : lines) {
        if (line.IsBlank()) continue;
        if (line.StartsWithChar('~')) {
            String folder(line.PointerAt(1), line.Length() - 1);
            String canonical = IsAcceptableRecordPath(folder) ? CanonicalPath(folder) : String();
            if (!canonical.IsEmpty() && MayRemoveFolder(scope, canonical)) {
                folders.Append(canonical);
            } else {
                AppendRefusal(scope, "folder", folder);
            }
            continue;
        }
        if (line.StartsWithChar('!')) {
            String key(line.PointerAt(1), line.Length() - 1);
            if (IsAcceptableClassKey(key, listedKeys)) {
                classKeys.Append(key);
            } else {
                AppendRefusal(scope, "key", key);
            }
            continue;
        }
        String file = IsAcceptableRecordPath(line) ? CanonicalPath(line) : String();
        if (file.IsEmpty() || IsDirectoryPath(file) ||
            (IsInsideFolder(file, install) && PassesThroughReparsePoint(file, install))) {
            AppendRefusal(scope, "file", line);
            continue;
        }
        files.Append(file);
    }

    // Links first, with the folders that only held links (a link that stays
    // is reported by the file loop below).
    Array<String> linkRecords;
    for (const String& file : files) linkRecords.Append(file);
    for (const String& folder : folders) linkRecords.Append("~" + folder);
    // The log names each record that was there and is gone after the
    // deletions, whichever of them took it.
    Array<String> present;
    if (scope.removedLog) {
        for (const String& file : files) {
            if (GetAttributes(file) != INVALID_FILE_ATTRIBUTES) present.Append(file);
        }
        for (const String& folder : folders) {
            if (DirectoryExists(folder)) present.Append(folder);
        }
    }
    String linkErrors;
    RemoveRecordedShortcuts(linkRecords, linkErrors);

    // The checks above were made on paths; inside the installation folder
    // each deletion checks again what it reaches, as it deletes.
    LinkSafeDeletion inside(install);
    PathSet removed;
    const int32 count = files.Count();
    for (int32 i = 0; i < count; ++i) {
        const String& file = files[i];
        if (scope.showProgress) {
            SetItemProgressText(file, false);
            SetProgress(11 + static_cast<int>(82LL * i / (count > 0 ? count : 1)));
        }
        if (GetAttributes(file) == INVALID_FILE_ATTRIBUTES) continue;
        DeletionOutcome outcome = RemoveRecordedPath(scope, inside, file);
        if (outcome == DeletionOutcome::Done) {
            removed.Add(file);
        } else if (outcome == DeletionOutcome::Failed) {
            scope.errors.AppendFormat("%s %s\r\n", LookUpString(StringRow::CannotDeleteFile).CStr(), file.CStr());
            left.RecordForUninstall(file, RemoveFileRecord);
        }
    }
    const ScopeClasses classes(scope.deployment);
    for (const String& key : classKeys) {
        RegistryKey parent;
        if (parent.DeleteKey(classes.Root(), classes.Parent(), key.CStr(), 0) == RegistryKey::Deleted)
            LogRemoved(scope, "Classes\\" + key);
    }
    ForgetPendingOperations(removed);
    if (scope.showProgress) SetProgress(93);
    RemoveRecordedFolders(scope, inside, folders, left);
    for (const String& path : present) {
        if (GetAttributes(path) == INVALID_FILE_ATTRIBUTES) LogRemoved(scope, path);
    }
}

DeletionOutcome RemoveRecordedPath(RemovalScope& scope, LinkSafeDeletion& inside, const String& path) {
    const String canonical = IsAcceptableRecordPath(path) ? CanonicalPath(path) : String();
    DeletionOutcome outcome = DeletionOutcome::Refused;
    if (canonical.IsEmpty()) {
    } else if (IsInsideFolder(canonical, scope.installFolder)) {
        outcome = inside.Remove(canonical);
    } else if (IsDirectoryPath(canonical)) {
        if (MayRemoveFolder(scope, canonical)) outcome = RemoveFolder(canonical) ? DeletionOutcome::Done : DeletionOutcome::Failed;
    } else {
        outcome = RemoveFile(canonical, DeleteNow) ? DeletionOutcome::Done : DeletionOutcome::Failed;
    }
    if (outcome == DeletionOutcome::Refused) AppendRefusal(scope, "file", path);
    return outcome;
}

void RemoveRecordedShortcuts(const Array<String>& recordLines, String& errorText) {
    Array<String> folders;
    for (const String& line : recordLines) {
        if (line.StartsWithChar('~')) {
            folders.Append(String(line.PointerAt(1), line.Length() - 1));
            continue;
        }
        if (line.Length() <= 3 || line.StartsWithChar('!') || !IsShortcutFile(line)) continue;
        if (GetAttributes(line) == INVALID_FILE_ATTRIBUTES) continue;
        if (!RemoveFile(line, DeleteNow)) {
            errorText.AppendFormat("Cannot remove the shortcut %s: %s\r\n\r\n", line.CStr(),
                                   LastSystemErrorText().CStr());
        }
    }
    folders.Sort([](const String& a, const String& b) { return b.Length() - a.Length(); });
    for (const String& folder : folders) {
        if (folder.Length() > 3) RemoveFolder(folder);
    }
}

bool RemoveFonts(RemovalScope& scope, const String& productFonts, bool askFirst) {
    Array<FontEntry> fonts;
    ParseFontList(productFonts, fonts);
    const String fontFolder = FontDir();
    bool removed = false;
    for (const FontEntry& font : fonts) {
        if (!IsAcceptableFontEntry(font)) {
            AppendRefusal(scope, "font", font.valueName + " (" + font.fileName + ")");
            continue;
        }
        if (askFirst && !AskYesNo(FormatString(StringRow::RemoveFontQuestion, font.valueName).CStr(),
                                  LookUpString(StringRow::RemoveFontCaption).CStr())) {
            continue;
        }
        UnregisterFontValue(font.valueName.CStr());
        RemoveFont(font.fileName.CStr());
        // A font file the system still holds stays, as the font operations'
        // failures do: the font is no longer registered.
        String file = JoinPath(fontFolder, font.fileName);
        if (FileExists(file)) RemoveFile(file, DeleteNow);
        removed = true;
    }
    if (removed) BroadcastFontChange();
    return removed;
}

void RemoveProductKey(RemovalScope& scope, const String& productRegistry) {
    String value = productRegistry;
    value.RemoveTrailingRun('\\');
    if (value.IsBlank()) return;
    if (!IsAcceptableProductRegistry(value)) {
        AppendRefusal(scope, "registry key", "Software\\" + value);
        return;
    }
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        if (root == HKEY_LOCAL_MACHINE && scope.deployment == DeploymentScope::User) continue;
        String path = "Software\\" + value;
        RegistryKey key;
        if (key.DeleteKeyPath(root, path.CStr(), 0) == RegistryKey::Deleted)
            LogRemoved(scope, String(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + path);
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
