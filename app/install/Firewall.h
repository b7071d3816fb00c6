// Windows Firewall exceptions for programs and ports. The installation opens
// the settings' exceptions and records, for the uninstaller, only those it
// opened itself: a program already authorized or a port and protocol
// already open belong to someone else and stay when the product goes.
//
// The firewall itself sits behind a small interface: the system's (the
// HNetCfg manager's current profile) in the program, a recording fake in
// the tests.
#pragma once

#include "core/Array.h"
#include "core/String.h"

struct RunContext;

// The firewall's operations. Each returns 0 on success or one of the codes
// below.
class Firewall {
public:
    enum Code {
        NotConnected = 1,
        ManagerNotCreated = 2,
        NoPolicy = 3,
        NoProfile = 4,
        NoPath = 7,
        NoProgramList = 8,
        ProgramStateUnreadable = 9,
        ProgramNotCreated = 10,
        FileNameRefused = 11,
        NameRefused = 12,
        AddRefused = 13,
        RemoveRefused = 14,
        NoPortList = 15,
        PortStateUnreadable = 16,
        PortNotCreated = 18,
        PortRefused = 19,
        ProtocolRefused = 20,
    };
    static const int32 Tcp = 6;
    static const int32 Udp = 17;

    Firewall() {}
    virtual ~Firewall() {}
    Firewall(const Firewall&) = delete;
    Firewall& operator=(const Firewall&) = delete;

    // Holds the current profile until Disconnect.
    virtual int Connect() = 0;
    virtual void Disconnect() = 0;
    // A program without an exception is not enabled, and that is no error.
    virtual int IsProgramAuthorized(const String& path, bool& enabled) = 0;
    // 0 at once when the program is authorized and enabled already.
    virtual int AddProgram(const String& path, const String& name) = 0;
    virtual int RemoveProgram(const String& path) = 0;
    virtual int IsPortOpen(int32 port, int32 protocol, bool& enabled) = 0;
    // 0 at once when the port is open and enabled already.
    virtual int OpenPort(int32 port, int32 protocol, const String& name) = 0;
    virtual int ClosePort(int32 port, int32 protocol) = 0;
};

// The system's firewall, through the HNetCfg COM objects (created in
// process; COM is initialized for the connection when the thread has not
// done so).
Firewall& SystemFirewall();

// The settings' firewall list, one exception per line: "target;name;
// protocols;options", the target a port number or a program path with
// folder variables, protocols bit 1 TCP and bit 2 UDP (ports only),
// options holding the digit 1 when the exception stays with the
// uninstallation. A line without four fields is a corrupt installer (the
// run ends before any exception is opened). Failures are lines of logText. Each exception this run opened
// and may remove is a line of firewallText: the program path expanded, for
// a port the protocols this run opened. A reinstallation keeps the lines of
// the earlier run's Uninstall.DAT. The firewall is used on a guarded thread
// (GuardedThread.h): a crash in its components ends the step silently and
// the installation goes on.
void AddFirewallExceptions(RunContext& run, Firewall& firewall);
void AddFirewallExceptions(RunContext& run);

// The undo half for the lines the installation recorded: each port closed
// for its protocols, each program's exception removed. Lines without four
// fields are skipped. Failures are silent; `left` receives the lines whose
// exception could not be withdrawn (all of them when there is no
// connection), for a later run.
void RemoveFirewallExceptions(const Array<String>& lines, Firewall& firewall, Array<String>& left);
