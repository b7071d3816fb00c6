// The uninstall run (see UninstallRun.h): reading what the installation
// left, the confirmation, the steps in their order (RemovalSteps.h) and the
// end of the run.
#include "app/uninstall/UninstallRun.h"

#include "app/common/BackgroundWindow.h"
#include "app/common/CloseWindows.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallLog.h"
#include "app/common/MessageBoxes.h"
#include "app/common/Notification.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "app/common/RunContext.h"
#include "app/common/RunLock.h"
#include "app/journal/Rollback.h"
#include "app/uninstall/RemovalSteps.h"
#include "app/uninstall/SelfRemoval.h"
#include "app/uninstall/UninstallInfo.h"
#include "format/InstallerSettings.h"
#include "system/FileSystem.h"
#include "system/Process.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"

namespace {

// How long each status text of the run stays readable, outside automatic
// mode.
const int32 kStatusMessageTime = 600;

void ReportToDebugger(UninstallOutcome outcome, const String& message) {
    String text;
    text.AppendFormat("Uninstall result: %s\r\n", UninstallOutcomeName(outcome));
    if (!message.IsEmpty()) {
        // One line: the message's own line breaks become " | ".
        String line(message);
        line.TrimRight();
        line.ReplaceAll("\r\n", " | ");
        line.ReplaceChar('\r', ' ');
        line.ReplaceChar('\n', ' ');
        text.AppendFormat("Uninstall message: %s\r\n", line.CStr());
    }
    DebugOutput(text.CStr());
}

UninstallOutcome EndWith(UninstallOutcome outcome, const String& message, String& outcomeMessage) {
    ReportToDebugger(outcome, message);
    outcomeMessage = message;
    return outcome;
}

// The log /log:"path" asks for: what the run removed, what failed and how
// it ended.
void WriteUninstallLog(const RunContext& run, const String& name, const UninstallInfo& info,
                       UninstallOutcome outcome, const String& message) {
    String text = InstallLogHeaderOfUninstall(name, info.installFolder);
    text.Append(run.log.logText);
    if (!run.log.logText.IsEmpty()) text.Append("\r\n");
    const String& errors = run.log.errorText;
    text.Append(errors);
    text.AppendFormat("Uninstall result: %s\r\n", UninstallOutcomeName(outcome));
    if (!message.IsEmpty() && message != errors) {
        String line(message);
        line.TrimRight();
        text.AppendFormat("%s\r\n", line.CStr());
    }
    WriteRequestedLog(run.options.logPath, name, text);
}

// The folder variables read the run's folders from the key while the run
// lasts, and nothing after it.
struct FolderSourcesOfRun {
    explicit FolderSourcesOfRun(const UninstallInfo& info) {
        FolderVariables::SetSources(&info.installFolder, &info.uninstallFolder, &info.sharedPath,
                                    &info.displayVersion);
    }
    ~FolderSourcesOfRun() { FolderVariables::SetSources(nullptr, nullptr, nullptr, nullptr); }
};

}  // namespace

void EndRemovedRun(const UninstallInfo& info, bool automatic, const String& runningProgram) {
    // The publisher's removal address; there is no install log any more, so
    // a failure goes to the debugger output only.
    StartNotification(info.notifyUrl, info.displayVersion, String());
    const bool restart = info.Has(SettingsFlag::RestartAfterUninstall) &&
                         (automatic || AskYesNo(LookUpString(StringRow::UninstallRestartQuestion).CStr(),
                                                LookUpString(StringRow::QuestionCaption).CStr()));
    // After the question: a batch started before it would give up while
    // the question stands. A restart takes the uninstaller with it.
    RemoveUninstaller(info, runningProgram, restart);
    if (restart) RestartWindows(RestartReasonInstallation);
}

const char* UninstallOutcomeName(UninstallOutcome outcome) {
    switch (outcome) {
        case UninstallOutcome::Removed:
            return "removed";
        case UninstallOutcome::Cancelled:
            return "cancelled";
        case UninstallOutcome::NotInstalled:
            return "not-installed";
        case UninstallOutcome::AccessDenied:
            return "access-denied";
        case UninstallOutcome::InformationDamaged:
            return "damaged";
        case UninstallOutcome::Incomplete:
            return "incomplete";
        case UninstallOutcome::InProgress:
            return "in-progress";
    }
    return "unknown";
}

