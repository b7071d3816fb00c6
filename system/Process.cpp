// Processes and restart (see Process.h).
#include "system/Process.h"

#include <string.h>

#include "system/PathName.h"
#include "system/ScopedHandle.h"
#include "system/Security.h"
#include "system/SystemLibrary.h"

namespace {

ProcessSystemLibrary g_shell32("shell32.dll");

typedef HINSTANCE(WINAPI* ShellExecuteFunction)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// The shell's answer for a request refused with access denied.
const INT_PTR kShellAccessDenied = 5;

ExitWindowsFunction g_exitWindows = ExitWindowsEx;

// Run while a KeepUiAlive wait goes on; none until the program sets it.
WaitPumpRoutine g_waitPump = nullptr;

uint32 Start(const char* application, const char* commandLine, uint32 flags, const char* workingDirectory) {
    SetLastError(ERROR_SUCCESS);
    if (!commandLine || !*commandLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ProcessNotStarted;
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (flags & (RunProcessFlags::Maximized | RunProcessFlags::Minimized | RunProcessFlags::Hidden)) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        if (flags & RunProcessFlags::Maximized) startup.wShowWindow = SW_SHOWMAXIMIZED;
        else if (flags & RunProcessFlags::Minimized) startup.wShowWindow = SW_MINIMIZE;
        else startup.wShowWindow = SW_HIDE;
    }
    DWORD creation = NORMAL_PRIORITY_CLASS;
    if (flags & RunProcessFlags::NewConsole) creation |= CREATE_NEW_CONSOLE;
    if (flags & RunProcessFlags::HighPriority) creation |= HIGH_PRIORITY_CLASS;
    else if (flags & RunProcessFlags::IdlePriority) creation |= IDLE_PRIORITY_CLASS;
    const char* directory = (workingDirectory && *workingDirectory) ? workingDirectory : nullptr;

    // CreateProcessA may write into the command line.
    String line(commandLine);
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    if (!CreateProcessA(application, line.Data(), nullptr, nullptr, (flags & RunProcessFlags::InheritHandles) != 0,
                        creation, nullptr, directory, &startup, &process)) {
        DWORD error = GetLastError();
        if (flags & RunProcessFlags::ReportFailure) {
            String text("Unable to create process:\r\n");
            text.Append(commandLine);
            MessageBoxA(nullptr, text.CStr(), "Error", MB_OK | MB_ICONERROR);
        }
        SetLastError(error);
        return ProcessNotStarted;
    }

    KernelHandle processHandle(process.hProcess);
    KernelHandle threadHandle(process.hThread);
    uint32 result = ProcessExitUnknown;
    if (flags & RunProcessFlags::Wait) {
        if (flags & RunProcessFlags::KeepUiAlive) {
            while (WaitForSingleObject(processHandle.Get(), 1) == WAIT_TIMEOUT) {
                if (g_waitPump) g_waitPump();
                Sleep(75);
            }
        } else {
            WaitForSingleObject(processHandle.Get(), INFINITE);
        }
        DWORD exitCode = 0;
        if (GetExitCodeProcess(processHandle.Get(), &exitCode)) result = exitCode;
    }
    return result;
}

}  // namespace

void SetWaitPumpRoutine(WaitPumpRoutine routine) { g_waitPump = routine; }

uint32 RunProcess(const char* commandLine, uint32 flags, const char* workingDirectory) {
    return Start(nullptr, commandLine, flags, workingDirectory);
}

bool StartCommandInterpreter(const char* interpreter, String commandLine, bool inheritHandles, const char* folder,
                             STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
    static const char kNoCurrentFolder[] = "NoDefaultCurrentDirectoryInExePath";
    char previous[64];
    DWORD had = GetEnvironmentVariableA(kNoCurrentFolder, previous, sizeof(previous));
    SetEnvironmentVariableA(kNoCurrentFolder, "1");
    // CreateProcessA may write into the command line.
    BOOL started = CreateProcessA(interpreter, commandLine.Data(), nullptr, nullptr, inheritHandles,
                                  NORMAL_PRIORITY_CLASS, nullptr, folder, &startup, &process);
    DWORD error = GetLastError();
    SetEnvironmentVariableA(kNoCurrentFolder, had && had < sizeof(previous) ? previous : nullptr);
    SetLastError(error);
    return started != FALSE;
}

String ProgramCommandLine(const char* program, const char* arguments) {
    String line(program);
    if (line.ContainsAnyOf(" \t")) line.Quote();
    if (arguments && *arguments) {
        line.Append(' ');
        line.Append(arguments);
    }
    return line;
}

uint32 RunProgram(const char* program, const char* arguments, uint32 flags, const char* workingDirectory) {
    if (!IsAbsolutePath(String(program))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ProcessNotStarted;
    }
    // The program is named on its own as well: nothing is searched for, and
    // "C:\Program Files\App\app.exe" can never start "C:\Program.exe".
    String line = ProgramCommandLine(program, arguments);
    return Start(program, line.CStr(), flags, workingDirectory);
}

bool ShellOpen(const char* file, const char* parameters, const char* directory, const char* verb, int show) {
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto shellExecute = g_shell32.Entry<ShellExecuteFunction>("ShellExecuteA");
    if (!shellExecute) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    INT_PTR answer = reinterpret_cast<INT_PTR>(shellExecute(nullptr, verb, file, parameters, directory, show));
    if (answer == kShellAccessDenied && (!verb || String::CompareNoCase(verb, "open") == 0)) {
        answer = reinterpret_cast<INT_PTR>(shellExecute(nullptr, "runas", file, parameters, directory, show));
    }
    if (answer > 32) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    return false;
}

bool RestartWindows(DWORD reason) {
    SetLastError(ERROR_SUCCESS);
    SetPrivilege(ShutdownPrivilege, true);
    BOOL ok = g_exitWindows(EWX_REBOOT | EWX_FORCEIFHUNG, reason);
    DWORD error = GetLastError();
    SetPrivilege(ShutdownPrivilege, false);
    SetLastError(error);
    return ok != FALSE;
}

ExitWindowsFunction SetExitWindowsFunction(ExitWindowsFunction function) {
    ExitWindowsFunction previous = g_exitWindows;
    g_exitWindows = function ? function : ExitWindowsEx;
    return previous;
}

bool DebuggerAttached() { return IsDebuggerPresent() != FALSE; }

void TellDebugger(const String& text) { OutputDebugStringA(text.CStr()); }
