// The Windows Firewall's exceptions for programs and ports, behind a small
// interface: the system's (the HNetCfg manager's current profile, through
// its COM objects) in the program, a recording fake in the tests. The
// installation opens exceptions through it, its journal and the uninstaller
// withdraw them.
#pragma once

#include "core/String.h"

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

