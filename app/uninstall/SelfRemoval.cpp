// The self-removal (see SelfRemoval.h): the checks, the batch's private
// folder and file, and the hidden interpreter that runs it.
#include "app/uninstall/SelfRemoval.h"

#include <string.h>

#include "app/uninstall/SelfRemovalBatch.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "system/Windows.h"

namespace {

// How many random names are tried before giving up: a name that exists
// already is never taken over, another one is drawn.
const int kFolderNameTries = 16;

// The temporary folder of the user the program runs as (under SYSTEM, the
// Windows one); empty when the system gives none. No fallback: a folder
// the system did not name could be anybody's.
String UserTempFolder() {
    const String folder = SystemTempFolder();
    return folder.IsEmpty() ? folder : CanonicalPath(folder);
}

// A new folder with a random name in `parent`, which only administrators
// and SYSTEM may use; for the user's own installation, whose uninstaller
// runs without elevation, one with the rights of the user's temporary
// folder. Empty when none could be made.
String NewPrivateFolder(const String& parent, DeploymentScope scope) {
    AdministratorsOnlySecurity security;
    const bool user = scope == DeploymentScope::User;
    if (!user && !security.Attributes()) return String();
    for (int i = 0; i < kFolderNameTries; ++i) {
        unsigned char bytes[16];
        if (!SystemRandomBytes(bytes, sizeof(bytes))) return String();
        String name("lanthorn-");
        for (unsigned char b : bytes) name.AppendFormat("%02x", static_cast<unsigned>(b));
        String path = JoinPath(parent, name);
        if (CreateNewFolder(path, user ? nullptr : security.Attributes())) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return String();
    }
    return String();
}

// Writes the batch as a new file; an existing file is never opened.
bool WriteNewFile(const String& path, const String& text) {
    HANDLE file = OpenFileHandle(path, GENERIC_WRITE, 0, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.CStr(), static_cast<DWORD>(text.Length()), &written, nullptr) &&
              written == static_cast<DWORD>(text.Length());
    ok = CloseHandle(file) && ok;
    return ok;
}

// Renames the running program to a new random name beside it (a running
// program's file may be renamed, not deleted); the path it has then, or
// its own when that fails.
String MovedAside(const String& program) {
    String aside;
    if (WriteTempFileBeside(program, "", 0, &aside) && MoveFileReplacing(program, aside)) return aside;
    if (!aside.IsEmpty()) RemoveFile(aside, DeleteNow);
    return program;
}

}  // namespace

bool RemoveUninstaller(const UninstallInfo& info, const String& runningProgram, bool atRestart) {
    const String running = CanonicalPath(runningProgram);
    const String registered = info.uninstaller.IsBlank() ? String() : CanonicalPath(info.uninstaller);
    if (!IsRegisteredUninstaller(running, registered, info.uninstallFolder)) return false;

    SelfRemovalPaths paths;
    paths.uninstaller = running;
    paths.uninstallFolder = info.uninstallFolder;
    paths.installFolder = info.installFolder;
    paths.foldersAbove = info.foldersAboveInstall;
    if (atRestart) {
        paths.uninstaller = MovedAside(running);
        bool registeredAll = RemoveFile(paths.uninstaller, AtRestart) && RemoveFile(paths.uninstallFolder, AtRestart);
        if (!SamePath(paths.uninstallFolder, paths.installFolder)) {
            registeredAll = RemoveFile(paths.installFolder, AtRestart) && registeredAll;
        }
        for (const String& folder : paths.foldersAbove) registeredAll = RemoveFile(folder, AtRestart) && registeredAll;
        return registeredAll;
    }

    paths.systemFolder = SystemDir();
    const String temp = UserTempFolder();
    if (temp.IsEmpty() || paths.systemFolder.IsEmpty()) return false;

    // Checked before anything is made: the batch folder's path is the
    // temporary folder's and a random name.
    paths.batchFolder = JoinPath(temp, "lanthorn-00000000000000000000000000000000");
    String text;
    Array<String> variables;
    if (!SelfRemovalBatchText(paths, text, variables)) return false;

    paths.batchFolder = NewPrivateFolder(temp, info.scope);
    if (paths.batchFolder.IsEmpty()) return false;
    const String batch = JoinPath(paths.batchFolder, "remove.bat");
    const String commandLine = SelfRemovalCommandLine(paths.systemFolder, batch);
    paths.uninstaller = MovedAside(running);
    if (!SelfRemovalBatchText(paths, text, variables) || commandLine.IsEmpty() || !WriteNewFile(batch, text)) {
        RemoveFile(batch, DeleteNow);
        RemoveFolder(paths.batchFolder);
        return false;
    }

    const String interpreter = JoinPath(paths.systemFolder, "cmd.exe");
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    if (!StartCommandInterpreter(interpreter.CStr(), commandLine, false, paths.systemFolder.CStr(), startup, process,
                                 &variables, CREATE_NO_WINDOW)) {
        RemoveFile(batch, DeleteNow);
        RemoveFolder(paths.batchFolder);
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
