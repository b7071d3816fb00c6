// Firewall exceptions: the installation step and its undo (see Firewall.h).
#include "app/install/Firewall.h"

#include "app/common/UninstallFileText.h"
#include "app/common/FolderVariables.h"
#include "app/common/GuardedThread.h"
#include "app/common/RunContext.h"
#include "app/journal/Journal.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "system/DiskFile.h"
#include "system/WideText.h"
#include "system/Windows.h"

namespace {

// The fields of a firewall line (its line break removed); false unless there
// are exactly four.
bool SplitFields(const String& line, Array<String>& fields) {
    fields.Clear();
    String text(line);
    text.TrimRight("\r\n");
    // A semicolon inside a name or path makes a fifth field, and the line is then rejected as a
    // whole.
    return String::SplitToList(text.CStr(), ';', fields) == 4;
}

// Decides how a line's target is read: "8080" is a port, while anything with another character in
// it, such as "C:\App\a.exe", is a program path.
bool IsPortNumber(const String& text) { return !text.IsEmpty() && text.IsAllDigits(); }

// Opens the port for the protocols of the mask that are not open yet; the
// mask of those it opened.
int32 OpenPortForProtocols(RunContext& run, Firewall& firewall, int32 port, int32 mask, const String& name) {
    static const struct {
        int32 bit;
        int32 protocol;
    } kProtocols[] = {{1, Firewall::Tcp}, {2, Firewall::Udp}};
    int32 opened = 0;
    for (const auto& entry : kProtocols) {
        if (!(mask & entry.bit)) continue;
        bool enabled = false;
        if (firewall.IsPortOpen(port, entry.protocol, enabled) == 0 && enabled) continue;
        if (!RecordChange(run, FirewallRecord, String::FromInt(port), String::FromInt(entry.bit))) continue;
        const int code = firewall.OpenPort(port, entry.protocol, name);
        if (code != 0) {
            run.log.logText.AppendFormat("Failed to open firewall port %d, code %d\r\n", static_cast<int>(port), code);
        } else {
            opened |= entry.bit;
        }
    }
    return opened;
}

// Authorizes the program; true when this run made its exception.
bool AddProgramException(RunContext& run, Firewall& firewall, const String& path, const String& name) {
    if (!FileExists(path)) {
        run.log.logText.AppendFormat("Failed to add firewall exception for \"%s\": file does not exist\r\n",
                                     path.CStr());
        return false;
    }
    bool enabled = false;
    if (firewall.IsProgramAuthorized(path, enabled) == 0 && enabled) return false;
    if (!RecordChange(run, FirewallRecord, path)) return false;
    const int code = firewall.AddProgram(path, name);
    if (code != 0) {
        run.log.logText.AppendFormat("Failed to add firewall exception for \"%s\", code %d\r\n", path.CStr(), code);
        return false;
    }
    return true;
}

// The lines of the list, the last one also without a line break.
Array<String> ListLines(const String& list) {
    Array<String> lines;
    int32 start = 0;
    while (start < list.Length()) {
        int32 end = list.FindChar('\n', start);
        if (end < 0) end = list.Length();
        // Cuts at the line feed only; a carriage return stays at the end of the line until
        // SplitFields trims it. "a\r\nb" gives "a\r" and "b".
        lines.Append(String(list.PointerAt(start), end - start));
        start = end + 1;
    }
    return lines;
}

struct FirewallStep {
    RunContext& run;
    Firewall& firewall;
};

// The list's exceptions, each line checked already.
DWORD WINAPI AddListedExceptions(void* parameter) {
    RunContext& run = static_cast<FirewallStep*>(parameter)->run;
    Firewall& firewall = static_cast<FirewallStep*>(parameter)->firewall;
    const int connected = firewall.Connect();
    if (connected != 0) {
        run.log.logText.AppendFormat("Failed to connect to the firewall service: code %d\r\n", connected);
        return 0;
    }
    Array<String> fields;
    for (const String& line : ListLines(run.settings.firewallList)) {
        SplitFields(line, fields);
        const String& name = fields[1];
        const bool kept = fields[3].FindChar('1') >= 0;
        if (IsPortNumber(fields[0])) {
            const int32 port = fields[0].ToInt();
            const int32 opened = OpenPortForProtocols(run, firewall, port, fields[2].ToInt(), name);
            if (opened != 0 && !kept) {
                run.uninstallData.firewallText.AppendFormat("%s;%s;%d;%s\r\n", fields[0].CStr(), name.CStr(),
                                                            static_cast<int>(opened), fields[3].CStr());
            }
        } else {
            const String path = FolderVariables::Expanded(fields[0]);
            if (AddProgramException(run, firewall, path, name) && !kept) {
                run.uninstallData.firewallText.AppendFormat("%s;%s;%s;%s\r\n", path.CStr(), name.CStr(),
                                                            fields[2].CStr(), fields[3].CStr());
            }
        }
    }
    firewall.Disconnect();
    return 0;
}

}  // namespace

