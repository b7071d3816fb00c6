// The installation sequence: one straight run of steps in a fixed order,
// from the batches before installing to the end of the process. A step that
// fails writes its lines into the log texts and the next step runs; only a
// corrupt archive (through the numbered message) and Cancel at a volume
// request end the run early.
//
// The steps whose modules are not part of the program yet (shared-file
// counts and COM registration, shortcuts, read-me and licence files, the
// product's registry keys, file associations, firewall exceptions, the
// autoexec PATH line, the clean-up of pending restart operations and the
// completion notification) keep their places and progress figures below.
#include "app/install/InstallSequence.h"

#include "app/common/Batch.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallLog.h"
#include "app/common/InstallRunState.h"
#include "app/common/InstallerPayload.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "app/common/UninstallDataFile.h"
#include "app/common/WizardState.h"
#include "app/install/ProductFiles.h"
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

const InstallerSettings& Current() { return Settings(); }
bool Has(uint64 flag) { return Settings().Has(flag); }
const String& InstallationFolder() { return commandLineOptions.installDirectory; }

// A batch with a command-line addition: the settings' text ends in a line
// break before the addition (an empty text thus becomes CR LF).
String WithAddition(const String& text, const String& addition) {
    String joined(text);
    if (!joined.EndsWithLineBreak()) joined.Append("\r\n");
    joined.Append(addition);
    return joined;
}

