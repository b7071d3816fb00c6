// Batches (see Batch.h). The batch file and the capture file are created
// new, never opened over something that is already there, and this process
// holds them, shared for reading only, until the interpreter has ended: no
// other process can change or replace what the interpreter reads or where
// its output goes. The output reaches the capture file through the handle
// the interpreter inherits as its standard output.
#include "app/common/Batch.h"

#include "app/common/FolderVariables.h"
#include "app/common/InstallLog.h"
#include "app/common/ProgramHandles.h"
#include "app/common/ProgressDialog.h"
#include "core/TextEncoding.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/FileText.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/ScopedHandle.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/Windows.h"
#include "ui/MessagePump.h"

namespace {

// The folder-variable values handed to the batch, in this order.
const char* const kSetVariables[] = {
    "UninstallDir", "SharedDir",       "InstallerFilepath", "InstallerDir",    "InstallerFilename",
    "InstallerDrive", "SystemDir",     "DeviceDir",         "MediaDir",        "FavoritesDir",
    "FavoritesAllDir", "FontDir",      "DesktopDir",        "DesktopAllDir",   "DocumentDir",
    "DocumentAllDir", "ProgramsDir",   "StartMenuDir",      "StartMenuAllDir", "SMProgramsDir",
    "SMProgramsAllDir", "StartupDir",  "StartupAllDir",     "BootDrive",       "CommonDir",
    "Inetpub",        "AppDataDir",    "AppDataAllDir",     "Version",
};

String VariableValue(const char* name) {
    String value = FolderVariables::ValueOf(String::Format("%%%s%%", name).CStr());
    // The folder variable holds the installer's drive letter alone.
    if (String::CompareNoCase(name, "InstallerDrive") == 0 && !value.IsEmpty()) value.Append(':');
    return value;
}

// SET "Name=value": the quotes keep & | < > ( ) ^ in a value as text, "%%"
// is how a batch file writes one percent sign, and a value cannot end the
// quoted part or the line early. A value outside ASCII goes to the
// interpreter's environment instead: the interpreter reads its file in the
// OEM code page, which may not hold the value's letters.
void AppendSetLine(String& out, Array<String>& variables, const char* name, const String& value) {
    if (!IsAsciiText(value)) {
        variables.Append(String(name) + "=" + value);
        return;
    }
    String text(value);
    text.RemoveChars("\"\r\n");
    text.ReplaceAll("%", "%%");
    out.AppendFormat("SET \"%s=%s\"\r\n", name, text.CStr());
}

// The interpreter by its full path: cmd.exe of the system folder, on the
// Windows 95 family command.com of the Windows folder.
String InterpreterPath() {
    if (IsWindows9x()) return JoinPath(WindowsDir(), "COMMAND.COM");
    return SystemProgramPath("cmd.exe");
}

String BatchName(const char* title) { return String(title && *title ? title : "Batch"); }

// "<title> not run: <what> "<path>".", the system's reason, an empty line.
void ReportNotRun(InstallLog& log, const char* title, const char* what, const String& path) {
    String reason = LastSystemErrorText();
    log.errorText.AppendFormat("%s not run: %s \"%s\".\r\n%s\r\n\r\n", BatchName(title).CStr(), what,
                                      path.CStr(), reason.CStr());
}

// Creates path new, readable and writable by this process, shared with
// others for reading only. A file left there before is removed first. An
// inheritable file (the batch's captured output) goes when its last handle
// is closed: a handle passed on with the interpreter's can outlive the
// interpreter a moment (seen under Wine), and a deletion then would fail
// and leave the file in the installation folder, unrecorded.
bool CreateExclusive(InstallLog& log, FileHandle& file, const String& path, bool inheritable, const char* title) {
    if (!RemoveFile(path, DeleteNow) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND) {
        ReportNotRun(log, title, "the file left by an earlier batch could not be removed:", path);
        return false;
    }
    SECURITY_ATTRIBUTES security;
    security.nLength = sizeof(security);
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = inheritable ? TRUE : FALSE;
    const DWORD flags = inheritable ? FILE_FLAG_DELETE_ON_CLOSE : 0;
    file.Reset(OpenFileHandle(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, &security, flags));
    if (!file) {
        ReportNotRun(log, title, "could not create", path);
        return false;
    }
    return true;
}

bool WriteAll(HANDLE file, const String& text) {
    const char* p = text.CStr();
    int32 left = text.Length();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, p, static_cast<DWORD>(left), &written, nullptr) || written == 0) return false;
        p += written;
        left -= static_cast<int32>(written);
    }
    return true;
}

String ReadAllFrom(HANDLE file) {
    String text;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > 0x7FFFFFFF) return text;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return text;
    if (!text.TrySetLength(static_cast<int32>(size.QuadPart))) return String();
    int32 done = 0;
    while (done < text.Length()) {
        DWORD n = 0;
        if (!ReadFile(file, text.Data() + done, static_cast<DWORD>(text.Length() - done), &n, nullptr) || n == 0) break;
        done += static_cast<int32>(n);
    }
    text.SetLength(done);
    return text;
}

}  // namespace

