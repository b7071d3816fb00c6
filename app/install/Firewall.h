// Windows Firewall exceptions for programs and ports. The installation opens
// the settings' exceptions and records, for the uninstaller, only those it
// opened itself: a program already authorized or a port and protocol
// already open belong to someone else and stay when the product goes.
//
// The firewall itself sits behind a small interface (system/Firewall.h).
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/Firewall.h"

struct RunContext;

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
