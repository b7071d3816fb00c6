// The installation journal (see Journal.h).
#include "app/journal/Journal.h"

#include "app/common/RunContext.h"
#include "app/common/RunLock.h"
#include "format/UninstallDataText.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/SystemInfo.h"

// Records what a run is about to change, in memory and, when a path is given, line by line in a
// file, so that an unfinished run can be undone. Begin opens the file and makes the journal the
// observer of registry changes; the helpers at the end add a record before they touch a file or
// folder; Commit adds the closing record, flushes and stops. After a failure Add refuses further
// records, and helpers that need one return false instead of making the change. With no journal
// recording, they act without records.
const char kJournalValue[] = "InstallJournal";

namespace {

// The program's texts, and so the records' names, are UTF-8.
const char kJournalEncoding[] = "utf-8";


// The character after the prefix must be a backslash: "Software\Abc" begins with "Software\Ab" but
// is not below it.
bool IsSameOrBelowKey(const String& key, const String& base) {
    return key.Length() >= base.Length() && key.Compare(base, true, base.Length()) == 0 &&
           (key.Length() == base.Length() || key.CharAt(base.Length()) == '\\');
}

}  // namespace

Journal::~Journal() { Stop(); }

bool Journal::Begin(const String& path, SECURITY_ATTRIBUTES* security, const InstallerSettings& settings,
                    const Array<AutoCloseEntry>& autoClose, const String& installFolder,
                    const String& uninstallFolder, const String& productKey) {
    path_ = path;
    failed_ = false;
    // With an empty path the records are kept in memory only.
    if (!path.IsEmpty()) {
        if (file_.Open(path.CStr(), CreateAlways | NoRead | ShareRead, FILE_ATTRIBUTE_NORMAL, security) != FileErrorCode::Success)
            return false;
        const String header = JournalHeader(kJournalEncoding);
        if (!file_.Write(header.CStr(), header.Length())) return false;
    }
    // Has to come before the first Add, which refuses everything while this is false.
    recording_ = true;
    for (StringRow row : kUninstallTextRows) Add(TextRecord, String::FromInt(RowNumber(row)), LookUpString(settings, row));
    for (const AutoCloseEntry& entry : autoClose) Add(AutoCloseRecord, entry.windowClass, entry.windowTitle);
    Add(PlaceRecord, installFolder, uninstallFolder, productKey);
    SetRegistryChangeObserver(this);
    // The results of the Adds above are not checked one by one; a failed write among them shows
    // here.
    return !failed_;
}

bool Journal::Add(char kind, const String& a, const String& b, const String& c, const String& d) {
    if (!recording_ || failed_) return false;
    JournalRecord* record = records_.AppendNew();
    record->kind = kind;
    record->fields[0] = a;
    record->fields[1] = b;
    record->fields[2] = c;
    record->fields[3] = d;
    if (file_.IsOpen()) {
        // The number of fields written: those up to the last that is not
        // empty.
        int32 count = JournalRecord::MaxFields;
        while (count > 0 && record->fields[count - 1].IsEmpty()) --count;
        // Empty fields are dropped only at the end. A key's unnamed value has an empty second
        // field but a type in the third, so at least three are written and the type keeps its
        // place.
        const String line = JournalLine(kind, record->fields, count);
        if (!file_.Write(line.CStr(), line.Length())) failed_ = true;
    }
    return !failed_;
}

bool Journal::Commit() {
    // The one flush of the run: the commit record on the disk before
    // anything of the commit's clean-up happens.
    bool written = Add(CommitRecord) && (!file_.IsOpen() || file_.Flush());
    Stop();
    return written;
}

void Journal::Stop() {
    // Another observer set in the meantime is left in place. Stop runs after Commit and again in
    // the destructor, so it must bear repeating.
    if (CurrentRegistryChangeObserver() == this) SetRegistryChangeObserver(nullptr);
    recording_ = false;
    file_.Close();
}

bool Journal::BelowKeyMade(const String& keyPath) const {
    for (const String& made : keysMade_) {
        if (IsSameOrBelowKey(keyPath, made)) return true;
    }
    return false;
}

// Only the topmost key that is missing is recorded: deleting it takes
// everything this run makes below it.
void Journal::BeforeKeyCreation(const String& keyPath) {
    if (!recording_ || BelowKeyMade(keyPath) || RegistryKeyPathExists(keyPath)) return;
    String level;
    // The loop includes the end of the text, so the last level is tested too. For
    // "HKEY_CURRENT_USER\Software\A\B" with only Software present, the root is skipped, Software
    // exists, and "...\Software\A" is recorded; B is covered by it.
    for (int32 at = 0; at <= keyPath.Length(); ++at) {
        if (at < keyPath.Length() && keyPath.CharAt(at) != '\\') continue;
        level.Assign(keyPath.CStr(), at);
        if (level.FindChar('\\') < 0 || RegistryKeyPathExists(level)) continue;
        keysMade_.Append(level);
        Add(KeyRecord, level);
        return;
    }
}

