// The installation sequence: one straight run of steps in a fixed order,
// from the batches before installing to the end of the process. A step that
// fails writes its lines into the log texts and the next step runs; only a
// corrupt archive (through the numbered message) and Cancel at a volume
// request end the run early.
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
#include "app/install/Associations.h"
#include "app/install/Firewall.h"
#include "app/install/PendingRenameCleanup.h"
#include "app/install/ProductFiles.h"
#include "app/install/RegistryEntries.h"
#include "app/install/SearchPath.h"
#include "app/install/SharedFiles.h"
#include "app/install/Shortcuts.h"
#include "app/install/UninstallRegistration.h"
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
    if (text.IsBlank()) return;
    RunBatch(run.log, run.automatic, run.choices.installationFolder, run.Has(captureFlag), text, title);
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
    if (!settings.uninstallSubdir.IsBlank()) CreateFoldersForRun(run.state, run.choices.uninstallFolder);
    if (!settings.sharedPath.IsBlank()) {
        CreateFoldersForRun(run.state, settings.sharedPath);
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

// The product's files; then the restart must neither delete nor overwrite
// the files just written. (A file that waits for the restart itself is not
// among them, so its own pending move stays.)
void InstallProductFiles(RunContext& run) {
    run.uninstallData.ClearRecords();
    // Before the first file lands in it, the uninstall folder of its own
    // gets its protected rights.
    ProtectUninstallFolder(run);
    RecordFoldersAboveInstallation(run);
    WriteUninstallerFile(run);
    InstallFiles(run);
    if (run.state.fontInstalled) BroadcastFontChange();
    SetProgress(91);
    CleanPendingRenames(run.state.installedFiles, &run.log.logText);
    SetProgress(92);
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

// The uninstaller file, the uninstall key and the settings' values.
void RegisterUninstallation(RunContext& run) {
    RegisterUninstaller(run);
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressFinishing);
    SetProgress(100);
}

// Made with its rights (UninstallFileSecurity), like the uninstaller and
// Install.LOG.
void SaveUninstallData(RunContext& run) {
    if (!run.Has(SettingsFlag::CreateUninstaller)) return;
    if (!run.uninstallData.Save(run)) AppendFileFailure(run.log.errorText, run.UninstallDataPath().CStr());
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
        RunProcess(run.options.runAfterInstall.CStr(), 0, nullptr);
    if (choices.openItemChosen) {
        String item = FolderVariables::Expanded(settings.summaryOpenItem);
        ShellOpen(item.CStr(), nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    }
    if (choices.runProgramChosen) {
        String program = FolderVariables::Expanded(settings.summaryRunProgram);
        RunProcess(program.CStr(), 0, nullptr);
    }
    if (choices.viewLogChosen) ViewInstallLog(run);
    if (choices.openPageChosen) {
        String page = FolderVariables::Expanded(settings.summaryOpenPage);
        ShellOpen(page.CStr(), nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    }
}

}  // namespace

void RunInstallSequence(RunContext& run) {
    RunBatchesBeforeInstalling(run);
    ShowProgress(run);
    LoadArchive(run);
    CreateRunFolders(run);
    RunDeletionRules(run);
    InstallProductFiles(run);
    RegisterSharedFiles(run);
    MakeShortcuts(run);
    SaveUninstallerBackground(run);
    WriteProductRegistration(run);
    AddFolderToSearchPath(run);
    RegisterUninstallation(run);
    SaveUninstallData(run);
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
