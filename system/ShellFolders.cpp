// Shell folder lookups and shell change notifications (see ShellFolders.h).
// shell32.dll is loaded from the system folder on first use; its two entry
// points SHGetSpecialFolderPathW and SHChangeNotify are both required, and
// without them every lookup goes straight to the registry.
#include "system/ShellFolders.h"

#include <shlobj.h>

#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ScopedHandle.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"
#include "system/WideText.h"

// Finds the system's, the user's and the shared folders, and tells the shell about changes. Most
// lookups go through a chain: the shell's answer, then a registry value, then a folder derived
// from another lookup or a fixed path. The all-users lookups mostly end in the matching per-user
// one, so a caller gets a usable path even where no shared folder is known. g_shell holds the
// loaded shell functions for both lookups and notifications, while g_useShellLookups switches off
// the lookups alone.
const char SharedDllsKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char UninstallKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

namespace {

typedef BOOL(WINAPI* GetSpecialFolderPathFunction)(HWND, LPWSTR, int, BOOL);
typedef void(WINAPI* ChangeNotifyFunction)(LONG, UINT, LPCVOID, LPCVOID);

struct ShellEntryPoints {
    HMODULE module = nullptr;
    GetSpecialFolderPathFunction getSpecialFolderPath = nullptr;
    ChangeNotifyFunction changeNotify = nullptr;
};

// Filled as a whole or not at all: a non-null module means that both function pointers can be
// called.
ShellEntryPoints g_shell;
bool g_useShellLookups = true;

// Loads the shell on first use; a failed load is tried again next time.
bool ShellAvailable() {
    if (g_shell.module) return true;
    LibraryHandle module(LoadSystemLibrary("shell32.dll"));
    if (!module) return false;
    auto getPath = GetEntryPoint<GetSpecialFolderPathFunction>(module.Get(), "SHGetSpecialFolderPathW");
    auto notify = GetEntryPoint<ChangeNotifyFunction>(module.Get(), "SHChangeNotify");
    if (!getPath || !notify) return false;
    // Kept for the life of the process.
    g_shell.module = module.Release();
    g_shell.getSpecialFolderPath = getPath;
    g_shell.changeNotify = notify;
    return true;
}

String ShellFolder(int id) {
    if (!g_useShellLookups || !ShellAvailable()) return String();
    // The shell's buffer holds MAX_PATH characters.
    wchar_t path[MAX_PATH + 1] = {0};
    if (!g_shell.getSpecialFolderPath(nullptr, path, id, FALSE)) return String();
    return Utf8FromWide(path);
}

// A registry folder value longer than three characters loses one trailing
// backslash ("D:\" keeps it).
String TrimFolderValue(String value) {
    // "D:\Data\" becomes "D:\Data". "D:\" must keep its backslash, because "D:" alone means the
    // current directory on that drive.
    if (value.Length() > 3) value.RemoveTrailingChar('\\');
    return value;
}

// Both prefixes end in a backslash because the value name is appended directly: key path and value
// name are passed on as one string.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
const char kWindowsSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\";

// The folder values are only read: a missing key is never created.
String ShellFolderValue(bool allUsers, const char* valueName) {
    String path(kShellFolders);
    path.Append(valueName);
    return TrimFolderValue(
        ReadValuePath(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path.CStr(), "", RegistryKey::OpenOnly));
}

String WindowsSetting(const char* valueName) {
    String path(kWindowsSettings);
    path.Append(valueName);
    return TrimFolderValue(ReadValuePath(HKEY_LOCAL_MACHINE, path.CStr(), "", RegistryKey::OpenOnly));
}

// The shell's answer when it gives one, else the registry value.
String Lookup(int shellId, bool allUsers, const char* valueName) {
    // allUsers chooses just the registry root. The shell goes by the id alone, so the caller must
    // pass an id and a flag that belong together.
    String path = ShellFolder(shellId);
    if (path.IsEmpty()) path = ShellFolderValue(allUsers, valueName);
    return path;
}

}  // namespace

void UseShellFolderLookups(bool enabled) { g_useShellLookups = enabled; }

// ---------------------------------------------------------------------------
// The system's own folders

String WindowsDir() { return WindowsDirectory(); }

