// The installation sequence: one straight run of steps in a fixed order,
// from the batches before installing to the end of the process, as a
// transaction. From the first change on, the journal (app/journal) records
// each change before it is made; the commit near the end makes the run
// final. Until then Cancel, a product file that cannot be placed, the
// uninstaller or its records that cannot be written, and a damaged archive
// roll the run back and end it, with the log in the temporary folder. Any
// other step that fails writes its lines into the log texts and the next
// step runs.
#include "app/install/InstallSequence.h"

#include "app/common/Batch.h"
#include "app/common/ExitCodes.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallerPayload.h"
#include "app/common/MessageBoxes.h"
#include "app/common/Notification.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RunContext.h"
#include "app/common/StartAsUser.h"
#include "app/install/Associations.h"
#include "app/install/Firewall.h"
#include "app/install/PendingRenameCleanup.h"
#include "app/install/ProductFiles.h"
#include "app/install/RegistryEntries.h"
#include "app/install/SearchPath.h"
#include "app/install/SharedFiles.h"
#include "app/install/Shortcuts.h"
#include "app/install/Takeover.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Journal.h"
#include "app/journal/Rollback.h"
#include "format/InstallerSettings.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"

namespace {

// A batch with a command-line addition: the settings' text ends in a line
// break before the addition (an empty text thus becomes CR LF).
String WithAddition(const String& text, const String& addition) {
    String joined(text);
    if (!joined.EndsWithLineBreak()) joined.Append("\r\n");
    joined.Append(addition);
    return joined;
}

void RunInstallationBatch(RunContext& run, const String& text, uint64 captureFlag, const char* title) {
    if (text.IsBlank() ||
        !RunBatch(run.log, run.automatic, run.choices.installationFolder, run.Has(captureFlag), text, title))
        return;
    String& ran = run.state.batchesRun;
    ran.Append(ran.IsEmpty() ? "" : ", ");
    ran.Append(title);
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// What the front end decided and the archive found, for a debugger attached
// to the installer (and the tests that run it that way).
void ReportDecisionsToDebugger(const RunContext& run) {
    const InstallerSettings& settings = run.settings;
    const RunChoices& choices = run.choices;
    String text;
    text.AppendFormat("Product: %s %s\r\n", settings.productName.CStr(), settings.productVersion.CStr());
    text.AppendFormat("Automatic mode: %s\r\n", YesNo(run.automatic));
    text.AppendFormat("Installation directory: %s\r\n", choices.installationFolder.CStr());
    text.AppendFormat("Uninstall folder: %s\r\n", choices.uninstallFolder.CStr());
    text.AppendFormat("Shared folder: %s\r\n", settings.sharedPath.CStr());
    text.AppendFormat("Start menu folder: %s\r\n", choices.startMenuFolder.CStr());
    text.AppendFormat("Previous installation: %s\r\n", YesNo(choices.previousFound));
    text.AppendFormat("Previous location: %s\r\n", choices.previousLocation.CStr());
    text.AppendFormat("Existing version: %s\r\n", choices.existingVersion.CStr());
    text.AppendFormat("Reinstall: %s\r\n", YesNo(choices.reinstall));
    text.AppendFormat("Upgrade: %s\r\n", YesNo(choices.upgrade));
    text.AppendFormat("Required space: %s\r\n", String::FromInt64(choices.requiredSpace).CStr());
    text.AppendFormat("Create uninstaller: %s\r\n", YesNo(run.Has(SettingsFlag::CreateUninstaller)));
    text.AppendFormat("Uninstaller image: %d bytes\r\n", run.state.uninstallerImage.Length());
    text.AppendFormat("Archive: %s bytes\r\n", String::FromInt64(run.state.archive.Size()).CStr());
    DebugOutput(text.CStr());
}

// Removes a folder of the run when nothing was left in it.
void RemoveIfEmpty(const String& folder) {
    String path(folder);
    path.RemoveTrailingRun('\\');
    if (path.Length() > 3) RemoveFolder(path);
}

// ---------------------------------------------------------------------------
// The steps, in their order.

// The Pre-Installation Batch with the command line's addition, then the
// Upgrade and Reinstall Batches where they apply.
void RunBatchesBeforeInstalling(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    RunInstallationBatch(run, WithAddition(settings.preInstallBatch, run.options.preBatchAddition),
                         SettingsFlag::CapturePreBatch, "Pre-Installation Batch");
    if (run.choices.upgrade)
        RunInstallationBatch(run, settings.upgradeBatch, SettingsFlag::CaptureUpgradeBatch, "Upgrade Batch");
    if (run.choices.reinstall)
        RunInstallationBatch(run, settings.reinstallBatch, SettingsFlag::CaptureReinstallBatch, "Reinstall Batch");
}

void ShowProgress(RunContext& run) {
    OpenProgressDialog(run.settings, run.automatic, false);
    SetProgressMessage(StringRow::ProgressPreparing);
    SetProgress(2);
}

// The archive, volumes joined and checksums checked. Cancel at a volume
// request ends the run here, before anything is installed.
void LoadArchive(RunContext& run) {
    if (!LoadInstallerArchive(run, run.state.archive)) {
        RemoveEmptyFoldersOfRun(run.state);
        ExitInstaller(CancelExitCode());
    }
    ReportDecisionsToDebugger(run);
}

// The uninstall folder and the shared folder, with the shared folder's
// rights: asked for by its own flag, given only where the settings allow
// granting rights at all.
void CreateRunFolders(RunContext& run) {
    const InstallerSettings& settings = run.settings;
    if (!settings.sharedPath.IsBlank()) {
        MakeFolders(run, settings.sharedPath);
        if (run.Has(SettingsFlag::GrantSharedDirectoryRights) && run.Has(SettingsFlag::GrantDirectoryRights))
            GrantDirectoryAccessLogged(settings.sharedPath.CStr(), run.log.logText);
    }
    SetProgress(26);
}

void RunDeletionRules(RunContext& run) {
    DeleteBeforeInstall(run);
    SetProgress(27);
}

// The folders above the installation folder that this installation made
// (or the previous one recorded) go with the product once they are empty.
void RecordFoldersAboveInstallation(RunContext& run) {
    String folder = run.choices.installationFolder;
    folder.RemoveTrailingRun('\\');
    for (;;) {
        String parent = ParentDirectoryOf(folder);
        parent.RemoveTrailingRun('\\');
        if (parent.Length() <= 3 || parent.Equals(folder)) break;
        folder = parent;
        if (!run.state.createdFolders.Contains(folder) && !run.state.previousFolders.Contains(folder)) break;
        run.uninstallData.RecordForUninstall(folder, RemoveDirectoryRecord);
    }
}

// Before the first change, in this order: the uninstall folder, the
// journal in it, the uninstaller, and the uninstall key that shows the
// installation as not finished and names the journal. Without an
// uninstaller the journal is kept in memory only. False when one of them
// could not be made: nothing else was changed then.
bool BeginTransaction(RunContext& run, Journal& journal) {
    const InstallerSettings& settings = run.settings;
    const bool uninstaller = run.Has(SettingsFlag::CreateUninstaller);
    run.uninstallData.ClearRecords();
    if (uninstaller && !settings.uninstallSubdir.IsBlank()) CreateFoldersForRun(run.state, run.choices.uninstallFolder);
    // Before the first file lands in it, the uninstall folder of its own
    // gets its protected rights.
    ProtectUninstallFolder(run);
    const String path = uninstaller ? JoinPath(run.choices.uninstallFolder, JournalFileName(UninstallKeyName(settings)))
                                    : String();
#ifndef LANTHORN_NO_JOURNAL
    if (!journal.Begin(path, UninstallFileSecurity(settings), settings, run.choices.uninstallerAutoClose,
                       run.choices.installationFolder, run.choices.uninstallFolder, UninstallKeyFullPath(settings))) {
        AppendFileFailure(run.log.errorText, path.CStr());
        return false;
    }
    run.journal = &journal;
    // The folders the front end made, and the uninstall folder.
    for (const String& folder : run.state.createdFolderOrder) journal.Add(FolderRecord, folder);
#endif
    if (uninstaller && (!WriteUninstallerFile(run) || !RegisterIncompleteInstallation(run))) {
        if (run.log.errorText.IsEmpty()) {
            run.log.errorText.Append(
                "Unable to save the uninstall information to the registry.  Uninstall will not work properly.\r\n\r\n");
        }
        return false;
    }
    RecordFoldersAboveInstallation(run);
    ReportCheckpoint("journal");
    return !journal.Failed();
}

// The product's files.
void InstallProductFiles(RunContext& run) {
    InstallFiles(run);
    if (run.state.fontInstalled) BroadcastFontChange();
    SetProgress(91);
    ReportCheckpoint("files");
}

// Shared-file counts (only an installation with an uninstaller takes them
// back), then COM servers and type libraries.
void RegisterSharedFiles(RunContext& run) {
    if (run.Has(SettingsFlag::CreateUninstaller)) CountSharedFiles(run);
    SetProgress(93);
    RegisterComServers(run);
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressRegistering);
    SetProgress(95);
}

void MakeShortcuts(RunContext& run) {
    CreateShortcuts(run);
    WaitMinimumMessageTime();
    SetProgress(97);
}

void SaveUninstallerBackground(RunContext& run) {
    if (run.Has(SettingsFlag::BackgroundBitmap) && !run.settings.backgroundBitmap.IsEmpty())
        SaveBackgroundForUninstaller(run);
}

// Read-me and licence files, the product's registry keys, the file
// associations and the firewall exceptions.
void WriteProductRegistration(RunContext& run) {
    WriteTextFiles(run);
    CreateProductKeys(run);
    CreateAssociations(run);
    AddFirewallExceptions(run);
    SetProgress(98);
}

// The installation folder on the program search path.
void AddFolderToSearchPath(RunContext& run) {
    AddToSearchPath(run);
    SetProgress(99);
}

// Made with its rights (UninstallFileSecurity), like the uninstaller and
// Install.LOG; the one there is kept until the commit.
bool SaveUninstallData(RunContext& run) {
    if (!run.Has(SettingsFlag::CreateUninstaller)) return true;
    const String path = run.UninstallDataPath();
    if (KeepBeforeWriting(run, path) && run.uninstallData.Save(run)) return true;
    AppendFileFailure(run.log.errorText, path.CStr());
    return false;
}

// The commit, one step at the end: Cancel is no longer possible; the
// pending restart operations are made to agree with the files just written;
// the final uninstall key and Uninstall.DAT are written (the previous
// version's records that this run did not make again among them); the
// commit point; then the takeover of those records, the backups deleted and
// the journal gone. False when the records could not be written: the run
// is rolled back then.
bool Commit(RunContext& run, Journal& journal) {
    DisableCancel();
    // The restart must neither delete nor overwrite the files just written.
    // (A file that waits for the restart itself is not among them, so its
    // own pending move stays.)
    CleanPendingRenames(run.state.installedFiles, &run.log.logText);
    SetProgress(92);
    Takeover takeover;
    PlanTakeover(run, takeover);
    if (!RegisterUninstaller(run) || !SaveUninstallData(run) || journal.Failed()) return false;
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressFinishing);
    SetProgress(100);
    ReportCheckpoint("commit");
    if (run.journal && !journal.Commit()) return false;
    // The key no longer names the journal: the installation is complete.
    RegistryKey key;
    if (run.Has(SettingsFlag::CreateUninstaller) &&
        key.Open(ScopeRoot(run.scope), (String(UninstallKeyPath) + "\\" + UninstallKeyName(run.settings)).CStr(),
                 RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess) != RegistryKey::OpenFailed) {
        key.DeleteValue(kJournalValue);
    }
    key.Close();
    ReportCheckpoint("committed");
    CarryOutTakeover(run, takeover);
    FinishCommit(journal.Records(), journal.Path());
    run.journal = nullptr;
    return true;
}

