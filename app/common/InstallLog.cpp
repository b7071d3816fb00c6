// The installation log texts, the final report and Install.LOG (see
// InstallLog.h).
#include "app/common/InstallLog.h"

#include "app/common/CrashReport.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgramHandles.h"
#include "app/common/StartAsUser.h"
#include "app/common/SummaryDialog.h"
#include "app/common/RunContext.h"
#include "core/DataStream.h"
#include "format/InstallerSettings.h"
#include "app/common/UninstallFileText.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"

namespace {

// The payload format version this installer reads, named in every header.
const double kInstallerVersion = kFormatVersion;

// While this is set, CurrentTime returns g_testTime instead of the clock, which makes the install
// date in the header repeatable.
bool g_testTimeSet = false;
DateTime g_testTime;

// A new file of a name nobody could have prepared in the temporary folder
// (which, under the system account, is one that users may write to).
String NewFileInTemp(const String& product, const char* text) {
    String base = product.IsBlank() ? String("Installation") : product;
    for (int32 i = 0; i < base.Length(); ++i) {
        if (strchr("\\/:*?\"<>|", base.CharAt(i)) || static_cast<unsigned char>(base.CharAt(i)) < 32) {
            *base.PointerAt(i) = '_';
        }
    }
    const String folder = TempDirectory();
    for (int attempt = 0; attempt < 4; ++attempt) {
        unsigned char random[4];
        if (!SystemRandomBytes(random, sizeof(random))) return String();
        String path = JoinPath(folder, base);
        path.AppendFormat(" Install %02x%02x%02x%02x.LOG", random[0], random[1], random[2], random[3]);
        DiskFile file;
        if (file.Open(path.CStr(), CreateNew, FILE_ATTRIBUTE_NORMAL) != FileErrorCode::Success) continue;
        const int32 length = static_cast<int32>(strlen(text));
        if (file.Write(text, length)) return path;
        file.Close();
        RemoveFile(path, DeleteNow);
        return String();
    }
    return String();
}

DateTime CurrentTime() {
    if (g_testTimeSet) return g_testTime;
    CalendarDateTime now;
    now.Now();
    DateTime time = {now.year, now.month, now.day, now.hour, now.minute, now.second};
    return time;
}

}  // namespace

// The reason is read from the last system error during this call, so call it directly after the
// failed file operation, before another system call replaces the error.
void AppendFileFailure(String& text, const char* path) {
    text.AppendFormat("%s %s\r\n%s\r\n\r\n", LookUpString(StringRow::CannotWriteFile).CStr(), path ? path : "",
                      LastSystemErrorText().CStr());
}

// The time is copied, so the caller's object may go away afterwards; null returns to the clock.
void SetInstallLogTimeForTests(const DateTime* time) {
    g_testTimeSet = time != nullptr;
    if (time) g_testTime = *time;
}

// Depends only on its arguments and the system description, the time being passed in. Lines
// without a value, such as an unknown product version, are left out instead of printed empty.
String InstallLogHeader(const RunContext& run, bool reinstall, const DateTime& now) {
    const InstallerSettings& settings = run.settings;
    CalendarDateTime date;
    date.FromDateTime(now);
    String header;
    header.AppendFormat("\r\nInstallation log for: %s\r\n", settings.productName.CStr());
    header.AppendFormat("Install date: %s\r\n", date.Format("d-M-yy h:ii:ssap").CStr());
    if (run.Has(SettingsFlag::CreateUninstaller))
        header.AppendFormat("Install type: %s\r\n", reinstall ? "Reinstall" : "New");
    header.AppendFormat("Install location: %s\r\n", run.choices.installationFolder.CStr());
    header.AppendFormat("Installer version: %.1f\r\n", kInstallerVersion);
    if (!settings.productVersion.IsEmpty())
        header.AppendFormat("Product version: %s\r\n", settings.productVersion.CStr());
    if (!run.choices.existingVersion.IsEmpty())
        header.AppendFormat("Overwriting version: %s\r\n", run.choices.existingVersion.CStr());
    header.AppendFormat("Operating system: %s\r\n", DescribeOs(0).CStr());
    header.Append("\r\n");
    return header;
}

String InstallLogHeaderOfUninstall(const String& product, const String& installFolder) {
    CalendarDateTime date;
    date.FromDateTime(CurrentTime());
    String header;
    header.AppendFormat("Uninstall log for: %s\r\n", product.CStr());
    header.AppendFormat("Uninstall date: %s\r\n", date.Format("d-M-yy h:ii:ssap").CStr());
    if (!installFolder.IsEmpty()) header.AppendFormat("Install location: %s\r\n", installFolder.CStr());
    header.AppendFormat("Operating system: %s\r\n\r\n", DescribeOs(0).CStr());
    return header;
}

