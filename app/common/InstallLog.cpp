// The installation log texts, the final report and Install.LOG (see
// InstallLog.h).
#include "app/common/InstallLog.h"

#include "app/common/CrashReport.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/SummaryDialog.h"
#include "app/common/WizardState.h"
#include "core/DataStream.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"

InstallLog installLog;

namespace {

// The payload format version this installer reads, named in every header.
const double kInstallerVersion = kFormatVersion;

bool g_testTimeSet = false;
DateTime g_testTime;

DateTime CurrentTime() {
    if (g_testTimeSet) return g_testTime;
    CalendarDateTime now;
    now.Now();
    DateTime time = {now.year, now.month, now.day, now.hour, now.minute, now.second};
    return time;
}

}  // namespace

void AppendFileFailure(String& text, const char* path) {
    text.AppendFormat("%s %s\r\n%s\r\n\r\n", LookUpString(StringRow::CannotWriteFile).CStr(), path ? path : "",
                      LastSystemErrorText().CStr());
}

String InstallLogPath() {
    if (wizardState.uninstallFolder.IsBlank()) return String();
    return JoinPath(wizardState.uninstallFolder, "Install.LOG");
}

void SetInstallLogTimeForTests(const DateTime* time) {
    g_testTimeSet = time != nullptr;
    if (time) g_testTime = *time;
}

String InstallLogHeader(bool reinstall, const DateTime& now) {
    const InstallerSettings& settings = Settings();
    CalendarDateTime date;
    date.FromDateTime(now);
    String header;
    header.AppendFormat("\r\nInstallation log for: %s\r\n", settings.productName.CStr());
    header.AppendFormat("Install date: %s\r\n", date.Format("d-M-yy h:ii:ssap").CStr());
    if (settings.Has(SettingsFlag::CreateUninstaller))
        header.AppendFormat("Install type: %s\r\n", reinstall ? "Reinstall" : "New");
    header.AppendFormat("Install location: %s\r\n", commandLineOptions.installDirectory.CStr());
    header.AppendFormat("Installer version: %.1f\r\n", kInstallerVersion);
    if (!settings.productVersion.IsEmpty())
        header.AppendFormat("Product version: %s\r\n", settings.productVersion.CStr());
    if (!wizardState.existingVersion.IsEmpty())
        header.AppendFormat("Overwriting version: %s\r\n", wizardState.existingVersion.CStr());
    header.AppendFormat("Operating system: %s\r\n", DescribeOs(0).CStr());
    header.Append("\r\n");
    return header;
}

void FinalReport(bool reinstall, bool showMessages, String errors) {
    InstallerSettings& settings = Settings();
    bool automatic = commandLineOptions.automatic;
    String logPath = InstallLogPath();
    bool hadErrors = !errors.IsEmpty();
    bool view = false;

    if (showMessages) {
        if (hadErrors) {
            if (!automatic) {
                view = AskYesNo(FormatString(StringRow::InstallErrors, logPath).CStr(),
                                LookUpString(StringRow::InstallErrorsCaption).CStr());
            }
        } else {
            String done = LookUpString(StringRow::InstallDoneCaption);
            if (!automatic && !settings.Has(SettingsFlag::NoFinalMessage)) {
                // No log will be written, so there is none to offer.
                if (!settings.Has(SettingsFlag::AlwaysWriteLog)) settings.flags &= ~SettingsFlag::OfferLogView;
                if (SummaryHasOffers() && !settings.Has(SettingsFlag::RestartNeeded)) {
                    ShowSummary();
                } else {
                    ShowMessage(LookUpString(StringRow::InstallDone).CStr(), done.CStr(), MB_OK | MB_ICONINFORMATION);
                }
            }
            errors.Append(done);
            errors.Append("\r\n\r\n");
        }
    }

    if (settings.Has(SettingsFlag::AlwaysWriteLog) || hadErrors) {
        String section = InstallLogHeader(reinstall, CurrentTime());
        if (!installLog.logText.IsEmpty()) {
            section.Append(installLog.logText);
            section.Append("\r\n");
        }
        section.Append(errors);
        if (!AppendToFile(logPath, section.CStr())) view = false;
    }

    if (view) ViewInstallLog();
}

void ViewInstallLog() {
    String path = InstallLogPath();
    if (path.IsEmpty()) return;
    String folder = ProgramDirectory();
    if (ShellOpen(path.CStr(), nullptr, folder.IsEmpty() ? nullptr : folder.CStr(), nullptr, SW_SHOWNORMAL)) return;
    String arguments(path);
    arguments.Quote();
    RunProgram(SystemProgramPath("notepad.exe").CStr(), arguments.CStr(), 0, nullptr);
}

int RecordCrash(const CrashRecord& record) {
    MemoryStream report;
    WriteCrashReport(record, report);
    installLog.errorText.Append("\r\nINSTALLER CRASHED!\r\n");
    installLog.errorText.Append(report.Buffer());
    FinalReport(false, false, installLog.errorText);
    return 1;
}