String SystemDir() {
    String path =
        WideResult([](wchar_t* buffer, DWORD size, const void*) { return DWORD(GetSystemDirectoryW(buffer, size)); });
    if (path.IsEmpty()) path = JoinPath(WindowsDir(), IsNtPlatform() ? "System32" : "System");
    return path;
}

String TempDir() { return TempDirectory(); }

char BootDrive() {
    String value = ReadValuePath(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Setup\\BootDir",
                                 "", RegistryKey::OpenOnly);
    // "d:\" gives 'D'. A value that is missing, too short or does not start with a letter and a
    // colon gives 'C'.
    if (value.Length() >= 2 && value.CharAt(1) == ':') {
        char c = String::UpperChar(value.CharAt(0));
        if (c >= 'A' && c <= 'Z') return c;
    }
    return 'C';
}

String InstallerFilepath() { return ProgramPath(); }
String InstallerDir() { return ProgramDirectory(); }
String InstallerFilename() { return ProgramFileName(); }

String SystemProgramPath(const char* name) { return JoinPath(SystemDir(), name); }

// ---------------------------------------------------------------------------
// Shell folders

String DesktopDir() {
    String path = Lookup(CSIDL_DESKTOPDIRECTORY, false, "Desktop");
    return path.IsEmpty() ? JoinPath(WindowsDir(), "Desktop") : path;
}

String DesktopAllDir() {
    String path = Lookup(CSIDL_COMMON_DESKTOPDIRECTORY, true, "Common Desktop");
    // The per-user folder has its own fallback below the Windows folder, so this chain still ends
    // in a path.
    return path.IsEmpty() ? DesktopDir() : path;
}

String DocumentDir() {
    String path = Lookup(CSIDL_PERSONAL, false, "Personal");
    return path.IsEmpty() ? String("c:\\My Documents") : path;
}

String DocumentAllDir() {
    String path = Lookup(CSIDL_COMMON_DOCUMENTS, true, "Common Documents");
    return path.IsEmpty() ? DocumentDir() : path;
}

String FavoritesDir() {
    String path = Lookup(CSIDL_FAVORITES, false, "Favorites");
    return path.IsEmpty() ? JoinPath(WindowsDir(), "Favorites") : path;
}

String FavoritesAllDir() {
    String path = Lookup(CSIDL_COMMON_FAVORITES, true, "Common Favorites");
    return path.IsEmpty() ? FavoritesDir() : path;
}

String FontDir() {
    String path = Lookup(CSIDL_FONTS, false, "Fonts");
    return path.IsEmpty() ? JoinPath(WindowsDir(), "Fonts") : path;
}

String StartMenuDir() {
    String path = Lookup(CSIDL_STARTMENU, false, "Start Menu");
    return path.IsEmpty() ? JoinPath(WindowsDir(), "Start Menu") : path;
}

String StartMenuAllDir() {
    String path = Lookup(CSIDL_COMMON_STARTMENU, true, "Common Start Menu");
    // The shared Startup folder lies two levels below the shared Start Menu: from "Start
    // Menu\Programs\Startup" the first step gives "Start Menu\Programs" and the second "Start
    // Menu".
    if (path.IsEmpty()) path = ParentDirectoryOf(ParentDirectoryOf(ShellFolderValue(true, "Common Startup")));
    return path.IsEmpty() ? StartMenuDir() : path;
}

String SMProgramsDir() {
    String path = Lookup(CSIDL_PROGRAMS, false, "Programs");
    return path.IsEmpty() ? JoinPath(StartMenuDir(), "Programs") : path;
}

String SMProgramsAllDir() {
    String path = Lookup(CSIDL_COMMON_PROGRAMS, true, "Common Programs");
    // One level up from the shared Startup folder is Programs, so a single step is enough here.
    if (path.IsEmpty()) path = ParentDirectoryOf(ShellFolderValue(true, "Common Startup"));
    return path.IsEmpty() ? SMProgramsDir() : path;
}

String StartupDir() {
    String path = Lookup(CSIDL_STARTUP, false, "Startup");
    // With no answer from the shell or the registry at any level, the fallbacks add up to "Start
    // Menu\Programs\StartUp" below the Windows folder.
    return path.IsEmpty() ? JoinPath(SMProgramsDir(), "StartUp") : path;
}

