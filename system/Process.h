// Processes and restart: starting a program (optionally waiting for it
// while the caller's message pump keeps its windows alive, optionally
// hidden), opening a document or program through the shell with one retry
// as administrator, and restarting Windows with a stated reason.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/Windows.h"

// Option bits of RunProcess (RunProcessFlags::Wait | RunProcessFlags::Hidden).
struct RunProcessFlags {
    enum : uint32 {
        Wait = 0x1,            // wait for the process and return its exit code
        NewConsole = 0x2,      // give the process a console of its own
        IdlePriority = 0x4,    // idle priority (unless HighPriority)
        HighPriority = 0x8,    // high priority
        Hidden = 0x10,         // main window hidden
        Maximized = 0x20,      // main window maximized (wins over the others)
        Minimized = 0x40,      // main window minimized (wins over Hidden)
        ReportFailure = 0x80,  // an error box when the process cannot start
        KeepUiAlive = 0x100,   // run the wait pump routine while waiting
        InheritHandles = 0x200,
    };
};

// Results besides a process's own exit code.
const uint32 ProcessNotStarted = 0x80000000u;
const uint32 ProcessExitUnknown = 0x80000001u;

// The routine a KeepUiAlive wait runs between its short waits, so that the
// caller's windows keep answering (the program passes the windowing
// library's message pump); none by default.
typedef void (*WaitPumpRoutine)();
void SetWaitPumpRoutine(WaitPumpRoutine routine);

// Starts `commandLine` (an empty working directory means the caller's).
// Returns the exit code when waited for, ProcessExitUnknown when started but
// not waited for (or the code could not be read), ProcessNotStarted when the
// process could not be created (last error 87 for an empty command line).
uint32 RunProcess(const char* commandLine, uint32 flags, const char* workingDirectory);

// Starts the program at the absolute path `program` (never searched for),
// with the path quoted in the command line when it holds blanks. A relative
// or empty path is refused with last error 87.
uint32 RunProgram(const char* program, const char* arguments, uint32 flags, const char* workingDirectory);

// Starts the command interpreter for a batch (CreateProcessW with these
// arguments and no window of its own unless startup asks for one; its
// texts, lpDesktop and lpTitle, are not passed on). Its
// environment is this process's with NoDefaultCurrentDirectoryInExePath=1,
// so that a bare command of the batch is never taken from the folder the
// batch runs in, which users may be able to write to, and with `variables`
// ("name=value" each) set: the way texts outside ASCII reach a batch, whose
// own file the interpreter reads in the OEM code page. This process's own
// environment is as it was afterwards. creationFlags are added to
// CreateProcessW's (CREATE_NO_WINDOW).
bool StartCommandInterpreter(const char* interpreter, String commandLine, bool inheritHandles, const char* folder,
                             STARTUPINFOA& startup, PROCESS_INFORMATION& process,
                             const Array<String>* variables = nullptr, DWORD creationFlags = 0);

// CreateMutexW of a named mutex, not owned, with these rights.
HANDLE CreateNamedMutex(const char* name, SECURITY_ATTRIBUTES* security);

// The value of a variable of this process's environment; empty when it is
// not set.
String EnvironmentValue(const char* name);
// Sets a variable of this process's environment (a null value removes
// it); the programs it starts from then on inherit it.
bool SetEnvironmentValue(const char* name, const char* value);

// The command line for `program` and `arguments`: the program quoted when
// it holds blanks or tabs.
String ProgramCommandLine(const char* program, const char* arguments);

// ShellExecuteW without owner window; a refusal with access denied under the
// verb "open" (or none) is asked again with "runas". Any of parameters,
// directory and verb may be null.
bool ShellOpen(const char* file, const char* parameters, const char* directory, const char* verb, int show);

// The reason the installer gives: planned, application, installation.
const DWORD RestartReasonInstallation = 0x80040002u;

// Enables the shutdown privilege, asks Windows to restart (forcing
// applications that hang) and disables the privilege again. The process
// keeps running; the caller ends it.
bool RestartWindows(DWORD reason);

// The function RestartWindows asks; replaceable so that the privilege
// handling around it can be checked without restarting.
typedef BOOL(WINAPI* ExitWindowsFunction)(UINT flags, DWORD reason);
ExitWindowsFunction SetExitWindowsFunction(ExitWindowsFunction function);

// Whether a debugger is attached to the process; a text sent to it (the
// system's debug output).
bool DebuggerAttached();
void TellDebugger(const String& text);
