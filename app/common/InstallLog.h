// The installation's two texts: logText (what was done) and errorText (what
// the user is told went wrong). Every installation step appends to them; the
// final report shows them and appends both, behind a header, to Install.LOG
// in the uninstall folder. The crash routine of the installation writes its
// report through the same path.
#pragma once

#include "core/String.h"
#include "core/TextFormat.h"

struct CrashRecord;
struct RunContext;

struct InstallLog {
    String logText;
    String errorText;
    // Where the final report's section went: Install.LOG in the uninstall
    // folder, or the file in the temporary folder that took its place.
    // Empty while none was written.
    String writtenPath;
    // Not empty for a run that was rolled back or ended before its commit:
    // its log goes to the temporary folder after this line, and the
    // Install.LOG of an earlier installation stays as it was.
    String tempFolderNote;
    // Where the section went that /log:"path" asked for (that path, or the
    // file in the temporary folder that took its place); empty without one.
    String requestedPath;
};

// Appends "<CannotWriteFile> <path>\r\n<last system error text>\r\n\r\n" to text.
void AppendFileFailure(String& text, const char* path);

// The end of an installation: with showMessages, the question about the
// errors, or the summary dialog / completion box; then, when the settings
// ask for a log or there were errors, one section (header, logText, errors)
// appended to Install.LOG; the same section, always, to the file /log:
// names; finally the log is opened when the user asked.
// errors is a copy of errorText. The question about the errors names the
// file the log went to.
void FinalReport(RunContext& run, bool reinstall, bool showMessages, String errors);

// A refusal that ends an installation before anything was written: the
// message goes to an error box where those are shown (ShowError), and with
// "Nothing was installed." to errorText and into the log, which goes to the
// temporary folder while the uninstall folder is not known.
void ReportRefusal(RunContext& run, const String& message);

// Appends section to Install.LOG in the uninstall folder. When that cannot
// be written (the folder is not known or was never made, a full disk, no
// rights), and for a run that was rolled back, the section goes, after a
// line that says so and why, to a new file of a random name in the
// temporary folder. Sets log.writtenPath (empty when neither could be
// written).
void WriteInstallLog(RunContext& run, const String& section);

// The log the caller asked for with /log:"path": text replaces what the file
// held. A file that cannot be written does not stop the run: the text goes,
// after a line that says so and why, to a new file in the temporary folder.
// Returns where it went (empty when nowhere).
String WriteRequestedLog(const String& path, const String& product, const String& text);

// Opens the log (log.writtenPath, else Install.LOG) as the user
// (StartAsUser.h), or with the system's notepad.exe.
void ViewInstallLog(const RunContext& run);

// The crash routine of an installation run: the crash marker and report go
// to errorText and into Install.LOG, without any message box. Returns 1:
// the process ends.
int RecordCrash(RunContext& run, const CrashRecord& record);

// The header of one log section at the given local time.
String InstallLogHeader(const RunContext& run, bool reinstall, const DateTime& now);
// The header of the log of an uninstall run, at the header's clock.
String InstallLogHeaderOfUninstall(const String& product, const String& installFolder);
// Replaces the clock of the header (null: the clock again).
void SetInstallLogTimeForTests(const DateTime* time);
