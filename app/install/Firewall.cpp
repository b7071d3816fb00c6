// Firewall exceptions and the system's firewall (see Firewall.h).
#include "app/install/Firewall.h"

#include "app/common/UninstallFileText.h"
#include "app/common/FolderVariables.h"
#include "app/common/GuardedThread.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "format/PayloadContainer.h"
#include "format/PayloadFormat.h"
#include "system/ComInterface.h"
#include "system/DiskFile.h"
#include "system/WideText.h"
#include "system/Windows.h"

#include <ole2.h>
#include <netfw.h>

namespace {

// The classes and interfaces of HNetCfg's firewall manager.
const CLSID kManagerClass = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const IID kManagerInterface = {0xF7898AF5, 0xCAC4, 0x4632, {0xA2, 0xEC, 0xDA, 0x06, 0xE5, 0x11, 0x1A, 0xF2}};
const CLSID kApplicationClass = {0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const IID kApplicationInterface = {0xB5E64FFA, 0xC2C5, 0x444E, {0xA3, 0x01, 0xFB, 0x5E, 0x00, 0x01, 0x80, 0x50}};
const CLSID kOpenPortClass = {0x0CA545C6, 0x37AD, 0x4A6C, {0xBF, 0x92, 0x9F, 0x76, 0x10, 0x06, 0x7E, 0xF5}};
const IID kOpenPortInterface = {0xE0483BA0, 0x47FF, 0x4D9C, {0xA6, 0xD6, 0x77, 0x41, 0xD0, 0xB1, 0x95, 0xF7}};

// A text as a BSTR for the length of a call.
class BstrText {
public:
    explicit BstrText(const String& text) : bstr_(SysAllocString(WideText(text))) {}
    ~BstrText() { SysFreeString(bstr_); }
    BstrText(const BstrText&) = delete;
    BstrText& operator=(const BstrText&) = delete;
    BSTR Get() const { return bstr_; }

private:
    BSTR bstr_ = nullptr;
};

NET_FW_IP_PROTOCOL ProtocolOf(int32 protocol) { return static_cast<NET_FW_IP_PROTOCOL>(protocol); }

class WindowsFirewall : public Firewall {
public:
    int Connect() override {
        Disconnect();
        const HRESULT initialized = CoInitialize(nullptr);
        comInitialized_ = SUCCEEDED(initialized);
        ComInterface<INetFwMgr> manager;
        if (FAILED(CoCreateInstance(kManagerClass, nullptr, CLSCTX_INPROC_SERVER, kManagerInterface,
                                    manager.OutVoid())) ||
            !manager.pointer) {
            return Release(ManagerNotCreated);
        }
        ComInterface<INetFwPolicy> policy;
        if (FAILED(manager->get_LocalPolicy(policy.Out())) || !policy.pointer) return Release(NoPolicy);
        if (FAILED(policy->get_CurrentProfile(profile_.Out())) || !profile_.pointer) return Release(NoProfile);
        return 0;
    }

    void Disconnect() override { Release(0); }

    int IsProgramAuthorized(const String& path, bool& enabled) override {
        enabled = false;
        if (!profile_.pointer) return NotConnected;
        if (path.IsEmpty()) return NoPath;
        ComInterface<INetFwAuthorizedApplications> programs;
        if (FAILED(profile_->get_AuthorizedApplications(programs.Out())) || !programs.pointer) return NoProgramList;
        BstrText wide(path);
        ComInterface<INetFwAuthorizedApplication> program;
        if (FAILED(programs->Item(wide.Get(), program.Out())) || !program.pointer) return 0;
        VARIANT_BOOL state = VARIANT_FALSE;
        if (FAILED(program->get_Enabled(&state))) return ProgramStateUnreadable;
        enabled = state != VARIANT_FALSE;
        return 0;
    }

    int AddProgram(const String& path, const String& name) override {
        if (!profile_.pointer) return NotConnected;
        if (path.IsEmpty() || name.IsEmpty()) return NoPath;
        bool enabled = false;
        int code = IsProgramAuthorized(path, enabled);
        if (code != 0) return code;
        if (enabled) return 0;
        ComInterface<INetFwAuthorizedApplications> programs;
        if (FAILED(profile_->get_AuthorizedApplications(programs.Out())) || !programs.pointer) return NoProgramList;
        ComInterface<INetFwAuthorizedApplication> program;
        if (FAILED(CoCreateInstance(kApplicationClass, nullptr, CLSCTX_INPROC_SERVER, kApplicationInterface,
                                    program.OutVoid())) ||
            !program.pointer) {
            return ProgramNotCreated;
        }
        BstrText widePath(path), wideName(name);
        if (FAILED(program->put_ProcessImageFileName(widePath.Get()))) return FileNameRefused;
        if (FAILED(program->put_Name(wideName.Get()))) return NameRefused;
        if (FAILED(programs->Add(program.pointer))) return AddRefused;
        return 0;
    }

    int RemoveProgram(const String& path) override {
        if (!profile_.pointer) return NotConnected;
        if (path.IsEmpty()) return NoPath;
        ComInterface<INetFwAuthorizedApplications> programs;
        if (FAILED(profile_->get_AuthorizedApplications(programs.Out())) || !programs.pointer) return NoProgramList;
        BstrText wide(path);
        ComInterface<INetFwAuthorizedApplication> program;
        if (FAILED(programs->Item(wide.Get(), program.Out())) || !program.pointer) return 0;
        return FAILED(programs->Remove(wide.Get())) ? RemoveRefused : 0;
    }

    int IsPortOpen(int32 port, int32 protocol, bool& enabled) override {
        enabled = false;
        if (!profile_.pointer) return NotConnected;
        ComInterface<INetFwOpenPorts> ports;
        if (FAILED(profile_->get_GloballyOpenPorts(ports.Out())) || !ports.pointer) return NoPortList;
        ComInterface<INetFwOpenPort> open;
        if (FAILED(ports->Item(port, ProtocolOf(protocol), open.Out())) || !open.pointer) return 0;
        VARIANT_BOOL state = VARIANT_FALSE;
        if (FAILED(open->get_Enabled(&state))) return PortStateUnreadable;
        enabled = state != VARIANT_FALSE;
        return 0;
    }

    int OpenPort(int32 port, int32 protocol, const String& name) override {
        if (!profile_.pointer) return NotConnected;
        bool enabled = false;
        int code = IsPortOpen(port, protocol, enabled);
        if (code != 0) return code;
        if (enabled) return 0;
        ComInterface<INetFwOpenPorts> ports;
        if (FAILED(profile_->get_GloballyOpenPorts(ports.Out())) || !ports.pointer) return NoPortList;
        ComInterface<INetFwOpenPort> open;
        if (FAILED(CoCreateInstance(kOpenPortClass, nullptr, CLSCTX_INPROC_SERVER, kOpenPortInterface,
                                    open.OutVoid())) ||
            !open.pointer) {
            return PortNotCreated;
        }
        BstrText wideName(name);
        if (FAILED(open->put_Port(port))) return PortRefused;
        if (FAILED(open->put_Protocol(ProtocolOf(protocol)))) return ProtocolRefused;
        if (FAILED(open->put_Name(wideName.Get()))) return NameRefused;
        if (FAILED(ports->Add(open.pointer))) return AddRefused;
        return 0;
    }

    int ClosePort(int32 port, int32 protocol) override {
        if (!profile_.pointer) return NotConnected;
        ComInterface<INetFwOpenPorts> ports;
        if (FAILED(profile_->get_GloballyOpenPorts(ports.Out())) || !ports.pointer) return NoPortList;
        ComInterface<INetFwOpenPort> open;
        if (FAILED(ports->Item(port, ProtocolOf(protocol), open.Out())) || !open.pointer) return 0;
        return FAILED(ports->Remove(port, ProtocolOf(protocol))) ? RemoveRefused : 0;
    }

private:
    // Lets go of the profile (and of COM when Connect initialized it);
    // returns the code.
    int Release(int code) {
        profile_.Reset();
        if (comInitialized_) CoUninitialize();
        comInitialized_ = false;
        return code;
    }

    ComInterface<INetFwProfile> profile_;
    bool comInitialized_ = false;
};

// The fields of a firewall line (its line break removed); false unless there
// are exactly four.
bool SplitFields(const String& line, Array<String>& fields) {
    fields.Clear();
    String text(line);
    text.TrimRight("\r\n");
    return String::SplitToList(text.CStr(), ';', fields) == 4;
}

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

Firewall& SystemFirewall() {
    static WindowsFirewall firewall;
    return firewall;
}

void AddFirewallExceptions(RunContext& run, Firewall& firewall) {
    // A reinstallation rewrites Uninstall.DAT: the exceptions the earlier
    // run opened (its [Firewall] section, the file's last) stay recorded,
    // whether or not this run finds them open already.
    String previous;
    if (run.choices.reinstall && ReadUninstallFileText(run.UninstallDataPath(), run.choices.previousFilesUtf8,
                                                       previous) == FileErrorCode::Success) {
        int32 at = previous.Find("\r\n[Firewall]\r\n");
        if (at >= 0) run.uninstallData.firewallText.Append(previous.CStr() + at + 14);
    }
    const String& list = run.settings.firewallList;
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