void RunInstallationBatch(const String& text, uint64 captureFlag, const char* title) {
    if (text.IsBlank()) return;
    RunBatch(InstallationFolder(), Has(captureFlag), text, title);
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// What the front end decided and the archive found, for a debugger attached
// to the installer (and the tests that run it that way).
void ReportDecisionsToDebugger() {
    const InstallerSettings& settings = Current();
    String text;
    text.AppendFormat("Product: %s %s\r\n", settings.productName.CStr(), settings.productVersion.CStr());
    text.AppendFormat("Automatic mode: %s\r\n", YesNo(commandLineOptions.automatic));
    text.AppendFormat("Installation directory: %s\r\n", InstallationFolder().CStr());
    text.AppendFormat("Uninstall folder: %s\r\n", wizardState.uninstallFolder.CStr());
    text.AppendFormat("Shared folder: %s\r\n", settings.sharedPath.CStr());
    text.AppendFormat("Start menu folder: %s\r\n", settings.startMenuFolder.CStr());
    text.AppendFormat("Previous installation: %s\r\n", YesNo(wizardState.previousFound));
    text.AppendFormat("Previous location: %s\r\n", wizardState.previousLocation.CStr());
    text.AppendFormat("Existing version: %s\r\n", wizardState.existingVersion.CStr());
    text.AppendFormat("Reinstall: %s\r\n", YesNo(wizardState.reinstall));
    text.AppendFormat("Upgrade: %s\r\n", YesNo(wizardState.upgrade));
    text.AppendFormat("Required space: %s\r\n", String::FromInt64(wizardState.requiredSpace).CStr());
    text.AppendFormat("Create uninstaller: %s\r\n", YesNo(settings.Has(SettingsFlag::CreateUninstaller)));
    text.AppendFormat("Uninstaller image: %d bytes\r\n", installRun.uninstallerImage.Length());
    text.AppendFormat("Archive: %s bytes\r\n", String::FromInt64(installRun.archive.cursor.Length()).CStr());
    OutputDebugStringA(text.CStr());
}

// Removes a folder of the run when nothing was left in it.
void RemoveIfEmpty(const String& folder) {
    String path(folder);
    path.RemoveTrailingRun('\\');
    if (path.Length() > 3) RemoveFolder(path);
}

String Expanded(const String& text) {
    String copy(text);
    FolderVariables::Expand(copy);
    return copy;
}

// ---------------------------------------------------------------------------
// The steps, in their order.

// The Pre-Installation Batch with the command line's addition, then the
// Upgrade and Reinstall Batches where they apply.
void RunBatchesBeforeInstalling() {
    const InstallerSettings& settings = Current();
    RunInstallationBatch(WithAddition(settings.preInstallBatch, commandLineOptions.preBatchAddition),
                         SettingsFlag::CapturePreBatch, "Pre-Installation Batch");
    if (wizardState.upgrade)
        RunInstallationBatch(settings.upgradeBatch, SettingsFlag::CaptureUpgradeBatch, "Upgrade Batch");
    if (wizardState.reinstall)
        RunInstallationBatch(settings.reinstallBatch, SettingsFlag::CaptureReinstallBatch, "Reinstall Batch");
}

void ShowProgress() {
    OpenProgressDialog(false);
    SetProgressMessage(StringRow::ProgressPreparing);
    SetProgress(2);
}

// The archive, volumes joined and checksums checked. Cancel at a volume
// request ends the run here, before anything is installed.
void LoadArchive() {
    if (!LoadInstallerArchive(installRun.archive)) {
        RemoveEmptyFoldersOfRun();
        ExitInstaller(1);
    }
    ReportDecisionsToDebugger();
}

// The uninstall folder and the shared folder, with the shared folder's
// rights: asked for by its own flag, given only where the settings allow
// granting rights at all.
void CreateRunFolders() {
    const InstallerSettings& settings = Current();
    if (!settings.uninstallSubdir.IsBlank()) CreateFoldersForRun(wizardState.uninstallFolder);
    if (!settings.sharedPath.IsBlank()) {
        CreateFoldersForRun(settings.sharedPath);
        if (settings.Has(SettingsFlag::GrantSharedDirectoryRights) && settings.Has(SettingsFlag::GrantDirectoryRights))
            GrantDirectoryAccessLogged(settings.sharedPath.CStr(), installLog.logText);
    }
    SetProgress(26);
}

void RunDeletionRules() {
    DeleteBeforeInstall();
    SetProgress(27);
}

// The product's files. (Pending restart operations on the files just
// installed are cleaned up here once that step is part of the program.)
void InstallProductFiles() {
    uninstallData.ClearRecords();
    // Before the first file lands in it, the uninstall folder of its own
    // gets its protected rights.
    ProtectUninstallFolder();
    InstallFiles();
    if (installRun.fontInstalled) BroadcastFontChange();
    SetProgress(91);
    SetProgress(92);
}

// Shared-file counts, COM servers and type libraries: their progress
// figures until the step is part of the program.
void RegisterSharedFiles() {
    SetProgress(93);
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressRegistering);
    SetProgress(95);
}

// Shortcuts: their progress figures until the step is part of the program.
void CreateShortcuts() {
    WaitMinimumMessageTime();
    SetProgress(97);
}

void SaveUninstallerBackground() {
    const InstallerSettings& settings = Current();
    if (settings.Has(SettingsFlag::BackgroundBitmap) && !settings.backgroundBitmap.IsEmpty())
        SaveBackgroundForUninstaller();
}

// Read-me and licence files, the product's registry keys, associations and
// firewall exceptions, the autoexec PATH line: their progress figures until
// the steps are part of the program.
void WriteProductRegistration() {
    SetProgress(98);
    SetProgress(99);
}

// The uninstaller file, the uninstall key and the settings' values.
void RegisterUninstallation() {
    RegisterUninstaller();
    WaitMinimumMessageTime();
    SetProgressMessage(StringRow::ProgressFinishing);
    SetProgress(100);
}

void SaveUninstallData() {
    if (!Has(SettingsFlag::CreateUninstaller)) return;
    String dataPath = JoinPath(wizardState.uninstallFolder, "Uninstall.DAT");
    if (uninstallData.Save()) {
        ProtectUninstallFile(dataPath);
    } else {
        AppendFileFailure(installLog.errorText, dataPath.CStr());
    }
}

