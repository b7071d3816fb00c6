// Starting as the signed-in user (see StartAsUser.h).
#include "app/common/StartAsUser.h"

#include "app/common/RunContext.h"
#include "system/DesktopShell.h"
#include "system/DiskFile.h"
#include "system/Process.h"
#include "system/SystemInfo.h"

namespace {

// The route was not taken: the note goes to the debugger and to the logs the
// run wrote.
void NoteFallback(const RunContext& run, const String& what, const String& failure) {
    String note;
    note.AppendFormat("Started by the installer: %s (the desktop shell could not start it: %s)\r\n", what.CStr(),
                      failure.CStr());
    DebugOutput(note.CStr());
    if (!run.log.writtenPath.IsEmpty()) AppendToFile(run.log.writtenPath, note.CStr(), UninstallFileSecurity(run.settings));
    if (!run.log.requestedPath.IsEmpty()) AppendToFile(run.log.requestedPath, note.CStr());
}

bool ThroughShell(const String& file, const String& arguments, String& failure) {
    if (!StartThroughDesktopShell(file, arguments, String(), failure)) return false;
    String note;
    note.AppendFormat("Started as the user: %s\r\n", file.CStr());
    DebugOutput(note.CStr());
    return true;
}

}  // namespace

bool StartCommandAsUser(const RunContext& run, const String& commandLine) {
    String file, arguments, failure;
    SplitCommandLine(commandLine, file, arguments);
    if (file.IsEmpty()) return false;
    if (ThroughShell(file, arguments, failure)) return true;
    NoteFallback(run, commandLine, failure);
    return RunProcess(commandLine.CStr(), 0, nullptr) != ProcessNotStarted;
}

bool OpenAsUser(const RunContext& run, const String& item) {
    if (item.IsBlank()) return false;
    String failure;
    if (ThroughShell(item, String(), failure)) return true;
    NoteFallback(run, item, failure);
    return ShellOpen(item.CStr(), nullptr, nullptr, nullptr, SW_SHOWNORMAL);
}
