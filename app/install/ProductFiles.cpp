// Deletion rules and the installation of the archive's files (see
// ProductFiles.h).
#include "app/install/ProductFiles.h"

#include "app/common/UninstallFileText.h"
#include "app/common/FolderVariables.h"
#include "app/common/GuardedDecodeThread.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RunContext.h"
#include "app/install/SharedFiles.h"
#include "app/journal/Journal.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/ReplacementRules.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/ShellFolders.h"
#include "ui/MessagePump.h"

namespace {

const int kWriteAttempts = 3;
// A file this large takes long enough to write that its name is shown
// whatever the names before it.
const int32 kLastingFileSize = 1 << 20;
// Another program holding the file may be done with it a moment later.
const DWORD kInUseRetryDelay = 250;
const uint32 kSettableAttributes = 0x1127;  // read-only, hidden, system, archive, temporary, offline
const uint32 kBlockingAttributes = 0x7;     // read-only, hidden, system
const uint32 kKeepAttributes = 0xFFFFFFFFu;


void ShowBlockMessage() { SetProgressMessage(StringRow::ProgressReading); }

// Error numbers that say that another program has the file open or locked.
bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// Replacing a file that is mapped as a running program fails with "access
// denied", as does replacing a read-only file or one the account may not
// write. Only the first is "in use": such a file cannot be opened for
// writing without sharing because another program has it open.
bool IsHeldByAnotherProgram(const String& path) {
    DiskFile probe;
    if (probe.Open(path.CStr(), OpenExisting | NoRead | NoSharingRetry) == FileErrorCode::Success) return false;
    return IsInUseError(GetLastError());
}

// Hands each piece to the target written in place. Once the first piece is
// on the disk a debugger is told ("writing" and the file's name): the file
// is half written then, a state a run ended from outside must be able to
// undo.
class InPlaceSink : public ByteSink {
public:
    InPlaceSink(DiskFile& file, const String& path) : file_(file), path_(path) {}
    bool Take(const void* bytes, int32 count) override {
        if (!file_.Write(bytes, count)) return false;
        if (!reported_) {
            reported_ = true;
            if (DebuggerAttached()) ReportCheckpoint(("writing " + FileNameOf(path_)).CStr());
        }
        return true;
    }

private:
    DiskFile& file_;
    const String& path_;
    bool reported_ = false;
};

// A file this run makes for a target, deleted again unless it is kept:
// either a new file in the target's folder, kept when it is moved over the
// target or left for the replacement at the next restart, or the target
// itself, made where there was none.
class NewFile {
public:
    explicit NewFile(SECURITY_ATTRIBUTES* security) : security_(security) {}
    ~NewFile() { Discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool WriteBeside(const String& target, ByteSource& content, const DateTime* lastWrite = nullptr) {
        Discard();
        bool written = WriteTempFileBeside(target, content, &path_, security_, lastWrite);
        if (!written) Discard();
        return written;
    }
    // The target made new (never over a file that is there), written and
    // dated through its handle. False when it could not be made or written;
    // `exists` tells that a file of that name is there, and nothing was
    // made then.
    bool WriteInPlace(const String& target, ByteSource& content, const DateTime* lastWrite, bool& exists) {
        Discard();
        exists = false;
        DiskFile file;
        if (file.Open(target.CStr(), CreateNew, FILE_ATTRIBUTE_NORMAL, security_) != FileErrorCode::Success) {
            const DWORD error = GetLastError();
            exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
            SetLastError(error);
            return false;
        }
        path_ = target;
        bool written = true;
        if (content.Size() > 0) {
            InPlaceSink sink(file, target);
            written = content.Deliver(sink);
        }
        if (written && lastWrite) file.SetLastWriteTimeFromDateTime(*lastWrite, DiskFile::WritesDone);
        if (!written) {
            const DWORD error = GetLastError();
            file.Close();
            Discard();
            SetLastError(error);
        }
        return written;
    }
    const String& Path() const { return path_; }
    bool IsEmpty() const { return path_.IsEmpty(); }
    void Keep() { path_.Clear(); }
    void Discard() {
        if (path_.IsEmpty()) return;
        DWORD error = GetLastError();
        RemoveFile(path_, DeleteNow);
        path_.Clear();
        SetLastError(error);
    }

private:
    String path_;
    SECURITY_ATTRIBUTES* security_;
};

enum AttemptResult { Written, Failed, NotVerified, Damaged };

// Puts the new file in the target's place. With a backup name (the journal
// keeps the file that is there until the commit) the target is renamed to
// it first, and back when the new file cannot follow; a read-only target is
// refused then too, unless `readOnlyAllowed`, as the replacing move refuses
// it.
bool PutInPlace(const String& file, const String& target, const String& backup, bool readOnlyAllowed) {
    if (backup.IsEmpty() || GetAttributes(target) == INVALID_FILE_ATTRIBUTES) return MoveFileReplacing(file, target);
    if (!readOnlyAllowed && IsReadOnly(target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (!RenameFile(target, backup)) return false;
    if (RenameFile(file, target)) return true;
    DWORD error = GetLastError();
    RenameFile(backup, target);
    SetLastError(error);
    return false;
}

// One attempt. A target that is not there (`inPlace`) is made in its place,
// written, dated and checked; one that is there gets the data in a new file
// beside it, checked, dated and moved over it. A failed move keeps the new
// file in `made`.
AttemptResult WriteOnce(bool verify, const String& path, ByteSource& content, const DateTime& time, NewFile& made,
                        bool& inPlace, const String& backup, bool readOnlyAllowed) {
    // The time is set through the handle that wrote the file, before the
    // move, so the target never shows the time of writing (reading it back
    // for the check leaves the time as it is).
    const bool dated = time.month != 0 && time.hour >= 0;
    const DateTime* lastWrite = dated ? &time : nullptr;
    if (inPlace) {
        bool exists = false;
        if (made.WriteInPlace(path, content, lastWrite, exists)) {
            if (verify && !FileContentEquals(path, content)) {
                made.Discard();
                return content.Damaged() ? Damaged : NotVerified;
            }
            made.Keep();
            return Written;
        }
        if (!exists) return content.Damaged() ? Damaged : Failed;
        // There after all (this run wrote a file of that name already): it
        // is replaced as any file that is there.
        inPlace = false;
    }
    if (!made.WriteBeside(path, content, lastWrite)) return content.Damaged() ? Damaged : Failed;
    if (verify && !FileContentEquals(made.Path(), content)) {
        made.Discard();
        return content.Damaged() ? Damaged : NotVerified;
    }
    if (!PutInPlace(made.Path(), path, backup, readOnlyAllowed)) return Failed;
    made.Keep();
    return Written;
}

// ---------------------------------------------------------------------------
// Deletion rules

bool DeletionConditionHolds(const FileDeletion& rule, const FileInfo& info) {
    const int condition = static_cast<signed char>(rule.condition);
    if (condition < DeletionCondition::DateEqual || condition > DeletionCondition::SizeAtMost) return true;
    if (condition <= DeletionCondition::NewerThan) {
        CalendarDateTime value;
        if (!ParseDeletionDate(rule, value)) ReportCorruptInstaller(kCorruptDeletionDate);
        CalendarDateTime file;
        file.FromDateTime(info.lastWrite);
        int order = IsValidTime(value.hour, value.minute, value.second) ? CalendarDateTime::Compare(file, value)
                                                                        : CalendarDate::CompareDates(file, value);
        if (condition == DeletionCondition::DateEqual) return order == 0;
        return condition == DeletionCondition::OlderThan ? order < 0 : order > 0;
    }
    const char* text = rule.value.CStr();
    const int64 value = String::ParseInt(text, String::SkipLeadingSpace);
    if (condition == DeletionCondition::SizeEqual) return info.size == value;
    return condition == DeletionCondition::SizeAtLeast ? info.size >= value : info.size <= value;
}

// ---------------------------------------------------------------------------
// Installing one file

// The folders the previous installation recorded for removal, from its
// Uninstall.DAT: on a reinstallation they exist already, yet they belong to
// the product.
void LoadPreviousFolders(RunContext& run) {
    run.state.previousFolders.Clear();
    String path = run.UninstallDataPath();
    if (!run.choices.reinstall || path.IsEmpty()) return;
    String text;
    if (ReadUninstallFileText(path, run.choices.previousFilesUtf8, text) != FileErrorCode::Success) return;
    Array<String> lines;
    String::SplitToList(text.CStr(), '\n', lines);
    for (String& line : lines) {
        line.Trim();
        // The record lines end where the first section begins.
        if (line.StartsWithChar('[')) break;
        if (line.StartsWithChar('~') && line.Length() > 1) run.state.previousFolders.Add(String(line.CStr() + 1));
    }
}

// The destination of a record: a new name, a destination path, the
// uninstall folder or the kind's folder. Sets productFolderFile for files
// whose folder the installation makes and records.
String DestinationOf(const RunContext& run, ArchiveFileRecord& record, bool& productFolderFile) {
    const String& installationFolder = run.choices.installationFolder;
    const String& sharedFolder = run.settings.sharedPath;
    productFolderFile = false;
    String destination(record.destination);
    if (!destination.IsEmpty() && destination.FindChar('\\') < 0) {
        record.name = destination;
        destination.Clear();
    }
    if (!destination.IsEmpty()) {
        FolderVariables::Expand(destination);
        if (destination.Length() >= 2 && destination.EndsWithChar('\\') &&
            destination.CharAt(destination.Length() - 2) == '\\') {
            destination.RemoveLast(1);
        }
        MakeAbsolute(destination, record.kind == ArchiveKind::Shared ? sharedFolder : installationFolder);
        if (destination.EndsWithChar('\\')) destination.Append(FileNameOf(record.name));
        productFolderFile = true;
        return destination;
    }
    if (record.flags & ArchiveFlag::IntoUninstallFolder) return JoinPath(run.choices.uninstallFolder, record.name);
    switch (record.kind) {
    case ArchiveKind::Product:
    case ArchiveKind::StartupProgram:
    case ArchiveKind::VersionedProduct:
        productFolderFile = true;
        return JoinPath(installationFolder, record.name);
    case ArchiveKind::Shared:
        return JoinPath(sharedFolder, record.name);
    case ArchiveKind::Font:
        return JoinPath(FontDir(), record.name);
    case ArchiveKind::System:
    case ArchiveKind::ComServer:
    case ArchiveKind::TypeLibrary:
        return JoinPath(SystemDir(), record.name);
    default:
        ReportCorruptInstaller(kCorruptDestinationKind);
    }
}

void AddToLists(InstallRunState& run, const ArchiveFileRecord& record, const String& destination) {
    const uint32 kind = record.kind;
    const bool permanent = (record.flags & ArchiveFlag::Permanent) != 0;
    if (kind == ArchiveKind::ComServer) run.comServers.Append(destination);
    if (kind == ArchiveKind::TypeLibrary) run.typeLibraries.Append(destination);
    if (kind == ArchiveKind::Shared || kind == ArchiveKind::System || kind == ArchiveKind::ComServer ||
        kind == ArchiveKind::TypeLibrary) {
        String entry(destination);
        if (kind == ArchiveKind::System || permanent) {
            entry.Append(' ');
        } else if (kind == ArchiveKind::ComServer) {
            entry.Append('^');
        } else if (kind == ArchiveKind::TypeLibrary) {
            entry.Append('\xA9');
        }
        run.sharedFiles.Append(entry);
    }
}

void AddShortcutRecord(InstallRunState& run, const ArchiveFileRecord& record, const String& destination) {
    const uint32 flags = record.flags;
    bool wanted = (record.kind == ArchiveKind::Product &&
                   (flags & (ArchiveFlag::DesktopShortcut | ArchiveFlag::StartMenuShortcut))) ||
                  record.kind == ArchiveKind::StartupProgram;
    if (!wanted) return;
    ShortcutRecord* shortcut = run.fileShortcuts.AppendNew();
    shortcut->desktop = (flags & ArchiveFlag::DesktopShortcut) != 0;
    shortcut->startMenu = (flags & ArchiveFlag::StartMenuShortcut) != 0;
    shortcut->startup = record.kind == ArchiveKind::StartupProgram;
    shortcut->permanent = (flags & ArchiveFlag::Permanent) != 0;
    shortcut->target = destination;
    shortcut->title = record.description;
    shortcut->icon = record.shortcutIcon;
    shortcut->arguments = record.shortcutArguments;
    shortcut->workingFolder = record.shortcutWorkingFolder;
    shortcut->expandTarget = false;
}

void LogLine(InstallLog& log, const String& destination, const char* text) {
    log.logText.Append(destination);
    log.logText.Append(text);
}

void InstallFile(RunContext& run, ArchiveFileRecord& record, ByteSource& content) {
    UninstallDataFile& uninstallData = run.uninstallData;
    const uint32 kind = record.kind;
    const uint32 flags = record.flags;
    const bool permanent = (flags & ArchiveFlag::Permanent) != 0;
    const bool removable = !permanent && (kind == ArchiveKind::Product || kind == ArchiveKind::StartupProgram ||
                                          kind == ArchiveKind::VersionedProduct);

    bool productFolderFile = false;
    const String destination = DestinationOf(run, record, productFolderFile);
    // A destination that is not a full path would be taken against the
    // process's current folder (a shared file or one for the uninstall
    // folder when the run makes no uninstaller): the file is not written.
    if (!IsAbsolutePath(destination)) {
        run.log.errorText.AppendFormat("Not installed: %s\r\nThe destination is not a full path.\r\n\r\n",
                                       destination.CStr());
        run.state.mustRollBack = true;
        return;
    }
    // A font that an earlier run of the product added stays its own, also
    // when it is found up to date now.
    const String fontEntry = kind == ArchiveKind::Font
                                 ? String::Format("\"%s\" \"%s\" ", record.description.CStr(), record.name.CStr())
                                 : String();
    const bool earlierFont = kind == ArchiveKind::Font && run.choices.reinstall &&
                             run.choices.previousFonts.Find(fontEntry.CStr(), 0, true) >= 0;

    String progressLine = run.Has(SettingsFlag::HideProgressPaths)
                              ? LookUpString(StringRow::ProgressTitle)
                              : FileNameOf(record.name) + " >>> " + destination;
    SetItemProgressText(progressLine, content.Size() >= kLastingFileSize);

    // The lists are filled whatever the rules below decide: a shared file
    // that is up to date is still used by this product.
    AddToLists(run.state, record, destination);

    const DateTime recordTime = DateTimeOf(record.time);
    switch (flags & ArchiveFlag::OverwriteModeMask) {
    case ArchiveFlag::NeverWrite:
        return;
    case ArchiveFlag::OnlyOverExisting:
        if (!FileExists(destination)) return;
        break;
    case ArchiveFlag::OnlyWhenMissing:
        if (FileExists(destination)) {
            if (removable) uninstallData.RecordForUninstall(destination, RemoveFileRecord);
            return;
        }
        break;
    case ArchiveFlag::UnlessExistingNewer: {
        DateTime existing;
        if (record.time.HasDate() && LastWriteTimeOfPath(destination, existing) &&
            CompareFileTimes(existing, recordTime) > 0) {
            LogLine(run.log, destination, " was not installed because the existing file is newer.\r\n");
            return;
        }
        break;
    }
    default:
        break;
    }

    bool existed = false;
    if (kind == ArchiveKind::Shared || kind == ArchiveKind::Font) {
        existed = FileExists(destination);
        if (existed) {
            DateTime existing;
            bool upToDate = record.time.HasDate() && LastWriteTimeOfPath(destination, existing) &&
                            CompareFileTimes(existing, recordTime) >= 0;
            LogLine(run.log, destination,
                    upToDate ? " is up to date.\r\n" : " is out of date and will be replaced.\r\n");
            if (upToDate) {
                if (earlierFont && !permanent && run.state.productFonts.Find(fontEntry.CStr()) < 0)
                    run.state.productFonts.Append(fontEntry);
                return;
            }
        }
    } else if (kind >= ArchiveKind::System && kind <= ArchiveKind::VersionedProduct) {
        existed = FileExists(destination);
        if (existed) {
            const bool keepForRemoval = kind == ArchiveKind::VersionedProduct && !permanent;
            String existingVersion;
            if (!record.description.IsEmpty()) existingVersion = FileVersionText(destination, true);
            if (!existingVersion.IsEmpty() && CompareVersionTexts(record.description, existingVersion) <= 0) {
                LogLine(run.log, destination, " was not installed because its version is not newer.\r\n");
                if (keepForRemoval) uninstallData.RecordForUninstall(destination, RemoveFileRecord);
                return;
            }
            DateTime existing;
            if (LastWriteTimeOfPath(destination, existing) && CompareFileTimes(existing, recordTime) >= 0) {
                LogLine(run.log, destination, " was not installed because its date is not newer.\r\n");
                if (keepForRemoval) uninstallData.RecordForUninstall(destination, RemoveFileRecord);
                return;
            }
            LogLine(run.log, destination, " is out of date and will be replaced.\r\n");
        }
    }

    AddShortcutRecord(run.state, record, destination);

    if (productFolderFile) {
        String folder = ParentDirectoryOf(destination);
        if (!SamePath(folder, run.choices.installationFolder)) {
            // Made or found once for the first of its files; the files after
            // it in the same folder do not ask again.
            if (!run.state.readyFolders.Contains(folder) && !MakeFolders(run, folder)) {
                run.log.errorText.AppendFormat("%s %s\r\n%s\r\n\r\nNot installed: %s\r\n\r\n",
                                               LookUpString(StringRow::CannotCreateFolder).CStr(), folder.CStr(),
                                               LastSystemErrorText().CStr(), destination.CStr());
                run.state.mustRollBack = true;
                return;
            }
            run.state.readyFolders.Add(folder);
            // Only a folder that this product made is removed with it; one
            // that was there before stays, whatever it holds then.
            bool recordFolder = !permanent && (removable || kind == ArchiveKind::Shared);
            if (recordFolder &&
                (run.state.createdFolders.Contains(folder) || run.state.previousFolders.Contains(folder))) {
                uninstallData.RecordForUninstall(folder, RemoveDirectoryRecord);
            }
        }
    }

    // Listed before writing: a file that cannot be written now may still
    // be replaced at the next restart. Listed with RemoveWholeInstallFolder
    // too: the whole folder goes only when this installation made it.
    if (removable) {
        uninstallData.RecordForUninstall(destination, RemoveFileRecord);
    }

    // What a killed earlier run left beside its targets in this folder.
    const String folderOfFile = ParentDirectoryOf(destination);
    if (run.state.staleTempChecked.Add(folderOfFile)) RemoveStaleTempFiles(folderOfFile);

    bool replacedAtRestart = false;
    if (!WriteProductFile(run, destination, content, recordTime, run.log.errorText, record.attributes, existed,
                          replacedAtRestart)) {
        // A file that waits for the restart is the run's way with a file in
        // use; any other that is not in place undoes the run.
        if (!replacedAtRestart) run.state.mustRollBack = true;
        return;
    }

    if (kind == ArchiveKind::Font) {
        RegisterFontValue(record.description.CStr(), record.name.CStr());
        if (RecordChange(run, FontRecord, record.name)) AddFont(record.name.CStr());
        // Only a font this product added goes with it; one that was there
        // and was only updated stays.
        if (!permanent && (!existed || earlierFont) && run.state.productFonts.Find(fontEntry.CStr()) < 0)
            run.state.productFonts.Append(fontEntry);
        run.state.fontInstalled = true;
    }
    if (run.Has(SettingsFlag::DetailedLog)) {
        run.log.logText.Append(progressLine);
        run.log.logText.Append("\r\n");
    }
    if (run.Has(SettingsFlag::BindExecutables) && ExtensionEquals(destination, "exe")) {
        BindExecutable(run.log.logText, destination);
    }
    run.state.installedFiles.Add(destination);
}

}  // namespace

// ---------------------------------------------------------------------------

void DeleteBeforeInstall(RunContext& run) {
    String& logText = run.log.logText;
    for (const FileDeletion& rule : run.settings.deletionRules) {
        // The rule is split into its patterns before the folder variables
        // are expanded: a folder whose name holds a semicolon stays whole.
        Array<String> names;
        ExpandFileSpecList(rule.pattern, names, run.choices.installationFolder, FolderVariables::Expand);
        for (const String& name : names) {
            FileInfo info;
            if (!info.Load(name) || info.IsDirectory()) continue;
            if (!DeletionConditionHolds(rule, info)) continue;
            // Kept aside until the commit, with its attributes, where the
            // journal records.
            if (!RecordingJournal(run)) ClearAttributes(name, kBlockingAttributes);
            if (DeleteUntilCommit(run, name)) {
                logText.AppendFormat("Deleted file: %s\r\n", name.CStr());
                continue;
            }
            String reason = LastSystemErrorText();
            if (!(rule.flags & kDeleteAtRestart)) {
                logText.AppendFormat("Failed to delete file '%s': %s\r\n\r\n", name.CStr(), reason.CStr());
                continue;
            }
            logText.AppendFormat("File '%s' will be deleted after rebooting: %s\r\n\r\n", name.CStr(), reason.CStr());
            if (RecordChange(run, RestartDeleteRecord, name) && RemoveFile(name, AtRestart)) {
                run.choices.flags |= SettingsFlag::RestartNeeded;
            } else {
                run.log.errorText.AppendFormat("Failed to register '%s' for deletion: %s\r\n\r\n", name.CStr(),
                                               LastSystemErrorText().CStr());
            }
        }
    }
}

void InstallFiles(RunContext& run) {
    InstallRunState& state = run.state;
    // The fonts of this run; those an earlier run added and this one has no
    // more are taken over at the commit.
    state.productFonts.Clear();
    state.fontInstalled = false;
    state.sharedFiles.Clear();
    state.comServers.Clear();
    state.typeLibraries.Clear();
    state.fileShortcuts.Clear();
    state.installedFiles.Clear();
    state.sharedFilesText = run.choices.reinstall ? run.choices.previousSharedFiles : String();
    LoadPreviousFolders(run);

    const PayloadHeader& header = state.payloadHeader;
    // The next block is decoded on a thread of its own while this one's
    // files are written; the reader ends that thread before it goes.
    GuardedDecodeThread decodeThread;
    ArchiveReader reader(state.archive, header, run.settings);
    reader.DecodeAhead(decodeThread);
    reader.SetBlockRoutine(ShowBlockMessage);
    ArchiveFileRecord record;
    ByteSource* content = nullptr;
    while (reader.Next(record, content)) {
        SetProgress(static_cast<int>(28 + static_cast<int64>(reader.Index()) * 62 / header.fileCount));
        PumpMessagesNowAndThen();
        InstallFile(run, record, *content);
        ReportCheckpoint("file", reader.Index() + 1);
        // Between files: a Cancel, or a file that undoes the run.
        if (CancelRequested() || state.mustRollBack || (run.journal && run.journal->Failed())) return;
    }
}

bool WriteProductFile(RunContext& run, const String& path, const void* data, int32 size, const DateTime& time,
                      String& failureText, uint32 attributes, bool existed, bool& replacedAtRestart,
                      SECURITY_ATTRIBUTES* security) {
    if (size < 0) ReportCorruptInstaller(kCorruptNegativeWriteSize);
    MemoryBytes content(data, size);
    return WriteProductFile(run, path, content, time, failureText, attributes, existed, replacedAtRestart, security);
}

bool WriteProductFile(RunContext& run, const String& path, ByteSource& content, const DateTime& time,
                      String& failureText, uint32 attributes, bool existed, bool& replacedAtRestart,
                      SECURITY_ATTRIBUTES* security) {
    if (content.Size() < 0) ReportCorruptInstaller(kCorruptNegativeWriteSize);
    replacedAtRestart = false;
    // Recorded before anything is written; a file that is there is kept
    // under its backup name until the commit.
    String backup;
    if (!RecordFileWrite(run, path, backup)) {
        AppendFileFailure(failureText, path.CStr());
        return false;
    }
    const bool journaled = RecordingJournal(run) != nullptr;
    // A target that is not there is made in its place: recorded above, the
    // rollback removes it in whatever state a failure, a Cancel or an end
    // from outside left it. One that is there after all (the run wrote the
    // name before, or no journal looked) makes the creation fail, and the
    // file takes the way beside the target.
    bool inPlace = backup.IsEmpty();

    NewFile made(security);
    AttemptResult result = Failed;
    DWORD error = 0;
    bool inUse = false;
    bool readOnlyAllowed = false;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (attempt > 0) {
            if (attempt == 1 && result == Failed && run.Has(SettingsFlag::OverwriteReadOnly)) {
                // A file kept for the rollback keeps its attributes too.
                if (journaled) {
                    readOnlyAllowed = true;
                } else {
                    ClearAttributes(path, kBlockingAttributes);
                }
            }
            if (inUse) Sleep(kInUseRetryDelay);
        }
        result = WriteOnce(run.Has(SettingsFlag::VerifyWrittenFiles), path, content, time, made, inPlace, backup,
                           readOnlyAllowed);
        // The archive's bytes read differently from when they were checked:
        // the installer file changed under the run.
        if (result == Damaged) {
            made.Discard();
            ReportCorruptInstaller(kCorruptFileChecksum);
        }
        if (result == Written) {
            if (attributes != kKeepAttributes) ChangeAttributes(path, attributes, kSettableAttributes);
            return true;
        }
        inUse = false;
        if (result == Failed) {
            error = GetLastError();
            // Only a file that another program holds is replaced when Windows
            // starts again; a full disk or a refused write is a failure now.
            inUse = IsInUseError(error) || (error == ERROR_ACCESS_DENIED && IsHeldByAnotherProgram(path));
        }
    }

    if (result == NotVerified) {
        SetLastError(0);
        AppendFileFailure(failureText, path.CStr());
        return false;
    }

    String message;
    message.AppendFormat("\r\n%s %s\r\n", LookUpString(StringRow::CannotWriteFile).CStr(), path.CStr());
    // A path without a drive letter (a network path) has no drive to miss.
    const char drive = DriveLetterOf(path);
    const bool drivePresent = drive == 0 || IsDrivePresent(path);
    if (!drivePresent) {
        message.AppendFormat("Drive %c: is not present.\r\n", drive);
    } else {
        String reason = SystemErrorText(error);
        if (!reason.IsEmpty()) {
            message.Append(reason);
            message.Append("\r\n\r\n");
        }
    }

    bool registered = false;
    if (drivePresent && inUse && (existed || run.Has(SettingsFlag::ReplaceLockedFilesAtRestart))) {
        if (made.IsEmpty() && !made.WriteBeside(path, content)) {
            message.AppendFormat(
                "Failed to register '%s' for replacement because no temporary file could be created.\r\n%s\r\n\r\n",
                path.CStr(), LastSystemErrorText().CStr());
        } else {
            String source = ShortPathName(made.Path());
            if (RecordChange(run, RestartMoveRecord, source, path) && ReplaceFileAtRestart(source, path)) {
                run.choices.flags |= SettingsFlag::RestartNeeded;
                message.AppendFormat(
                    "\"%s\" was successfully registered for replacement.\r\nTemporary file is \"%s\"\r\nReboot will be "
                    "required.\r\n\r\n",
                    path.CStr(), source.CStr());
                made.Keep();
                registered = true;
                replacedAtRestart = true;
            } else {
                message.AppendFormat("Failed to register '%s' for replacement with temporary file '%s'\r\n%s\r\n\r\n",
                                     path.CStr(), source.CStr(), LastSystemErrorText().CStr());
            }
        }
    }
    (registered ? run.log.logText : failureText).Append(message);
    return false;
}
