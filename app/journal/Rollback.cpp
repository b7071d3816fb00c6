// Undoing a run from its journal (see Rollback.h).
#include "app/journal/Rollback.h"

#include "app/common/InstallRunState.h"
#include "app/common/RecordedPaths.h"
#include "app/journal/Journal.h"
#include "app/journal/Removal.h"
#include "app/journal/RemovalRules.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kBackupSuffix[] = ".bak";

bool IsSameOrBelowKey(const String& key, const String& base) {
    return !base.IsEmpty() && key.Length() >= base.Length() && key.Compare(base, true, base.Length()) == 0 &&
           (key.Length() == base.Length() || key.CharAt(base.Length()) == '\\');
}

// The record that makes the run findable: the product's uninstall key this
// run made (or a key above it), or its value that names the journal.
bool IsKeyMarker(const JournalRecord& record, const String& productKey) {
    if (record.kind == KeyRecord) return IsSameOrBelowKey(productKey, record.fields[0]);
    return record.kind == ValueRecord && record.fields[0].CompareNoCase(productKey) == 0 &&
           record.fields[1].CompareNoCase(kJournalValue) == 0;
}

// A backup is a file of the backup form beside its file.
bool IsBackupOf(const String& backup, const String& path) {
    const String name = FileNameOf(backup);
    return IsAcceptableRecordPath(path) && IsAcceptableRecordPath(backup) &&
           SamePath(ParentDirectoryOf(backup), ParentDirectoryOf(path)) && name.Length() == 30 &&
           name.StartsWith(kTempBesidePrefix, String::ToEnd, true) &&
           String(name.CStr() + 26).CompareNoCase(kBackupSuffix) == 0;
}

bool Exists(const String& path) { return GetAttributes(path) != INVALID_FILE_ATTRIBUTES; }

// The earlier file back in its place. The backup of the program that runs
// goes instead: the program cannot be replaced while it runs, and only its
// own uninstall run rolls it back, which removes the product after.
bool RestoreBackup(const String& path, const String& backup, const String& program) {
    if (!Exists(backup)) return true;  // never made: the file at path is the earlier one
    if (!program.IsEmpty() && SamePath(CanonicalPath(path), program)) return RemoveFile(backup, DeleteNow);
    // The file this run wrote may have come read-only.
    if (Exists(path)) ClearAttributes(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return MoveFileReplacing(backup, path);
}

// The record's earlier value, as the journal keeps it.
bool RestoreValue(const JournalRecord& record) {
    RegistryValueImage image;
    image.exists = !record.fields[2].IsEmpty();
    image.type = static_cast<DWORD>(record.fields[2].ToInt());
    image.data = record.fields[3];
    return RestoreRegistryValueImage(record.fields[0], record.fields[1].CStr(), image);
}

void WithdrawException(Firewall& firewall, const JournalRecord& record) {
    const String& target = record.fields[0];
    if (!target.IsEmpty() && target.IsAllDigits()) {
        const int32 port = target.ToInt();
        const int32 protocols = record.fields[1].ToInt();
        if (protocols & 1) firewall.ClosePort(port, Firewall::Tcp);
        if (protocols & 2) firewall.ClosePort(port, Firewall::Udp);
    } else {
        firewall.RemoveProgram(target);
    }
}

// A key of the machine's classes root or of the user's own classes.
bool IsClassesKey(const String& keyPath) {
    return keyPath.StartsWith("HKEY_CLASSES_ROOT", String::ToEnd, true) ||
           keyPath.StartsWith("HKEY_CURRENT_USER\\Software\\Classes", String::ToEnd, true);
}

}  // namespace

