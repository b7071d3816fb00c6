// Folder lookups: with the shell they return existing absolute folders; with
// the shell switched off they fall back to the registry's folder values and
// then to their fixed paths, and they never create a key on the way.
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

const char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kWindowsSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion";

bool IsAbsolute(const String& path) {
    const char* p = path.CStr();
    bool drive = ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && p[2] == '\\';
    return drive || (p[0] == '\\' && p[1] == '\\');
}

// Switches the shell step off for one test.
class WithoutShell {
public:
    WithoutShell() { UseShellFolderLookups(false); }
    ~WithoutShell() { UseShellFolderLookups(true); }
};

TEST(ShellFolders, LookupsReturnExistingAbsoluteFolders) {
    struct Case {
        const char* name;
        String (*lookup)();
    } cases[] = {
        {"DesktopDir", DesktopDir},           {"DesktopAllDir", DesktopAllDir},
        {"DocumentDir", DocumentDir},         {"DocumentAllDir", DocumentAllDir},
        {"FavoritesDir", FavoritesDir},       {"FontDir", FontDir},
        {"StartMenuDir", StartMenuDir},       {"StartMenuAllDir", StartMenuAllDir},
        {"SMProgramsDir", SMProgramsDir},     {"SMProgramsAllDir", SMProgramsAllDir},
        {"StartupDir", StartupDir},           {"StartupAllDir", StartupAllDir},
        {"AppDataDir", AppDataDir},           {"AppDataAllDir", AppDataAllDir},
        {"ProgramsDir", ProgramsDir},         {"CommonDir", CommonDir},
        {"WindowsDir", WindowsDir},           {"SystemDir", SystemDir},
        {"TempDir", TempDir},                 {"InstallerDir", InstallerDir},
    };
    for (const Case& c : cases) {
        String path = c.lookup();
        EXPECT_TRUE(IsAbsolute(path)) << c.name << ": " << path.CStr();
        EXPECT_TRUE(FolderExists(path.CStr())) << c.name << ": " << path.CStr();
        if (path.Length() > 3) {
            EXPECT_FALSE(path.EndsWithChar('\\')) << c.name << ": " << path.CStr();
        }
    }
}

TEST(ShellFolders, SystemPathsAndTheRunningProgram) {
    EXPECT_TRUE(SamePathText(SystemFolder(), SystemDir().CStr()));
    String temp = TempDir();
    EXPECT_FALSE(temp.EndsWithChar('\\'));
    String program = InstallerFilepath();
    EXPECT_TRUE(FileExists(program.CStr()));
    EXPECT_TRUE(InstallerDir() + "\\" + InstallerFilename() == program);
    EXPECT_TRUE(InstallerFilename().ContainsNoCase("system_services_tests"));
    char drive = BootDrive();
    EXPECT_TRUE(drive >= 'A' && drive <= 'Z');
    String cmd = SystemProgramPath("cmd.exe");
    EXPECT_TRUE(FileExists(cmd.CStr())) << cmd.CStr();
    EXPECT_TRUE(SamePathText(SystemFolder() + "\\cmd.exe", cmd.CStr()));
    EXPECT_STREQ("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", SharedDllsKeyPath);
    EXPECT_STREQ("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", UninstallKeyPath);
}

TEST(ShellFolders, RegistryValuesAndFixedFallbacks) {
    WithoutShell noShell;
    SavedValue personal(HKEY_CURRENT_USER, kUserShellFolders, "Personal");
    SavedValue favorites(HKEY_CURRENT_USER, kUserShellFolders, "Favorites");
    SavedValue desktop(HKEY_CURRENT_USER, kUserShellFolders, "Desktop");

    personal.Remove();
    EXPECT_STREQ("c:\\My Documents", DocumentDir().CStr());

    // One trailing backslash goes, except from a bare drive.
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"D:\\", "D:\\"},
        {"D:\\Data\\", "D:\\Data"},
        {"D:\\Data", "D:\\Data"},
        {"E:\\Deep\\Folder\\\\", "E:\\Deep\\Folder\\"},
    };
    for (const Case& c : cases) {
        personal.Set(c.value);
        EXPECT_STREQ(c.expected, DocumentDir().CStr()) << c.value;
    }

    favorites.Remove();
    EXPECT_TRUE(FavoritesDir() == WindowsDir() + "\\Favorites");
    desktop.Set("F:\\Desk\\");
    EXPECT_STREQ("F:\\Desk", DesktopDir().CStr());
}