void AddFirewallExceptions(RunContext& run, Firewall& firewall) {
    const String& list = run.settings.firewallList;
    // A reinstallation rewrites Uninstall.DAT: the exceptions the earlier
    // run opened (its [Firewall] section, the file's last) stay recorded
    // when this run's list names them again, whether or not this run finds
    // them open already. The others are taken over at the commit.
    String previous;
    if (run.choices.reinstall && ReadUninstallFileText(run.UninstallDataPath(), run.choices.previousFilesUtf8,
                                                       previous) == FileErrorCode::Success) {
        int32 at = previous.Find("\r\n[Firewall]\r\n");
        Array<String> fields, listed;
        for (const String& line : ListLines(at >= 0 ? String(previous.CStr() + at + 14) : String())) {
            if (!SplitFields(line, fields)) continue;
            const String target = fields[0];
            bool named = false;
            for (const String& entry : ListLines(list)) {
                named = named || (SplitFields(entry, listed) && FolderVariables::Expanded(listed[0]).CompareNoCase(target) == 0);
            }
            if (!named) continue;
            run.uninstallData.firewallText.Append(line);
            run.uninstallData.firewallText.Append("\n");
        }
    }
    if (list.IsEmpty()) return;
    // A damaged list ends the run before any exception is opened.
    Array<String> fields;
    for (const String& line : ListLines(list)) {
        if (!SplitFields(line, fields)) ReportCorruptInstaller(kCorruptFirewallLine);
    }
    // The firewall's components run on a guarded thread: a crash there
    // ends this step, silently, and the installation goes on.
    FirewallStep step = {run, firewall};
    RunGuarded(AddListedExceptions, &step);
}

void AddFirewallExceptions(RunContext& run) { AddFirewallExceptions(run, SystemFirewall()); }

void RemoveFirewallExceptions(const Array<String>& lines, Firewall& firewall, Array<String>& left) {
    if (lines.IsEmpty()) return;
    if (firewall.Connect() != 0) {
        for (const String& line : lines) left.Append(line);
        return;
    }
    Array<String> fields;
    for (const String& line : lines) {
        if (!SplitFields(line, fields)) continue;
        if (IsPortNumber(fields[0])) {
            const int32 port = fields[0].ToInt();
            const int32 mask = fields[2].ToInt();
            // Collects the protocols that could not be closed. With mask 3, TCP closed and UDP
            // refused, it ends as 2 and the line left over asks for UDP alone.
            int32 stays = 0;
            if ((mask & 1) && firewall.ClosePort(port, Firewall::Tcp) != 0) stays |= 1;
            if ((mask & 2) && firewall.ClosePort(port, Firewall::Udp) != 0) stays |= 2;
            // Only the protocols still open are tried again.
            if (stays != 0) {
                left.Append(String::Format("%s;%s;%d;%s", fields[0].CStr(), fields[1].CStr(), static_cast<int>(stays),
                                           fields[3].CStr()));
            }
        } else if (firewall.RemoveProgram(FolderVariables::Expanded(fields[0])) != 0) {
            left.Append(line);
        }
    }
    firewall.Disconnect();
}
