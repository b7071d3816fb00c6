// Processes and restart (see Process.h).
#include "system/Process.h"

#include <string.h>

#include "system/PathName.h"
#include "system/ScopedHandle.h"
#include "system/Security.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

namespace {

// Starts processes, opens files through the shell and restarts Windows, reporting through the
// return value and the thread's last error. RunProcess and RunProgram both end in Start, which
// creates the process, optionally waits for it and chooses the result. The wait pump and the
// restart function are file-level pointers, exchanged through their setters and read at the moment
// of use.
ProcessSystemLibrary g_shell32("shell32.dll");

typedef HINSTANCE(WINAPI* ShellExecuteFunction)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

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
    STARTUPINFOW startup;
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
    WideText directory((workingDirectory && *workingDirectory) ? workingDirectory : nullptr);

    // CreateProcessW may write into the command line: the text is its own.
    WideText line(commandLine);
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    if (!CreateProcessW(WideText(application).OrNull(), line.Writable(), nullptr, nullptr,
                        (flags & RunProcessFlags::InheritHandles) != 0, creation, nullptr, directory.OrNull(), &startup,
                        &process)) {
        DWORD error = GetLastError();
        if (flags & RunProcessFlags::ReportFailure) {
            String text("Unable to create process:\r\n");
            text.Append(commandLine);
            MessageBoxW(nullptr, WideText(text), L"Error", MB_OK | MB_ICONERROR);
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
                             STARTUPINFOA& startup, PROCESS_INFORMATION& process, const Array<String>* variables,
                             DWORD creationFlags) {
    static const char kNoCurrentFolder[] = "NoDefaultCurrentDirectoryInExePath";
    // The two structures differ only in the types of their texts, which
    // the callers leave empty.
    STARTUPINFOW wideStartup;
    memcpy(&wideStartup, &startup, sizeof(wideStartup));
    wideStartup.cb = sizeof(wideStartup);
    wideStartup.lpReserved = wideStartup.lpDesktop = wideStartup.lpTitle = nullptr;
    const String previous = EnvironmentValue(kNoCurrentFolder);
    SetEnvironmentValue(kNoCurrentFolder, "1");
    // Each variable's name and the value it had before.
    Array<String> names, before;
    const int32 count = variables ? variables->Count() : 0;
    for (int32 i = 0; i < count; ++i) {
        const String& assignment = (*variables)[i];
        const int32 equals = assignment.FindChar('=');
        if (equals <= 0) continue;
        String name(assignment.CStr(), equals);
        before.Append(EnvironmentValue(name.CStr()));
        SetEnvironmentValue(name.CStr(), assignment.CStr() + equals + 1);
        names.Append(name);
    }
    // CreateProcessW may write into the command line: the text is its own.
    WideText line(commandLine);
    BOOL started = CreateProcessW(WideText(interpreter).OrNull(), line.Writable(), nullptr, nullptr, inheritHandles,
                                  NORMAL_PRIORITY_CLASS | creationFlags, nullptr, WideText(folder).OrNull(),
                                  &wideStartup, &process);
    DWORD error = GetLastError();
    for (int32 i = names.Count() - 1; i >= 0; --i) {
        SetEnvironmentValue(names[i].CStr(), before[i].IsEmpty() ? nullptr : before[i].CStr());
    }
    SetEnvironmentValue(kNoCurrentFolder, previous.IsEmpty() ? nullptr : previous.CStr());
    SetLastError(error);
    return started != FALSE;
}

HANDLE CreateNamedMutex(const char* name, SECURITY_ATTRIBUTES* security) {
    return CreateMutexW(security, FALSE, WideText(name));
}

String EnvironmentValue(const char* name) {
    WideText variable(name);
    return WideResult([](wchar_t* buffer, DWORD size, const void* variable) {
        return GetEnvironmentVariableW(static_cast<const WideText*>(variable)->Get(), buffer, size);
    }, &variable);
}

bool SetEnvironmentValue(const char* name, const char* value) {
    return SetEnvironmentVariableW(WideText(name), WideText(value).OrNull()) != FALSE;
}

String ProgramCommandLine(const char* program, const char* arguments) {
    String line(program);
    // "C:\My App\a.exe" with "/x" becomes "C:\My App\a.exe" in quotes, a space and /x. The
    // arguments are appended as given, so the caller quotes those that need it.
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
    auto shellExecute = g_shell32.Entry<ShellExecuteFunction>("ShellExecuteW");
    if (!shellExecute) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    WideText fileText(file), parametersText(parameters), directoryText(directory);
    INT_PTR answer = reinterpret_cast<INT_PTR>(shellExecute(nullptr, WideText(verb).OrNull(), fileText,
                                                            parametersText.OrNull(), directoryText.OrNull(), show));
    if (answer == kShellAccessDenied && (!verb || String::CompareNoCase(verb, "open") == 0)) {
        answer = reinterpret_cast<INT_PTR>(
            shellExecute(nullptr, L"runas", fileText, parametersText.OrNull(), directoryText.OrNull(), show));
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
    // Dropping the privilege makes further system calls that may overwrite the error of the
    // restart request, so it is saved across them.
    DWORD error = GetLastError();
    SetPrivilege(ShutdownPrivilege, false);
    SetLastError(error);
    return ok != FALSE;
}

ExitWindowsFunction SetExitWindowsFunction(ExitWindowsFunction function) {
    ExitWindowsFunction previous = g_exitWindows;
    // Null selects ExitWindowsEx again, so the pointer is never null when RestartWindows calls it.
    g_exitWindows = function ? function : ExitWindowsEx;
    return previous;
}

bool DebuggerAttached() { return IsDebuggerPresent() != FALSE; }

void TellDebugger(const String& text) { DebugOutput(text.CStr()); }
