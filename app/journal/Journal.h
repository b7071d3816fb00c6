// The installation journal: the installation as a transaction. Before the
// installation changes anything, it writes into the journal what it is
// about to change and what was there before, one record per change; so the
// run can be undone at any point (Rollback.h): in the run itself after
// Cancel or a failure, from the records in memory, and after a run that was
// ended from outside, from the file, by the product's uninstaller or by the
// next installer of the product. The commit (Commit) is the point from which
// the run is no longer undone: the journal's file is flushed once, there,
// and the records are not written again.
//
// The file ("Install-<hash of the uninstall key's name>.journal" in the
// uninstall folder, created with the rights of the files the uninstaller
// trusts) holds the texts the uninstaller shows, then the records in the
// order of the changes. Records are appended as the run goes, without a
// flush each: they are meant to outlive a process that is ended, not a
// power cut. Its text is in format/JournalText.h.
//
// Registry changes are recorded through the registry's change observer
// (system/RegistryKey.h) while the journal records; every other change is
// recorded by the step that makes it, through the functions at the end.
#pragma once

#include "app/common/InstallRunState.h"
#include "core/Array.h"
#include "core/String.h"
#include "format/InstallerSettings.h"
#include "format/JournalText.h"
#include "system/DiskFile.h"
#include "system/RegistryKey.h"
#include "system/Windows.h"

struct RunContext;

// The kinds of records and their fields.
enum JournalKind : char {
    TextRecord = 'T',        // number, text: a text the uninstaller shows
    AutoCloseRecord = 'A',   // window class, window title: a window the uninstaller closes
    PlaceRecord = 'I',       // installation folder, uninstall folder, the product's uninstall key
    FolderRecord = 'D',      // folder: made by this run
    FileRecord = 'F',        // path: made by this run
    BackupRecord = 'B',      // path, backup: the file that was at path (replaced, edited or deleted) is kept
                             // as backup until the commit
    RestartMoveRecord = 'P',  // source, target: source registered to replace target at the next restart
    RestartDeleteRecord = 'Q',  // path: registered for deletion at the next restart
    KeyRecord = 'K',         // key: made by this run, with everything below it
    ValueRecord = 'V',       // key, value name, type, data: the value before this run changed it (no type:
                             // there was none)
    FontRecord = 'N',        // font file: its resource added by this run
    FirewallRecord = 'W',    // port or program, protocol bits: an exception this run opened
    CommitRecord = 'C',      // the run is committed
};

// The value of the product's uninstall key that names the journal of a run
// that is not committed (the journal's path relative to the installation
// folder).
extern const char kJournalValue[];

class Journal : private RegistryChangeObserver {
public:
    Journal() {}
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Starts the journal: the file at `path` (none for an empty path: the
    // records are kept in memory only), its first line and the texts, then
    // the place record. Registry changes are recorded from here on. False
    // when the file could not be made or written.
    bool Begin(const String& path, SECURITY_ATTRIBUTES* security, const InstallerSettings& settings,
               const Array<AutoCloseEntry>& autoClose, const String& installFolder, const String& uninstallFolder,
               const String& productKey);
    bool IsRecording() const { return recording_; }
    // A record could not be written: the change it was for must not be
    // made, and the run is to be rolled back.
    bool Failed() const { return failed_; }
    // Appends one record; false (Failed) when the file did not take it.
    bool Add(char kind, const String& a = String(), const String& b = String(), const String& c = String(),
             const String& d = String());
    const Array<JournalRecord>& Records() const { return records_; }
    const String& Path() const { return path_; }

    // The commit point: the commit record, and the file flushed to the
    // disk. Nothing is recorded after it.
    bool Commit();
    // Stops recording and closes the file (before a rollback from
    // Records()).
    void Stop();

private:
    void BeforeKeyCreation(const String& keyPath) override;
    void BeforeValueChange(const String& keyPath, const char* valueName) override;
    bool BelowKeyMade(const String& keyPath) const;

    DiskFile file_;
    String path_;
    Array<JournalRecord> records_;
    Array<String> keysMade_;
    PathSet valuesKept_;  // "key\x01name" of every value whose earlier form is recorded
    bool recording_ = false;
    bool failed_ = false;
};

// "Install-", the hash of the uninstall key's name (KeyNameHash), ".journal".
String JournalFileName(const String& keyName);
// Reads a journal's file. False when there is none, or none whose records
// this program can read (another encoding).
bool LoadJournal(const String& path, Array<JournalRecord>& records);
// The place record's fields (empty when the records have none).
const JournalRecord* PlaceOf(const Array<JournalRecord>& records);
bool IsCommitted(const Array<JournalRecord>& records);

// ---------------------------------------------------------------------------
// For the steps. Each says what it is about to change before it changes it.
// Without a recording journal (a run before Begin, or a test's run) nothing
// is recorded, and the functions act as the steps did without one.

// The run's journal while it records; null otherwise.
Journal* RecordingJournal(RunContext& run);
// Makes the folder with all missing parents (CreateFoldersForRun), each
// recorded before it is made. False when the folder does not exist after.
bool MakeFolders(RunContext& run, const String& folder);
// The file at `path` is about to be written (made, replaced or edited). One
// that is there is kept under a backup name beside it until the commit:
// renamed aside, or copied for a writer that edits the file in place
// (`copy`); a missing one is recorded as made. False when the backup could
// not be made or not be recorded: nothing may be written then.
bool KeepBeforeWriting(RunContext& run, const String& path, bool copy = false);
// For the file step, which moves its new file into place itself: the file
// is recorded as made, or, when it is there, as kept under `backup` (a
// new name beside it, to which the step moves it right before its new file
// takes its place). False when it could not be recorded.
bool RecordFileWrite(RunContext& run, const String& path, String& backup);
// Deletes a file by renaming it aside until the commit; without a journal,
// deletes it. False when it is still there (last error set).
bool DeleteUntilCommit(RunContext& run, const String& path);
// Records a change of another kind (restart operations, fonts, firewall
// exceptions); false when it could not be recorded. True without a journal.
bool RecordChange(RunContext& run, char kind, const String& a, const String& b = String());
// Records the value of root\key before the caller changes it by other means
// than RegistryKey (the wide calls of the PATH step). True without a journal.
bool RecordValueChange(RunContext& run, const String& keyPath, const char* valueName);

// A named point of the run ("journal", "file 25" once the 25th file is in
// place, "files", "commit", "committed", "rolled back") told to a debugger
// attached to the program as the line "Checkpoint: <name>": the tests stop
// the run there. Nothing without a debugger.
void ReportCheckpoint(const char* name, int32 number = -1);