void RunBatchAfterInstalling() {
    const InstallerSettings& settings = Current();
    RunInstallationBatch(WithAddition(settings.postInstallBatch, commandLineOptions.postBatchAddition),
                         SettingsFlag::CapturePostBatch, "Post-Installation Batch");
}

// The completion notification goes here once it is part of the program;
// then the desktop may have new icons.
void CloseProgress() {
    RefreshDesktop(Current().shortcutMode == 1);
    WaitMinimumMessageTime();
    CloseProgressDialog();
}

// The final report and Install.LOG, which names the /r program first.
void WriteFinalReport() {
    InstallLog& log = installLog;
    if (!commandLineOptions.runAfterInstall.IsEmpty())
        log.logText.AppendFormat("Launch on exit: %s\r\n", commandLineOptions.runAfterInstall.CStr());
    FinalReport(wizardState.reinstall, true, log.errorText);
    ProtectUninstallFile(InstallLogPath());
}

// Asked unless automatic mode without AskBeforeRestart.
bool DecideRestart() {
    if (!Has(SettingsFlag::RestartNeeded)) return false;
    if (commandLineOptions.automatic && !Has(SettingsFlag::AskBeforeRestart)) return true;
    return AskYesNo(FormatString(StringRow::RestartQuestion).CStr(), FormatString(StringRow::QuestionCaption).CStr());
}

// The Installation-Exit Batch: never captured, hidden on request.
void RunExitBatch() {
    const InstallerSettings& settings = Current();
    String exitBatch = WithAddition(settings.exitBatch, commandLineOptions.exitBatchAddition);
    if (!exitBatch.IsBlank())
        RunBatch(InstallationFolder(), settings.Has(SettingsFlag::HideExitBatch), exitBatch, nullptr);
}

// Folders the run left empty go again.
void RemoveEmptyFolders() {
    const InstallerSettings& settings = Current();
    RemoveIfEmpty(settings.sharedPath);
    RemoveIfEmpty(wizardState.uninstallFolder);
    RemoveIfEmpty(InstallationFolder());
    if (settings.Has(SettingsFlag::NoWow64Redirection)) RevertWow64FsRedirection(Wow64RedirectionOldValue());
}

// The /r program, only when no step failed, and the summary's choices.
void StartChosenPrograms() {
    const InstallerSettings& settings = Current();
    if (installLog.errorText.IsEmpty() && !commandLineOptions.runAfterInstall.IsEmpty())
        RunProcess(commandLineOptions.runAfterInstall.CStr(), 0, nullptr);
    if (wizardState.openItemChosen) {
        String item = Expanded(settings.summaryOpenItem);
        ShellOpen(item.CStr(), nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    }
    if (wizardState.runProgramChosen) {
        String program = Expanded(settings.summaryRunProgram);
        RunProcess(program.CStr(), 0, nullptr);
    }
    if (wizardState.viewLogChosen) ViewInstallLog();
    if (wizardState.openPageChosen) {
        String page = Expanded(settings.summaryOpenPage);
        ShellOpen(page.CStr(), nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    }
}

}  // namespace

void RunInstallSequence() {
    RunBatchesBeforeInstalling();
    ShowProgress();
    LoadArchive();
    CreateRunFolders();
    RunDeletionRules();
    InstallProductFiles();
    RegisterSharedFiles();
    CreateShortcuts();
    SaveUninstallerBackground();
    WriteProductRegistration();
    RegisterUninstallation();
    SaveUninstallData();
    RunBatchAfterInstalling();
    CloseProgress();
    WriteFinalReport();
    FinishInstallation();
    ExitInstaller(1);
}

void FinishInstallation() {
    bool restart = DecideRestart();
    RunExitBatch();
    RemoveEmptyFolders();
    if (restart) {
        RestartWindows(RestartReasonInstallation);
        return;
    }
    StartChosenPrograms();
}