String BatchFileText(const String& folder, const String& text, bool removePause, Array<String>& variables) {
    variables.Clear();
    String out("@echo off\r\n");
    // The installation directory whatever folder the batch runs in (the
    // uninstaller runs its last batch in the drive's root folder).
    String installDirectory = FolderVariables::ValueOf("%InstallDir%");
    if (installDirectory.IsEmpty()) installDirectory = folder;
    if (!installDirectory.IsEmpty()) {
        AppendSetLine(out, variables, "InstallDir", installDirectory);
        AppendSetLine(out, variables, "InstallDrive", DriveSpec(installDirectory));
    }
    for (const char* name : kSetVariables) AppendSetLine(out, variables, name, VariableValue(name));
    String body(text);
    if (removePause) RemovePauseLines(body);
    // The project's own text outside ASCII is read as UTF-8 from this line
    // on (Windows's interpreter; Wine's keeps the OEM code page).
    if (!IsAsciiText(body)) out.Append("chcp 65001 >nul\r\n");
    out.Append(body);
    out.NormalizeLineBreaks();
    out.EnsureLineBreak();
    return out;
}

bool RunBatch(InstallLog& log, bool automatic, const String& folder, bool capture, const String& text,
              const char* title) {
    if (text.IsBlank()) return true;
    // Only a hidden batch with a title is captured; the title still names
    // the batch in a failure line.
    bool captured = capture && title && *title;
    if (folder.IsBlank()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportNotRun(log, title, "no folder was given for", String("SETUPBAT.BAT"));
        return false;
    }

    String batchPath = JoinPath(folder, "SETUPBAT.BAT");
    FileHandle batchFile;
    if (!CreateExclusive(log, batchFile, batchPath, false, title)) return false;
    Array<String> variables;
    String batchText = BatchFileText(folder, text, automatic || capture, variables);
    bool ok = false;
    if (!WriteAll(batchFile.Get(), batchText)) {
        ReportNotRun(log, title, "could not write", batchPath);
    } else {
        FileHandle captureFile;
        FileHandle nullDevice;
        String capturePath = JoinPath(folder, "ls_batch.log");
        bool ready = true;
        if (captured) {
            ready = CreateExclusive(log, captureFile, capturePath, true, title);
            if (ready) {
                SECURITY_ATTRIBUTES security = {sizeof(security), nullptr, TRUE};
                nullDevice.Reset(OpenFileHandle("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                OPEN_EXISTING, &security));
            }
        }
        if (ready) {
            // "interpreter" /e:10000 /c ""batch file"": /c drops the outer pair
            // of quotes, so the inner pair reaches the interpreter whatever
            // characters the path holds. Only "%" would still be expanded on
            // the command line: such a batch is named relative to the
            // folder the interpreter starts in (which cannot be a network
            // path without a drive).
            String interpreter = InterpreterPath();
            String batchName(batchPath);
            if (batchPath.FindChar('%') >= 0 && DriveLetterOf(folder) != 0) batchName = ".\\SETUPBAT.BAT";
            String commandLine = String::Format("\"%s\" /e:%d /c \"\"%s\"\"", interpreter.CStr(), 10000,
                                                batchName.CStr());
            STARTUPINFOA startup;
            ZeroMemory(&startup, sizeof(startup));
            startup.cb = sizeof(startup);
            if (capture) {
                startup.dwFlags = STARTF_USESHOWWINDOW;
                startup.wShowWindow = SW_HIDE;
            }
            if (captured) {
                startup.dwFlags |= STARTF_USESTDHANDLES;
                startup.hStdInput = nullDevice ? nullDevice.Get() : nullptr;
                startup.hStdOutput = captureFile.Get();
                startup.hStdError = nullDevice ? nullDevice.Get() : nullptr;
            }
            PROCESS_INFORMATION process;
            ZeroMemory(&process, sizeof(process));
            // A bare command is never taken from the batch's folder.
            ok = StartCommandInterpreter(interpreter.CStr(), commandLine, captured, folder.CStr(), startup, process,
                                         &variables);
            if (!ok) {
                ReportNotRun(log, title, "could not start the command interpreter", interpreter);
            } else {
                // Only the process is waited for.
                CloseHandle(process.hThread);
                KernelHandle interpreterProcess(process.hProcess);
                // The progress dialog and the background window keep painting.
                WaitPumping(interpreterProcess.Get());
            }
        }
        if (ok && captured) {
            String output = ReadAllFrom(captureFile.Get());
            output.TrimRight();
            if (!output.IsEmpty()) {
                String& logText = log.logText;
                if (!logText.IsEmpty()) logText.EnsureLineBreak();
                output.EnsureLineBreak();
                logText.AppendFormat("\r\nRunning %s...\r\n", title);
                logText.Append(output);
                logText.Append("\r\n");
            }
        }
        if (captureFile) {
            captureFile.Reset();
            RemoveFile(capturePath, DeleteNow);
        }
    }
    batchFile.Reset();
    RemoveFile(batchPath, DeleteNow);
    return ok;
}