void RunBatchAfterInstalling(RunContext& run) {
    RunInstallationBatch(run, WithAddition(run.settings.postInstallBatch, run.options.postBatchAddition),
                         SettingsFlag::CapturePostBatch, "Post-Installation Batch");
}

// The publisher's address for this kind of installation is requested in
// the background (the end of the process waits for it a bounded time; a
// failure goes into Install.LOG then); the desktop may have new icons.
void NotifyAndCloseProgress(const RunContext& run) {
    const InstallerSettings& settings = run.settings;
    const String& url = run.choices.upgrade     ? settings.notifyUrlUpgrade
                        : run.choices.reinstall ? settings.notifyUrlReinstall
                                                : settings.notifyUrlNew;
    StartNotification(url, settings.productVersion, run.InstallLogPath());
    RefreshDesktop(run.settings.shortcutMode == ShortcutMode::AllUsers);
    WaitMinimumMessageTime();
    CloseProgressDialog();
}

// The final report and Install.LOG, which names the /r program first.
void WriteFinalReport(RunContext& run) {
    InstallLog& log = run.log;
    if (!run.options.runAfterInstall.IsEmpty())
        log.logText.AppendFormat("Launch on exit: %s\r\n", run.options.runAfterInstall.CStr());
    FinalReport(run, run.choices.reinstall, true, log.errorText);
}