int RollBack(const Array<JournalRecord>& records, const String& journalPath, const String& running, String& log,
             Firewall* firewall) {
    const JournalRecord* place = PlaceOf(records);
    const String install = place ? CanonicalPath(place->fields[0]) : String();
    const String productKey = place ? place->fields[2] : String();
    const String program = running.IsEmpty() ? String() : CanonicalPath(running);
    String refusals;
    RemovalScope scope(install, place ? CanonicalPath(place->fields[1]) : String(), refusals);
    int failures = 0;
    bool classes = false, fonts = false, connected = false;
    if (!firewall) firewall = &SystemFirewall();
    PathSet swept;
    {
        LinkSafeDeletion inside(install);
        for (int32 i = records.Count() - 1; i >= 0; --i) {
            const JournalRecord& record = records[i];
            const String& a = record.fields[0];
            const String& b = record.fields[1];
            bool undone = true;
            // The files a run ended from outside left beside its targets.
            if ((record.kind == FileRecord || record.kind == BackupRecord) && IsAcceptableRecordPath(a) &&
                swept.Add(ParentDirectoryOf(a))) {
                RemoveStaleTempFiles(ParentDirectoryOf(a));
            }
            switch (record.kind) {
            case FileRecord:
                if (Exists(a) && (program.IsEmpty() || !SamePath(CanonicalPath(a), program))) {
                    RemoveRecordedPath(scope, inside, a);
                    undone = !Exists(a);
                }
                break;
            case FolderRecord:
                // Only when it is empty; one that holds a file of the user
                // stays.
                if (Exists(a) && IsAcceptableRecordPath(a)) {
                    RemoveLeftovers(a);
                    if (!SamePath(CanonicalPath(a), install)) RemoveRecordedPath(scope, inside, a);
                }
                break;
            case BackupRecord:
                undone = IsBackupOf(b, a) ? RestoreBackup(a, b, program) : (AppendRefusal(scope, "file", a), true);
                break;
            case RestartMoveRecord:
                undone = CancelRestartOperation(a, b);
                if (Exists(a)) RemoveFile(a, DeleteNow);
                break;
            case RestartDeleteRecord:
                undone = CancelRestartOperation(a, String());
                break;
            case KeyRecord:
                if (!IsKeyMarker(record, productKey)) undone = DeleteRegistryKeyPath(a);
                classes = classes || IsClassesKey(a);
                break;
            case ValueRecord:
                if (!IsKeyMarker(record, productKey)) undone = RestoreValue(record);
                classes = classes || IsClassesKey(a);
                break;
            case FontRecord:
                RemoveFont(a.CStr());
                fonts = true;
                break;
            case FirewallRecord:
                if (!connected) connected = firewall->Connect() == 0;
                if (connected) WithdrawException(*firewall, record);
                break;
            default:
                break;
            }
            if (!undone) {
                ++failures;
                log.AppendFormat("Could not be undone: %s %s\r\n", a.CStr(), b.CStr());
            }
        }
    }
    if (connected) firewall->Disconnect();
    if (classes) NotifyAssociationsChanged();
    if (fonts) BroadcastFontChange();
    log.Append(refusals);
    // What could not be undone keeps the journal and the key's record for
    // a later run.
    if (failures > 0) return failures;
    if (!journalPath.IsEmpty() && Exists(journalPath)) RemoveFile(journalPath, DeleteNow);
    // The folders once more, now that neither the journal nor the deletions
    // above hold them, deepest first; then the key.
    for (int32 i = records.Count() - 1; i >= 0; --i) {
        const JournalRecord& record = records[i];
        if (record.kind != FolderRecord || !Exists(record.fields[0])) continue;
        const String folder = CanonicalPath(record.fields[0]);
        if (!IsAcceptableRecordPath(folder) || !MayRemoveFolder(scope, folder)) continue;
        // A batch's command interpreter that has just ended can hold the
        // installation folder as its current folder a moment longer: an
        // empty folder that will not go is asked again, briefly.
        for (int attempt = 0; !RemoveFolder(folder) && GetLastError() != ERROR_DIR_NOT_EMPTY && attempt < 10;
             ++attempt) {
            Sleep(50);
        }
    }
    for (int32 i = records.Count() - 1; i >= 0; --i) {
        const JournalRecord& record = records[i];
        if (!IsKeyMarker(record, productKey)) continue;
        if (record.kind == KeyRecord ? !DeleteRegistryKeyPath(record.fields[0]) : !RestoreValue(record)) ++failures;
    }
    return failures;
}

void FinishCommit(const Array<JournalRecord>& records, const String& journalPath) {
    for (const JournalRecord& record : records) {
        const String& backup = record.fields[1];
        if (record.kind != BackupRecord || !IsBackupOf(backup, record.fields[0]) || !Exists(backup)) continue;
        // One that another program holds (a program that still runs from
        // it) goes when Windows starts again.
        if (!RemoveFile(backup, DeleteNow)) RemoveFile(backup, AtRestart);
    }
    if (!journalPath.IsEmpty() && Exists(journalPath)) RemoveFile(journalPath, DeleteNow);
}

