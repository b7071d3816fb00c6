// The system's firewall through HNetCfg's COM objects (see Firewall.h).
#include "system/Firewall.h"

#include "system/ComInterface.h"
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

}  // namespace

Firewall& SystemFirewall() {
    static WindowsFirewall firewall;
    return firewall;
}