String StartupAllDir() {
    String path = Lookup(CSIDL_COMMON_STARTUP, true, "Common Startup");
    return path.IsEmpty() ? StartupDir() : path;
}

String UserProgramsDir() {
    String path = Lookup(CSIDL_LOCAL_APPDATA, false, "Local AppData");
    return path.IsEmpty() ? String() : JoinPath(path, "Programs");
}

String AppDataDir() {
    String path = Lookup(CSIDL_APPDATA, false, "AppData");
    // The last resort is the Common Files folder, which is shared by all users, so the result is
    // then no longer per user.
    return path.IsEmpty() ? CommonDir() : path;
}

String AppDataAllDir() {
    String path = Lookup(CSIDL_COMMON_APPDATA, true, "Common AppData");
    return path.IsEmpty() ? CommonDir() : path;
}

String ProgramsDir() {
    // Lookup is not used because this path is stored directly under CurrentVersion, not under the
    // Shell Folders key. ProtectedSystemFolderOf compares against this result, so a change here
    // also changes which folders are refused new rights.
    String path = ShellFolder(CSIDL_PROGRAM_FILES);
    if (path.IsEmpty()) path = WindowsSetting("ProgramFilesDir");
    return path.IsEmpty() ? String("c:\\Program Files") : path;
}

String CommonDir() {
    String path = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    if (path.IsEmpty()) path = WindowsSetting("CommonFilesDir");
    return path.IsEmpty() ? JoinPath(ProgramsDir(), "Common Files") : path;
}

String DeviceDir() {
    String path = WindowsSetting("DevicePath");
    if (path.IsEmpty()) return JoinPath(WindowsDir(), "INF");
    // The value can be a list separated by semicolons; only its first
    // "%SystemRoot%" is replaced.
    int32 at = path.Find("%SystemRoot%", 0, true);
    if (at >= 0) {
        String root("%SystemRoot%");
        // Expansion leaves an undefined variable as it stands, so a result equal to the name means
        // that there is no value, and the path is kept unchanged.
        if (ExpandEnvironment(root) && !root.IsEmpty() && root.CompareNoCase("%SystemRoot%") != 0) {
            // 12 is the length of "%SystemRoot%". With C:\Windows as the root,
            // "%SystemRoot%\inf;D:\Drivers" becomes "C:\Windows\inf;D:\Drivers".
            path.Splice(at, 12, root.CStr(), root.Length());
        }
    }
    return path;
}

String MediaDir() {
    String path = WindowsSetting("MediaPath");
    return path.IsEmpty() ? JoinPath(WindowsDir(), "Media") : path;
}

String WebRootDir() {
    String value;
    ReadKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "PathWWWRoot", value, RegistryKey::OpenOnly);
    value = TrimFolderValue(value);
    // The default is returned before the expansion, which is needed for registry text alone.
    if (value.IsEmpty()) return String("c:\\Inetpub\\wwwroot");
    // A failed expansion keeps the text as it was.
    ExpandEnvironment(value);
    return value;
}

String InetpubDir() {
    String path = WebRootDir();
    // Without this, a trailing backslash could make the parent step return the web root itself.
    // "c:\Inetpub\wwwroot" gives "c:\Inetpub".
    path.RemoveTrailingChar('\\');
    path = ParentDirectoryOf(path);
    path.RemoveTrailingChar('\\');
    return path;
}

// ---------------------------------------------------------------------------
// Shell notifications

bool NotifyAssociationsChanged() {
    if (!ShellAvailable()) return false;
    // This event takes no item: both pointers must be null, and the flag has to be SHCNF_IDLIST.
    g_shell.changeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return true;
}

void NotifyFolderChanged(const String& path) {
    if (path.IsEmpty() || !ShellAvailable()) return;
    g_shell.changeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, WideText(path).Get(), nullptr);
}

// Where no shared desktop is known, DesktopAllDir gives the user's own, so that one is refreshed
// instead.
void RefreshDesktop(bool allUsers) { NotifyFolderChanged(allUsers ? DesktopAllDir() : DesktopDir()); }