namespace {

struct KeyValues {
    String location;
    String subfolder;
    String named;
};

bool ReadKeyValues(const String& keyName, DeploymentScope scope, KeyValues& values) {
    if (keyName.IsBlank() || keyName.FindChar('\\') >= 0) return false;
    RegistryKey key;
    if (key.Open(ScopeRoot(scope), (String(UninstallKeyPath) + "\\" + keyName).CStr(), RegistryKey::OpenOnly,
                 RegistryKey::ReadAccess) == RegistryKey::OpenFailed) {
        return false;
    }
    values.location = key.ReadString("InstallLocation", "", 0);
    values.subfolder = key.ReadString("UninstallSubdir", "", 0);
    values.subfolder.Trim();
    values.named = key.ReadString(kJournalValue, "", 0);
    return IsAcceptableInstallLocation(values.location, values.subfolder);
}

// The journal's path; empty for a value that names no journal of its own.
String JournalPathOf(const String& keyName, const KeyValues& values) {
    const String fileName = JournalFileName(keyName);
    String folder = values.named.IsEmpty() ? values.subfolder + "\\" + fileName : values.named;
    if (!folder.RemoveSuffix(fileName.CStr(), String::ToEnd, true)) return String();
    folder.RemoveTrailingRun('\\');
    if (!IsAcceptableSubfolder(folder)) return String();
    return JoinPath(JoinPath(values.location, folder), fileName);
}

}  // namespace

bool FindInterruptedRun(const String& keyName, DeploymentScope scope, String& journalPath) {
    KeyValues values;
    journalPath.Clear();
    if (!ReadKeyValues(keyName, scope, values)) return false;
    journalPath = JournalPathOf(keyName, values);
    return !journalPath.IsEmpty() && (!values.named.IsEmpty() || Exists(journalPath));
}

Recovery RecoverInterruptedRun(const String& keyName, DeploymentScope scope, const String& running, String& log) {
    KeyValues values;
    if (!ReadKeyValues(keyName, scope, values)) return Recovery::None;
    const String keyPath = String(UninstallKeyPath) + "\\" + keyName;
    const String& location = values.location;
    const String& subfolder = values.subfolder;
    const String& named = values.named;
    const String journal = JournalPathOf(keyName, values);
    if (journal.IsEmpty()) {
        log.AppendFormat("The uninstall key names a journal that is not its own: %s\r\n\r\n", named.CStr());
        return Recovery::Stuck;
    }
    const bool hasJournal = Exists(journal);
    if (!hasJournal && named.IsEmpty()) return Recovery::None;
    Array<JournalRecord> records;
    if (hasJournal && !LoadJournal(journal, records)) {
        log.AppendFormat("The journal of an interrupted installation cannot be read: %s\r\n\r\n", journal.CStr());
        return Recovery::Stuck;
    }
    bool rolledBack = false;
    if (IsCommitted(records)) {
        FinishCommit(records, journal);
        log.AppendFormat("An interrupted installation was found committed and finished: %s\r\n", location.CStr());
    } else if (hasJournal) {
        if (RollBack(records, journal, running, log) > 0) {
            log.Append("The interrupted installation was not rolled back whole; its journal stays for a later "
                       "run.\r\n\r\n");
            return Recovery::Stuck;
        }
        rolledBack = true;
        log.AppendFormat("An interrupted installation was rolled back: %s\r\n", location.CStr());
    }
    // A value that names a journal that is gone: the run ended after its
    // journal went. A key without Uninstall.DAT is one that run made.
    RegistryKey key;
    if (key.Open(ScopeRoot(scope), keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) ==
        RegistryKey::OpenFailed) {
        return Recovery::Finished;
    }
    if (!key.ValueExists(kJournalValue)) return Recovery::Finished;
    const String uninstallFolder = JoinPath(location, subfolder);
    const bool made = !rolledBack && !IsCommitted(records) && !Exists(JoinPath(uninstallFolder, "Uninstall.DAT"));
    const bool folderMade = key.ReadInteger("InstallFolderMade", 0, 0) != 0;
    key.DeleteValue(kJournalValue);
    key.Close();
    if (made) {
        key.DeleteKeyPath(ScopeRoot(scope), keyPath.CStr(), 0);
        if (!subfolder.IsEmpty()) RemoveFolder(uninstallFolder);
        if (folderMade) RemoveFolder(location);
    }
    return Recovery::Finished;
}