// Asked unless automatic mode without AskBeforeRestart.
bool DecideRestart(const RunContext& run) {
    if (!run.Has(SettingsFlag::RestartNeeded)) return false;
    if (run.automatic && !run.Has(SettingsFlag::AskBeforeRestart)) return true;
    return AskYesNo(FormatString(StringRow::RestartQuestion).CStr(), FormatString(StringRow::QuestionCaption).CStr());
}

// The Installation-Exit Batch: never captured, hidden on request.
void RunExitBatch(RunContext& run) {
    String exitBatch = WithAddition(run.settings.exitBatch, run.options.exitBatchAddition);
    if (!exitBatch.IsBlank()) {
        RunBatch(run.log, run.automatic, run.choices.installationFolder, run.Has(SettingsFlag::HideExitBatch),
                 exitBatch, nullptr);
    }
}

// Folders the run left empty go again.
void RemoveEmptyFolders(const RunContext& run) {
    RemoveIfEmpty(run.settings.sharedPath);
    RemoveIfEmpty(run.choices.uninstallFolder);
    RemoveIfEmpty(run.choices.installationFolder);
    if (run.Has(SettingsFlag::NoWow64Redirection)) RevertWow64FsRedirection(Wow64RedirectionOldValue());
}

// The /r program, only when no step failed, and the summary's choices.
void StartChosenPrograms(const RunContext& run) {
    const InstallerSettings& settings = run.settings;
    const RunChoices& choices = run.choices;
    if (run.log.errorText.IsEmpty() && !run.options.runAfterInstall.IsEmpty())
        StartCommandAsUser(run, run.options.runAfterInstall);
    if (choices.openItemChosen) OpenAsUser(run, FolderVariables::Expanded(settings.summaryOpenItem));
    if (choices.runProgramChosen) StartCommandAsUser(run, FolderVariables::Expanded(settings.summaryRunProgram));
    if (choices.viewLogChosen) ViewInstallLog(run);
    if (choices.openPageChosen) OpenAsUser(run, FolderVariables::Expanded(settings.summaryOpenPage));
}

