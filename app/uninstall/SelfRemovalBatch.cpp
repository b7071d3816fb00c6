// The self-removal's batch text and the checks around it (see
// SelfRemovalBatch.h).
#include "app/uninstall/SelfRemovalBatch.h"

#include "core/TextEncoding.h"
#include "system/PathName.h"

namespace {

// A path as the batch writes it between quotes: "%" doubled, so that the
// interpreter reads it back as it is instead of expanding variables.
String BatchText(const String& path) {
    String text(path);
    text.ReplaceAll("%", "%%");
    return text;
}

String BatchPath(const String& path) { return "\"" + BatchText(path) + "\""; }

// A path between quotes: written in the file when it is ASCII, else as
// the variable `name`, which the interpreter finds in its environment (it
// reads its file in the OEM code page, which may lack the path's letters).
String QuotedPath(const String& path, const char* name, Array<String>& variables) {
    if (IsAsciiText(path)) return BatchPath(path);
    variables.Append(String(name) + "=" + path);
    return String("\"%") + name + "%\"";
}

bool IsWritablePath(const String& path) { return !path.IsBlank() && path.FindChar('"') < 0; }

bool SameText(const String& a, const String& b) { return a.Length() == b.Length() && a.Compare(b, true, String::ToEnd) == 0; }

String WithoutTrailingBackslash(const String& path) {
    String text(path);
    while (text.Length() > 3 && text.EndsWithChar('\\')) text.RemoveTrailingChar('\\');
    return text;
}

}  // namespace

bool SelfRemovalBatchText(const SelfRemovalPaths& p, String& text, Array<String>& variables) {
    text.Clear();
    variables.Clear();
    const String* paths[] = {&p.uninstaller, &p.uninstallFolder, &p.installFolder, &p.batchFolder, &p.systemFolder};
    for (const String* path : paths) {
        if (!IsWritablePath(*path)) return false;
    }
    for (const String& folder : p.foldersAbove) {
        if (!IsWritablePath(folder)) return false;
    }
    // The system folder also stands outside quotes in the last line, where
    // the second interpreter's command sits inside the first one's.
    if (p.systemFolder.ContainsAnyOf("%&^|<>()!")) return false;

    Array<String> v;
    const String ping = QuotedPath(JoinPath(p.systemFolder, "ping.exe"), "lanthorn_ping", v);
    const String wait = ping + " -n 2 127.0.0.1 >nul";
    const String uninstaller = QuotedPath(p.uninstaller, "lanthorn_uninstaller", v);
    String t;
    t.Append("@echo off\r\n");
    t.Append("cd /d " + QuotedPath(p.systemFolder, "lanthorn_system", v) + "\r\n");
    t.Append("set lanthorn_tries=0\r\n");
    t.Append(":retry\r\n");
    t.Append("del /f /q " + uninstaller + " >nul 2>&1\r\n");
    t.Append("if exist " + uninstaller + " goto wait\r\n");
    // The folder is part of the loop: a file just deleted can stay in its
    // folder for a moment while a handle to it is still being closed, and
    // the installation folder can only go once this folder has gone.
    // rmdir without /s: a folder that still holds anything stays.
    const String uninstallFolder = QuotedPath(p.uninstallFolder, "lanthorn_uninstall_folder", v);
    t.Append("rmdir " + uninstallFolder + " >nul 2>&1\r\n");
    t.Append("if not exist " + uninstallFolder + " goto removed\r\n");
    t.Append(":wait\r\n");
    t.Append("set /a lanthorn_tries=lanthorn_tries+1\r\n");
    t.AppendFormat("if %%lanthorn_tries%% geq %d goto removed\r\n", kSelfRemovalAttempts);
    t.Append(wait + "\r\n");
    t.Append("goto retry\r\n");
    t.Append(":removed\r\n");
    if (!SameText(WithoutTrailingBackslash(p.uninstallFolder), WithoutTrailingBackslash(p.installFolder))) {
        t.Append("rmdir " + QuotedPath(p.installFolder, "lanthorn_install_folder", v) + " >nul 2>&1\r\n");
    }
    int above = 0;
    for (const String& folder : p.foldersAbove) {
        const String name = String::Format("lanthorn_above_%d", ++above);
        t.Append("rmdir " + QuotedPath(folder, name.CStr(), v) + " >nul 2>&1\r\n");
    }
    // The running batch cannot remove the folder that holds its own file
    // while the interpreter keeps that file open; a second interpreter does
    // it after a moment. It reads the folder from the environment, so the
    // path never passes through a command line (where "%" cannot be kept).
    if (IsAsciiText(p.batchFolder)) {
        t.Append("set \"lanthorn_batch_folder=" + BatchText(p.batchFolder) + "\"\r\n");
    } else {
        v.Append("lanthorn_batch_folder=" + p.batchFolder);
    }
    t.Append("del /f /q \"%~f0\" & start \"\" /b " + QuotedPath(JoinPath(p.systemFolder, "cmd.exe"), "lanthorn_cmd", v) +
             " /d /q /c \"" + ping + " -n 3 127.0.0.1 >nul & rmdir \"%lanthorn_batch_folder%\"\"\r\n");
    text = t;
    variables = v;
    return true;
}

String SelfRemovalCommandLine(const String& systemFolder, const String& batchPath) {
    if (!IsWritablePath(systemFolder) || !IsWritablePath(batchPath)) return String();
    return "\"" + JoinPath(systemFolder, "cmd.exe") + "\" /d /q /c \"\"" + batchPath + "\"\"";
}

String ProgramOfCommand(const String& command) {
    String text(command);
    text.Trim();
    if (text.StartsWithChar('"')) {
        int32 end = text.FindChar('"', 1);
        return end < 0 ? String() : String(text.CStr() + 1, end - 1);
    }
    int32 blank = text.FindFirstOf(" \t");
    return blank < 0 ? text : String(text.CStr(), blank);
}

bool IsRegisteredUninstaller(const String& running, const String& registered, const String& uninstallFolder) {
    if (running.IsBlank() || registered.IsBlank() || uninstallFolder.IsBlank()) return false;
    return SameText(running, registered) &&
           SameText(WithoutTrailingBackslash(ParentDirectoryOf(running)), WithoutTrailingBackslash(uninstallFolder));
}