TEST(ShellFolders, AllUsersStartMenuFromTheCommonStartupValue) {
    WithoutShell noShell;
    SavedValue startMenu(HKEY_LOCAL_MACHINE, kUserShellFolders, "Common Start Menu");
    SavedValue programs(HKEY_LOCAL_MACHINE, kUserShellFolders, "Common Programs");
    SavedValue startup(HKEY_LOCAL_MACHINE, kUserShellFolders, "Common Startup");
    startMenu.Remove();
    programs.Remove();
    // A semicolon is part of a folder name.
    for (const char* docs : {"C:\\Docs\\All", "C:\\Docs;All"}) {
        std::string startMenu = std::string(docs) + "\\Start Menu";
        startup.Set(startMenu + "\\Programs\\Startup");
        EXPECT_EQ(startMenu, StartMenuAllDir().CStr());
        EXPECT_EQ(startMenu + "\\Programs", SMProgramsAllDir().CStr());
        EXPECT_EQ(startMenu + "\\Programs\\Startup", StartupAllDir().CStr());
    }
}

TEST(ShellFolders, DevicePathExpandsTheFirstSystemRoot) {
    SavedValue devicePath(HKEY_LOCAL_MACHINE, kWindowsSettings, "DevicePath");
    devicePath.Set("%SystemRoot%\\inf;D:\\drivers;%SystemRoot%\\more", REG_EXPAND_SZ);
    char root[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableA("SystemRoot", root, sizeof(root));
    ASSERT_GT(n, 0u);
    std::string expected = std::string(root) + "\\inf;D:\\drivers;%SystemRoot%\\more";
    EXPECT_EQ(expected, DeviceDir().CStr());

    devicePath.Remove();
    EXPECT_TRUE(DeviceDir() == WindowsDir() + "\\INF");
}

// Deletes a key on destruction when it did not exist at construction.
class KeyRemovedAfterwards {
public:
    KeyRemovedAfterwards(HKEY root, const char* path) : root_(root), path_(path) {
        HKEY key;
        existed_ = RegOpenKeyExA(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (existed_) RegCloseKey(key);
    }
    ~KeyRemovedAfterwards() {
        if (!existed_) RegDeleteKeyA(root_, path_);
    }

private:
    HKEY root_;
    const char* path_;
    bool existed_;
};

TEST(ShellFolders, WebRootAndItsParent) {
    KeyRemovedAfterwards cleanup(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp");
    SavedValue webRoot(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", "PathWWWRoot");
    webRoot.Remove();
    EXPECT_STREQ("c:\\Inetpub\\wwwroot", WebRootDir().CStr());
    EXPECT_STREQ("c:\\Inetpub", InetpubDir().CStr());
    webRoot.Set("%SystemDrive%\\web\\root\\", REG_EXPAND_SZ);
    char drive[8];
    ASSERT_GT(GetEnvironmentVariableA("SystemDrive", drive, sizeof(drive)), 0u);
    EXPECT_EQ(std::string(drive) + "\\web\\root", WebRootDir().CStr());
    EXPECT_EQ(std::string(drive) + "\\web", InetpubDir().CStr());
}

TEST(ShellFolders, LookupsNeverCreateKeys) {
    WithoutShell noShell;
    // A key that the lookups read but that may be missing on a system.
    const char* key = "SOFTWARE\\Microsoft\\INetStp";
    HKEY probe;
    bool existed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (existed) {
        RegCloseKey(probe);
        GTEST_SKIP() << "the web server key exists on this system";
    }
    WebRootDir();
    InetpubDir();
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &probe));
}

TEST(ShellFolders, ChangeNotifications) {
    EXPECT_TRUE(NotifyAssociationsChanged());
    NotifyFolderChanged(String());
    ScratchFolder folder;
    NotifyFolderChanged(String(folder.Path().c_str()));
    RefreshDesktop(false);
    RefreshDesktop(true);
}

}  // namespace