// Whether the run is to be rolled back: Cancel, a failure that undoes it, a
// journal that no longer records.
bool MustRollBack(const RunContext& run) {
    return CancelRequested() || run.state.mustRollBack || (run.journal && run.journal->Failed());
}

[[noreturn]] void EndRolledBack(RunContext& run) {
    const bool cancelled = CancelRequested() && !run.state.mustRollBack;
    RollBackInstallation(run, cancelled ? "The installation was cancelled." : nullptr);
    CloseProgressDialog();
    FinalReport(run, run.choices.reinstall, !cancelled, run.log.errorText);
    ExitInstaller(InstallExitCode(run.choices.flags, cancelled ? InstallEnd::Cancelled : InstallEnd::Finished, true));
}

// Between steps: the run goes on, or is rolled back and ends.
void GoOnUnlessRolledBack(RunContext& run) {
    if (MustRollBack(run)) EndRolledBack(run);
}

}  // namespace

void RollBackInstallation(RunContext& run, const char* reason) {
    run.log.tempFolderNote = "The installation was rolled back; this log was written to the temporary folder.\r\n";
    Journal* journal = run.journal;
    if (!journal) {
        RemoveEmptyFoldersOfRun(run.state);
        if (reason) run.log.errorText.AppendFormat("%s\r\nNothing was installed.\r\n\r\n", reason);
        return;
    }
    run.journal = nullptr;
    journal->Stop();
    String& log = run.log.logText;
    if (!log.IsEmpty() && !log.EndsWithLineBreak()) log.Append("\r\n");
    const int failures = RollBack(journal->Records(), journal->Path(), String(), log);
    if (!run.state.batchesRun.IsEmpty())
        log.AppendFormat("Not undone: %s (batches are not undone).\r\n", run.state.batchesRun.CStr());
    if (reason) run.log.errorText.AppendFormat("%s\r\n", reason);
    run.log.errorText.Append(failures == 0 ? "Everything the installation changed was undone.\r\n\r\n"
                                           : "The installation could not be undone whole: see the lines above.\r\n\r\n");
    ReportCheckpoint("rolled back");
}

void RunInstallSequence(RunContext& run) {
    Journal journal;
    RunBatchesBeforeInstalling(run);
    ShowProgress(run);
    LoadArchive(run);
    if (!BeginTransaction(run, journal)) EndRolledBack(run);
    GoOnUnlessRolledBack(run);
    CreateRunFolders(run);
    RunDeletionRules(run);
    GoOnUnlessRolledBack(run);
    InstallProductFiles(run);
    GoOnUnlessRolledBack(run);
    RegisterSharedFiles(run);
    GoOnUnlessRolledBack(run);
    MakeShortcuts(run);
    SaveUninstallerBackground(run);
    GoOnUnlessRolledBack(run);
    WriteProductRegistration(run);
    GoOnUnlessRolledBack(run);
    AddFolderToSearchPath(run);
    GoOnUnlessRolledBack(run);
    if (!Commit(run, journal)) {
        run.state.mustRollBack = true;
        EndRolledBack(run);
    }
    RunBatchAfterInstalling(run);
    NotifyAndCloseProgress(run);
    WriteFinalReport(run);
    FinishInstallation(run);
    ExitInstaller(InstallExitCode(run.choices.flags, InstallEnd::Finished, !run.log.errorText.IsEmpty()));
}

void FinishInstallation(RunContext& run) {
    bool restart = DecideRestart(run);
    RunExitBatch(run);
    RemoveEmptyFolders(run);
    if (restart) {
        RestartWindows(RestartReasonInstallation);
        return;
    }
    StartChosenPrograms(run);
}
