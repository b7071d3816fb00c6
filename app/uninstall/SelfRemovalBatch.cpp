// The self-removal's batch text and the checks around it (see
// SelfRemovalBatch.h).
#include "app/uninstall/SelfRemovalBatch.h"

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

bool IsWritablePath(const String& path) { return !path.IsBlank() && path.FindChar('"') < 0; }

bool SameText(const String& a, const String& b) { return a.Length() == b.Length() && a.Compare(b, true, String::ToEnd) == 0; }

String WithoutTrailingBackslash(const String& path) {
    String text(path);
    while (text.Length() > 3 && text.EndsWithChar('\\')) text.RemoveTrailingChar('\\');
    return text;
}

}  // namespace

bool SelfRemovalBatchText(const SelfRemovalPaths& p, String& text) {
    text.Clear();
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

    const String ping = BatchPath(JoinPath(p.systemFolder, "ping.exe"));
    const String wait = ping + " -n 2 127.0.0.1 >nul";
    const String uninstaller = BatchPath(p.uninstaller);
    String t;
    t.Append("@echo off\r\n");
    t.Append("cd /d " + BatchPath(p.systemFolder) + "\r\n");
    t.Append("set lanthorn_tries=0\r\n");
    t.Append(":retry\r\n");
    t.Append("del /f /q " + uninstaller + " >nul 2>&1\r\n");
    t.Append("if exist " + uninstaller + " goto wait\r\n");
    // The folder is part of the loop: a file just deleted can stay in its
    // folder for a moment while a handle to it is still being closed, and
    // the installation folder can only go once this folder has gone.
    // rmdir without /s: a folder that still holds anything stays.
    const String uninstallFolder = BatchPath(p.uninstallFolder);
    t.Append("rmdir " + uninstallFolder + " >nul 2>&1\r\n");
    t.Append("if not exist " + uninstallFolder + " goto removed\r\n");
    t.Append(":wait\r\n");
    t.Append("set /a lanthorn_tries=lanthorn_tries+1\r\n");
    t.AppendFormat("if %%lanthorn_tries%% geq %d goto removed\r\n", kSelfRemovalAttempts);
    t.Append(wait + "\r\n");
    t.Append("goto retry\r\n");
    t.Append(":removed\r\n");
    if (!SameText(WithoutTrailingBackslash(p.uninstallFolder), WithoutTrailingBackslash(p.installFolder))) {
        t.Append("rmdir " + BatchPath(p.installFolder) + " >nul 2>&1\r\n");
    }
    for (const String& folder : p.foldersAbove) t.Append("rmdir " + BatchPath(folder) + " >nul 2>&1\r\n");
    // The running batch cannot remove the folder that holds its own file
    // while the interpreter keeps that file open; a second interpreter does
    // it after a moment. It reads the folder from the environment, so the
    // path never passes through a command line (where "%" cannot be kept).
    t.Append("set \"lanthorn_batch_folder=" + BatchText(p.batchFolder) + "\"\r\n");
    t.Append("del /f /q \"%~f0\" & start \"\" /b " + BatchPath(JoinPath(p.systemFolder, "cmd.exe")) + " /d /q /c \"" +
             ping + " -n 3 127.0.0.1 >nul & rmdir \"%lanthorn_batch_folder%\"\"\r\n");
    text = t;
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
