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

}  // namespace

void RunInstallSequence() {
    const InstallerSettings& settings = Current();
    InstallLog& log = installLog;

    // 1-3. Batches before anything is installed.
    RunInstallationBatch(WithAddition(settings.preInstallBatch, commandLineOptions.preBatchAddition),
                         SettingsFlag::CapturePreBatch, "Pre-Installation Batch");
    if (wizardState.upgrade)
        RunInstallationBatch(settings.upgradeBatch, SettingsFlag::CaptureUpgradeBatch, "Upgrade Batch");
    if (wizardState.reinstall)
        RunInstallationBatch(settings.reinstallBatch, SettingsFlag::CaptureReinstallBatch, "Reinstall Batch");

    // 4. Progress.
    OpenProgressDialog(false);
    SetProgressMessage(8);
    SetProgress(2);

    // 5. The archive (volumes joined, checksums checked), then the uninstall
    // and shared folders. Cancel at a volume request ends the run here.
    if (!LoadInstallerArchive(installRun.archive)) {
        RemoveEmptyFoldersOfRun();
        ExitInstaller(1);
    }
    ReportDecisionsToDebugger();
    if (!settings.uninstallSubdir.IsBlank()) CreateFoldersForRun(wizardState.uninstallFolder);
    if (!settings.sharedPath.IsBlank()) {
        CreateFoldersForRun(settings.sharedPath);
        // Rights on the shared folder: asked for by its own flag, given only
        // where the settings allow granting rights at all.
        if (settings.Has(SettingsFlag::GrantSharedDirectoryRights) && settings.Has(SettingsFlag::GrantDirectoryRights))
            GrantDirectoryAccessLogged(settings.sharedPath.CStr(), log.logText);
    }
    SetProgress(26);

    // 6. Deletions before installing.
    DeleteBeforeInstall();
    SetProgress(27);

    // 7. The product's files. (Pending restart operations on the files just
    // installed are cleaned up here once that step is part of the program.)
    uninstallData.ClearRecords();
    InstallFiles();
    if (installRun.fontInstalled) BroadcastFontChange();
    SetProgress(91);
    SetProgress(92);

    // 8-9. Shared-file counts, COM servers and type libraries.
    SetProgress(93);
    WaitMinimumMessageTime();
    SetProgressMessage(32);
    SetProgress(95);

    // 10. Shortcuts.
    WaitMinimumMessageTime();
    SetProgress(97);

    // 11. The background bitmap for the uninstaller.
    if (settings.Has(SettingsFlag::BackgroundBitmap) && !settings.backgroundBitmap.IsEmpty())
        SaveBackgroundForUninstaller();

    // 12-14. Read-me and licence files; registry keys, associations and
    // firewall exceptions; the autoexec PATH line.
    SetProgress(98);
    SetProgress(99);

    // 15. The uninstaller file, the uninstall key and the settings' values.
    RegisterUninstaller();

    // 16.
    WaitMinimumMessageTime();
    SetProgressMessage(36);
    SetProgress(100);

    // 17. Uninstall.DAT.
    if (settings.Has(SettingsFlag::CreateUninstaller)) {
        String dataPath = JoinPath(wizardState.uninstallFolder, "Uninstall.DAT");
        if (uninstallData.Save()) {
            ProtectUninstallFile(dataPath);
        } else {
            AppendFileFailure(log.errorText, dataPath.CStr());
        }
    }

    // 18. Post-Installation Batch.
    RunInstallationBatch(WithAddition(settings.postInstallBatch, commandLineOptions.postBatchAddition),
                         SettingsFlag::CapturePostBatch, "Post-Installation Batch");

    // 19. (The completion notification goes here.)

    // 20. The desktop may have new icons.
    RefreshDesktop(settings.shortcutMode == 1);
    WaitMinimumMessageTime();
    CloseProgressDialog();

    // 21.
    if (!commandLineOptions.runAfterInstall.IsEmpty())
        log.logText.AppendFormat("Launch on exit: %s\r\n", commandLineOptions.runAfterInstall.CStr());

    // 22. Final report and Install.LOG.
    FinalReport(wizardState.reinstall, true, log.errorText);
    ProtectUninstallFile(InstallLogPath());

    FinishInstallation();
    ExitInstaller(1);
}

void FinishInstallation() {
    const InstallerSettings& settings = Current();
    InstallLog& log = installLog;

    // 23. Restart decision.
    bool restart = false;
    if (settings.Has(SettingsFlag::RestartNeeded)) {
        if (commandLineOptions.automatic && !settings.Has(SettingsFlag::AskBeforeRestart)) {
            restart = true;
        } else {
            restart = AskYesNo(FormatString(37).CStr(), FormatString(20).CStr());
        }
    }

    // 24. Installation-Exit Batch (never captured; hidden on request).
    String exitBatch = WithAddition(settings.exitBatch, commandLineOptions.exitBatchAddition);
    if (!exitBatch.IsBlank()) RunBatch(InstallationFolder(), settings.Has(SettingsFlag::HideExitBatch), exitBatch, nullptr);

    // 25. Folders the run left empty go again.
    RemoveIfEmpty(settings.sharedPath);
    RemoveIfEmpty(wizardState.uninstallFolder);
    RemoveIfEmpty(InstallationFolder());
    if (settings.Has(SettingsFlag::NoWow64Redirection)) RevertWow64FsRedirection(Wow64RedirectionOldValue());

    // 26. The end.
    if (restart) {
        RestartWindows(RestartReasonInstallation);
        return;
    }
    if (log.errorText.IsEmpty() && !commandLineOptions.runAfterInstall.IsEmpty())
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