void FinalReport(RunContext& run, bool reinstall, bool showMessages, String errors) {
    bool automatic = run.automatic;
    String logPath = run.InstallLogPath();
    bool hadErrors = !errors.IsEmpty();
    bool view = false;

    bool askAboutErrors = false;
    if (showMessages) {
        if (hadErrors) {
            // Asked once the log is written: the question names where it is.
            askAboutErrors = !automatic;
        } else {
            String done = LookUpString(StringRow::InstallDoneCaption);
            if (!automatic && !run.Has(SettingsFlag::NoFinalMessage)) {
                // No log will be written, so there is none to offer.
                if (!run.Has(SettingsFlag::AlwaysWriteLog)) run.choices.flags &= ~SettingsFlag::OfferLogView;
                if (SummaryHasOffers(run) && !run.Has(SettingsFlag::RestartNeeded)) {
                    ShowSummary(run);
                } else {
                    ShowMessage(LookUpString(StringRow::InstallDone).CStr(), done.CStr(), MB_OK | MB_ICONINFORMATION);
                }
            }
            errors.Append(done);
            errors.Append("\r\n\r\n");
        }
    }

    const bool installLog = run.Has(SettingsFlag::AlwaysWriteLog) || hadErrors;
    const String& requested = run.options.logPath;
    if (installLog || !requested.IsEmpty()) {
        String section = InstallLogHeader(run, reinstall, CurrentTime());
        if (!run.log.logText.IsEmpty()) {
            section.Append(run.log.logText);
            section.Append("\r\n");
        }
        section.Append(errors);
        if (installLog) WriteInstallLog(run, section);
        if (!requested.IsEmpty()) run.log.requestedPath = WriteRequestedLog(requested, run.settings.productName, section);
    }
    if (askAboutErrors) {
        const String& shown = run.log.writtenPath.IsEmpty() ? logPath : run.log.writtenPath;
        view = AskYesNo(FormatString(StringRow::InstallErrors, shown).CStr(),
                        LookUpString(StringRow::InstallErrorsCaption).CStr());
    }
    if (view && run.log.writtenPath.IsEmpty()) view = false;

    if (view) ViewInstallLog(run);
}

void ReportRefusal(RunContext& run, const String& message) {
    ShowError(message.CStr());
    String& errors = run.log.errorText;
    errors.Append(message);
    errors.Append("\r\nNothing was installed.\r\n\r\n");
    FinalReport(run, run.choices.reinstall, false, errors);
}

void WriteInstallLog(RunContext& run, const String& section) {
    const String path = run.log.tempFolderNote.IsEmpty() ? run.InstallLogPath() : String();
    // An earlier installation's log holds the ANSI code page: made UTF-8
    // before this run's section joins it.
    if (!path.IsEmpty() && run.choices.previousFound && !run.choices.previousFilesUtf8 &&
        ConvertToUtf8FileText(path, UninstallFileSecurity(run.settings))) {
        run.choices.previousFilesUtf8 = true;
    }
    if (!path.IsEmpty() && AppendToFile(path, section.CStr(), UninstallFileSecurity(run.settings))) {
        run.log.writtenPath = path;
        return;
    }
    // Written somewhere all the same, with a line that says why here.
    String text;
    if (!run.log.tempFolderNote.IsEmpty()) {
        text = run.log.tempFolderNote;
    } else {
        String reason = path.IsEmpty() ? String("the uninstall folder is not known") : LastSystemErrorText();
        reason.TrimRight();
        text.AppendFormat("Install.LOG could not be written%s%s: %s\r\nThis log was written to the temporary "
                          "folder instead.\r\n",
                          path.IsEmpty() ? "" : " to ", path.CStr(), reason.CStr());
    }
    text.Append(section);
    run.log.writtenPath = NewFileInTemp(run.settings.productName, text.CStr());
}

String WriteRequestedLog(const String& path, const String& product, const String& text) {
    if (WriteFileReplacing(path, text)) return path;
    String reason = LastSystemErrorText();
    reason.TrimRight();
    String moved;
    moved.AppendFormat("The log could not be written to %s: %s\r\nThis log was written to the temporary folder "
                       "instead.\r\n",
                       path.CStr(), reason.CStr());
    moved.Append(text);
    return NewFileInTemp(product, moved.CStr());
}

void ViewInstallLog(const RunContext& run) {
    String path = run.log.writtenPath.IsEmpty() ? run.InstallLogPath() : run.log.writtenPath;
    if (path.IsEmpty()) return;
    if (OpenAsUser(run, path)) return;
    String arguments(path);
    arguments.Quote();
    RunProgram(SystemProgramPath("notepad.exe").CStr(), arguments.CStr(), 0, nullptr);
}

// Earlier errors stay ahead of the crash text. As errorText is then never empty, FinalReport
// writes the log even without AlwaysWriteLog, and showMessages is false so that no window opens in
// the crashed process. The 1 tells the exception filter to end the process.
int RecordCrash(RunContext& run, const CrashRecord& record) {
    MemoryStream report;
    WriteCrashReport(record, report);
    run.log.errorText.Append("\r\nINSTALLER CRASHED!\r\n");
    run.log.errorText.Append(report.Buffer());
    FinalReport(run, false, false, run.log.errorText);
    return 1;
}