void Journal::BeforeValueChange(const String& keyPath, const char* valueName) {
    if (!recording_ || BelowKeyMade(keyPath)) return;
    const String name(valueName ? valueName : "");
    // Only the first change of a value is kept, as later ones would record what this run wrote.
    // The separator keeps key "X\YZ" with no name apart from key "X\Y" with name "Z".
    if (!valuesKept_.Add(keyPath + "\x01" + name)) return;
    RegistryValueImage image;
    if (!ReadRegistryValueImage(keyPath, name.CStr(), image)) {
        // A value whose earlier form cannot be read cannot be put back.
        failed_ = true;
        return;
    }
    // An empty type field says that the value did not exist, which differs from type 0, written as
    // "0".
    Add(ValueRecord, keyPath, name, image.exists ? String::FromInt(static_cast<int32>(image.type)) : String(),
        image.data);
}

String JournalFileName(const String& keyName) { return "Install-" + KeyNameHash(keyName) + ".journal"; }

bool LoadJournal(const String& path, Array<JournalRecord>& records) {
    records.Clear();
    String text, encoding;
    if (path.IsEmpty() || ReadFileToString(path, text) != FileErrorCode::Success) return false;
    // A journal that does not parse or names another encoding is refused whole, and the caller
    // gets an empty array.
    if (!ParseJournalText(text, encoding, records) || !encoding.Equals(kJournalEncoding)) {
        records.Clear();
        return false;
    }
    return true;
}

// The pointer leads into the array and holds only while the array is unchanged.
const JournalRecord* PlaceOf(const Array<JournalRecord>& records) {
    for (const JournalRecord& record : records) {
        if (record.kind == PlaceRecord) return &record;
    }
    return nullptr;
}

bool IsCommitted(const Array<JournalRecord>& records) {
    // Only the last record counts, which works because Commit stops the journal right after adding
    // it.
    return !records.IsEmpty() && records[records.Count() - 1].kind == CommitRecord;
}

// ---------------------------------------------------------------------------
// For the steps

Journal* RecordingJournal(RunContext& run) {
    return run.journal && run.journal->IsRecording() ? run.journal : nullptr;
}

bool MakeFolders(RunContext& run, const String& folder) {
    Journal* journal = RecordingJournal(run);
    if (!journal) return CreateFoldersForRun(run.state, folder);
    // The folders that are missing, top down, each recorded before anything
    // is made; a folder that is there needs nothing more.
    String path(folder);
    path.RemoveTrailingRun('\\');
    Array<String> missing;
    // Climbs from the folder to the first one that exists: for "C:\A\B\C" with only A there, C and
    // then B go in at the front, giving B, C. Lengths up to 3 are drive roots.
    for (String level = path; level.Length() > 3 && !DirectoryExists(level);) {
        missing.Insert(0, level);
        String parent = ParentDirectoryOf(level);
        parent.RemoveTrailingRun('\\');
        if (parent.Equals(level)) break;
        level = parent;
    }
    if (missing.IsEmpty()) return path.Length() > 3 || DirectoryExists(path);
    for (const String& level : missing) {
        if (!journal->Add(FolderRecord, level)) return false;
    }
    return CreateFoldersForRun(run.state, folder);
}

bool RecordFileWrite(RunContext& run, const String& path, String& backup) {
    backup.Clear();
    Journal* journal = RecordingJournal(run);
    if (!journal) return true;
    // A file in a folder this run made was not there before it (and a look
    // for it would cost a search of the folder on some systems).
    if (run.state.createdFolders.Contains(ParentDirectoryOf(path)) || GetAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return journal->Add(FileRecord, path);
    // A non-empty backup name tells the caller that a file is there and must be moved or copied to
    // it before the write.
    backup = BackupNameBeside(path);
    return !backup.IsEmpty() && journal->Add(BackupRecord, path, backup);
}

bool KeepBeforeWriting(RunContext& run, const String& path, bool copy) {
    String backup;
    if (!RecordFileWrite(run, path, backup)) return false;
    if (backup.IsEmpty()) return true;
    return copy ? CopyFileNew(path, backup) : RenameFile(path, backup);
}

bool DeleteUntilCommit(RunContext& run, const String& path) {
    if (!RecordingJournal(run)) return RemoveFile(path, DeleteNow);
    String backup;
    // The file is renamed, not deleted, so an undo can still bring it back.
    return RecordFileWrite(run, path, backup) && !backup.IsEmpty() && RenameFile(path, backup);
}

bool RecordChange(RunContext& run, char kind, const String& a, const String& b) {
    Journal* journal = RecordingJournal(run);
    return !journal || journal->Add(kind, a, b);
}

bool RecordValueChange(RunContext& run, const String& keyPath, const char* valueName) {
    Journal* journal = RecordingJournal(run);
    if (!journal) return true;
    RegistryChangeObserver* observer = CurrentRegistryChangeObserver();
    // Going through the observer applies the same once-only rule as other registry changes. It
    // returns nothing, so the outcome is read from Failed.
    if (observer) observer->BeforeValueChange(keyPath, valueName);
    return !journal->Failed();
}

void ReportCheckpoint(const char* name, int32 number) {
    if (!DebuggerAttached()) return;
    String line = String::Format("Checkpoint: %s", name);
    if (number >= 0) line.AppendFormat(" %d", static_cast<int>(number));
    line.Append("\r\n");
    TellDebugger(line);
}