namespace {

// The run up to its outcome; message is what it ended with. automatic ends
// as the run's mode.
UninstallOutcome RemoveProduct(RunContext& run, UninstallInfo& info, bool& automatic, String& outcomeMessage) {
    InstallerSettings& settings = Settings();
    const CommandLineOptions& options = run.options;
    SetErrorBoxesShown(!automatic);

    String message;
    // Nothing is read or changed while an installation or another removal
    // of the product runs.
    UninstallOutcome outcome = UninstallOutcome::InProgress;
    if (TakeRunLock(options.uninstallName, options.uninstallName, message))
        outcome = ReadUninstallInfo(run, options.uninstallName, info, message);
    // From here on the run is for the scope the key was found in.
    run.scope = info.scope;
    if (outcome != UninstallOutcome::Removed) {
        ShowError(message.CStr());
        return EndWith(outcome, message, outcomeMessage);
    }

    // The run takes its settings from the key: the flags, the names, and
    // the texts Uninstall.DAT brought.
    automatic = automatic || info.Has(SettingsFlag::AutomaticUninstall);
    SetErrorBoxesShown(!automatic || info.Has(SettingsFlag::ShowErrorsInAutomaticMode));
    settings.flags = info.flags;
    settings.productName = info.displayName;
    settings.productVersion = info.displayVersion;
    settings.sharedPath = info.sharedPath;
    settings.minimumMessageTime = kStatusMessageTime;
    run.choices.uninstallerAutoClose = settings.autoClose;
    FolderSourcesOfRun folderSources(info);
    if (!automatic && !info.Has(SettingsFlag::NoBackgroundWindow)) {
        ReadBackgroundSettings(info, settings);
        CreateBackgroundWindow(Handles().instance, nullptr, settings);
    }

    void* redirection = nullptr;
    bool redirectionOff = info.Has(SettingsFlag::NoWow64Redirection) && DisableWow64FsRedirection(&redirection);

    if (!automatic && !AskYesNo(LookUpString(StringRow::UninstallQuestion).CStr(),
                                LookUpString(StringRow::UninstallProgressTitle).CStr())) {
        if (redirectionOff) RevertWow64FsRedirection(redirection);
        return EndWith(UninstallOutcome::Cancelled, String(), outcomeMessage);
    }
    // Only once the user said Yes: No leaves the user's programs open.
    CloseListedWindows(settings.autoClose, AutoCloseEntry::KeepForUninstaller);
    OpenProgressDialog(settings, automatic, true);

    // An installation that was ended part-way is rolled back first (the
    // program that runs stays for its own removal). A new installation's key
    // goes with it: nothing of the product is left. A previous installation
    // is whole again, and is removed as usual.
    if (info.interrupted) {
        UninstallInfo previous;
        UninstallOutcome left = UninstallOutcome::Incomplete;
        if (RecoverInterruptedRun(info.name, info.scope, ProgramPath(), run.log.errorText) != Recovery::Stuck) {
            run.log.errorText.Clear();
            left = ReadUninstallInfo(run, options.uninstallName, previous, message);
        }
        if (left != UninstallOutcome::Removed) {
            if (redirectionOff) RevertWow64FsRedirection(redirection);
            CloseProgressDialog();
            if (left == UninstallOutcome::NotInstalled) {
                if (!automatic) {
                    ShowMessage(LookUpString(StringRow::UninstallDone).CStr(),
                                LookUpString(StringRow::UninstallDoneCaption).CStr(), MB_OK | MB_ICONINFORMATION);
                }
                ReportToDebugger(UninstallOutcome::Removed, String());
                EndRemovedRun(info, automatic, ProgramPath());
                return UninstallOutcome::Removed;
            }
            if (left == UninstallOutcome::Incomplete) message = run.log.errorText;
            ShowError(message.CStr());
            return EndWith(left, message, outcomeMessage);
        }
        info = previous;
    }

    UninstallSession session(run, info, automatic);
    RunFirstUninstallBatch(session);
    RemoveAssociations(session);
    RemoveProductFonts(session);
    RemoveInstallLog(session);
    ReleaseSharedFiles(session);
    RemoveRecordedItems(session);
    RemoveProductStartMenuFolder(session);
    RemoveProductRegistryKey(session);
    RemoveFirewallExceptions(session);
    RemoveInstallFolder(session);
    FinishRemoval(session);

    if (redirectionOff) RevertWow64FsRedirection(redirection);
    if (Handles().progressDialog) {
        WaitMinimumMessageTime();
        CloseProgressDialog();
    }

    const String& errors = run.log.errorText;
    if (!errors.IsEmpty()) {
        String summary = FormatString(StringRow::UninstallErrors, errors);
        if (!automatic || info.Has(SettingsFlag::ShowErrorsInAutomaticMode)) {
            ShowMessage(summary.CStr(), LookUpString(StringRow::QuestionCaption).CStr(), MB_OK | MB_ICONWARNING);
        }
        return EndWith(UninstallOutcome::Incomplete, errors, outcomeMessage);
    }
    if (!automatic) {
        ShowMessage(LookUpString(StringRow::UninstallDone).CStr(), LookUpString(StringRow::UninstallDoneCaption).CStr(),
                    MB_OK | MB_ICONINFORMATION);
    }
    return EndWith(UninstallOutcome::Removed, String(), outcomeMessage);
}

}  // namespace

UninstallOutcome RunUninstall(const CommandLineOptions& options) {
    RunContext run(Settings(), options);
    UninstallInfo info;
    bool automatic = options.automatic;
    String message;
    UninstallOutcome outcome = RemoveProduct(run, info, automatic, message);
    // Before the self-removal, which may restart Windows.
    if (!options.logPath.IsEmpty()) WriteUninstallLog(run, options.uninstallName, info, outcome, message);
    if (outcome == UninstallOutcome::Removed) EndRemovedRun(info, automatic, ProgramPath());
    return outcome;
}
