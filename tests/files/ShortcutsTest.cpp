// Shortcuts: every kind the installation makes, read back through the
// shell's link object (target, arguments, working folder, icon), in both
// shortcut modes; then the uninstaller's half removes exactly what was
// recorded and the Start-menu folder once it is empty, so that the folders
// the links went into are as they were before. A Start-menu text that leads
// outside the Programs folder is refused by both halves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/common/CrashReport.h"
#include "app/install/Shortcuts.h"
#include "app/journal/Removal.h"
#include "format/InstallerSettings.h"
#include "support/ShellLinkReader.h"
#include "system/PathName.h"
#include "system/ShellFolders.h"

using namespace files_test;
using test_support::LinkContents;
using test_support::ReadLink;

namespace {

std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }
std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every path below `folder`, folded to lower case.
void ListTree(const std::string& folder, std::set<std::string>& out) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        out.insert(Lower(path));
        const DWORD attributes = entry.dwFileAttributes;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link) ListTree(path, out);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

Array<String> RecordList(const std::string& lines) {
    Array<String> list;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) end = lines.size();
        if (end > start) list.Append(String(lines.c_str() + start, int32(end - start)));
        start = end + 2;
    }
    return list;
}

bool Recorded(const std::string& records, const std::string& line) {
    return Lower(records).find(Lower(line) + "\r\n") != std::string::npos;
}

// Points the desktop, Start-menu, Programs and start-up folders of the user
// and of all users at folders inside the scratch folder while the test runs:
// the shell step of the lookups is switched off and the registry values
// they then read are replaced, and put back afterwards. (Under Wine the
// user's desktop is the host's home folder, which no test may write into.)
class RedirectedShellFolders {
public:
    explicit RedirectedShellFolders(const ScratchFolder& scratch) {
        static const struct {
            HKEY root;
            const char* value;
            const char* folder;
        } kFolders[] = {
            {HKEY_CURRENT_USER, "Desktop", "User\\Desktop"},
            {HKEY_CURRENT_USER, "Start Menu", "User\\Start Menu"},
            {HKEY_CURRENT_USER, "Programs", "User\\Start Menu\\Programs"},
            {HKEY_CURRENT_USER, "Startup", "User\\StartUp"},
            {HKEY_LOCAL_MACHINE, "Common Desktop", "All\\Desktop"},
            {HKEY_LOCAL_MACHINE, "Common Start Menu", "All\\Start Menu"},
            {HKEY_LOCAL_MACHINE, "Common Programs", "All\\Start Menu\\Programs"},
            {HKEY_LOCAL_MACHINE, "Common Startup", "All\\StartUp"},
        };
        for (const auto& f : kFolders) {
            String folder = scratch.MakeDirectory(f.folder);
            for (const char* key : {kShellFolders, kUserShellFolders}) Replace(f.root, key, f.value, folder);
        }
        // A program of another test that looked its folders up just before
        // the values were replaced writes what it found back into "Shell
        // Folders" a moment later: the values are written once more after
        // that moment.
        Sleep(200);
        for (const Saved& saved : saved_) {
            HKEY key;
            if (RegOpenKeyExA(saved.root, saved.key, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
            RegSetValueExA(key, saved.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.folder.CStr()),
                           DWORD(saved.folder.Length() + 1));
            RegCloseKey(key);
        }
        UseShellFolderLookups(false);
    }
    ~RedirectedShellFolders() {
        UseShellFolderLookups(true);
        for (const Saved& saved : saved_) {
            HKEY key;
            if (RegOpenKeyExA(saved.root, saved.key, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
            if (saved.had) {
                const BYTE* data = reinterpret_cast<const BYTE*>(saved.data.c_str());
                RegSetValueExA(key, saved.name.c_str(), 0, saved.type, data, DWORD(saved.data.size() + 1));
            } else {
                RegDeleteValueA(key, saved.name.c_str());
            }
            RegCloseKey(key);
        }
    }
    RedirectedShellFolders(const RedirectedShellFolders&) = delete;
    RedirectedShellFolders& operator=(const RedirectedShellFolders&) = delete;

private:
    // Wine's shell writes the folder it finds in "User Shell Folders" back
    // into "Shell Folders"; both are replaced.
    static constexpr const char* kShellFolders =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    static constexpr const char* kUserShellFolders =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    struct Saved {
        HKEY root;
        const char* key;
        std::string name;
        bool had;
        DWORD type;
        std::string data;
        String folder;  // what the test puts there
    };

    void Replace(HKEY root, const char* keyPath, const char* name, const String& folder) {
        HKEY key;
        if (RegCreateKeyExA(root, keyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open " << keyPath;
            return;
        }
        Saved saved{root, keyPath, name, false, REG_SZ, "", folder};
        char data[MAX_PATH * 2] = {};
        DWORD size = sizeof(data) - 1;
        saved.had = RegQueryValueExA(key, name, nullptr, &saved.type, reinterpret_cast<BYTE*>(data), &size) ==
                    ERROR_SUCCESS;
        saved.data = data;
        saved_.push_back(saved);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.CStr()), DWORD(folder.Length() + 1));
        RegCloseKey(key);
    }

    std::vector<Saved> saved_;
};

const char kUninstallTitle[] = "Remove the test product";
const char kLogTitle[] = "Test installation log";

class ShortcutsTest : public ::testing::TestWithParam<byte> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        install = scratch.MakeDirectory("Product");
        uninstall = scratch.MakeDirectory("Product\\Uninstall");
        scratch.MakeDirectory("Product\\data");
        tag = "Lanthorn Shortcut Test";
        for (const std::string& folder : {Desktop(), Programs(), Startup()})
            ASSERT_EQ(0u, Lower(folder).find(Lower(Str(scratch.Path())))) << folder;
    }
    void TearDown() override { CoUninitialize(); }

    void Prepare(uint64 flags, byte mode) {
        PrepareInstallation(install, uninstall, String(), flags);
        InstallerSettings& settings = Settings();
        settings.shortcutMode = mode;
        settings.strings.Set(StringRow::UninstallShortcutTitle, 0, kUninstallTitle);
        settings.strings.Set(StringRow::ShortcutTitleFromFile, 0, "Start %s");
        settings.strings.Set(StringRow::LogShortcutTitle, 0, kLogTitle);
    }

    bool allUsers() const { return GetParam() == ShortcutMode::AllUsers; }
    std::string Desktop() const { return Str(allUsers() ? DesktopAllDir() : DesktopDir()); }
    std::string Programs() const { return Str(allUsers() ? SMProgramsAllDir() : SMProgramsDir()); }
    std::string Startup() const { return Str(allUsers() ? StartupAllDir() : StartupDir()); }

    // Every folder a link of the tests can go into.
    std::set<std::string> Snapshot() const {
        std::set<std::string> paths;
        for (const std::string& folder : {Desktop(), Programs(), Startup(), Str(install)}) ListTree(folder, paths);
        return paths;
    }

    ScratchFolder scratch;
    RedirectedShellFolders shellFolders{scratch};
    String install, uninstall;
    std::string tag;
};

struct ExpectedLink {
    std::string path;  // the link file
    std::string target, arguments, workingDir, icon;
    bool recorded;
};

TEST_P(ShortcutsTest, EveryKindIsMadeAndTheUndoLeavesTheFoldersAsTheyWere) {
    const std::set<std::string> before = Snapshot();
    Prepare(SettingsFlag::CreateUninstaller | SettingsFlag::UninstallerStartMenuShortcut |
                SettingsFlag::UninstallerShortcutInUninstallFolder | SettingsFlag::UninstallerDesktopShortcut |
                SettingsFlag::LogShortcut | SettingsFlag::DetailedLog,
            GetParam());
    RunContext& run = CurrentRun();
    const std::string menu = tag + "\\Menu";  // two levels below Programs
    run.choices.startMenuFolder = menu.c_str();
    const std::string in = Str(install), un = Str(uninstall);

    InstallerSettings& settings = Settings();
    ShortcutRecord* r = settings.shortcuts.AppendNew();  // desktop, in a sub-folder of its title
    r->desktop = true;
    r->target = "%InstallDir%\\editor.exe";
    r->title = (tag + " Tools\\Editor").c_str();
    r->arguments = "-x \"%InstallDir%\\a b.txt\"";
    r->workingFolder = " \"%InstallDir%\\data\" ";
    r->icon = "app.ico";
    r = settings.shortcuts.AppendNew();  // Start menu, the program given in the arguments
    r->startMenu = true;
    r->target = "%InstallDir%\\ignored.exe";
    r->title = "Tools\\Viewer";
    r->arguments = "~\"C:\\Other Dir\\view.exe\"   --open";
    r->workingFolder = "%InstallDir%\\missing";
    r = settings.shortcuts.AppendNew();  // start-up folder and a further folder
    r->startup = true;
    r->target = "%InstallDir%\\agent.exe";
    r->title = (tag + " Agent").c_str();
    r->folder = "%InstallDir%\\Links";
    r = settings.shortcuts.AppendNew();  // permanent: made, never recorded
    r->startMenu = true;
    r->permanent = true;
    r->target = "%InstallDir%\\kept.exe";
    r->title = "Kept";
    ShortcutRecord* file = run.state.fileShortcuts.AppendNew();  // a product file's, titled from the file
    file->startMenu = true;
    file->expandTarget = false;
    file->target = (in + "\\tool.exe").c_str();

    CreateShortcuts(run);
    EXPECT_EQ("", ErrorText());

    const std::string programsMenu = Programs() + "\\" + menu;
    const std::string uninstaller = un + "\\Uninstall Test.exe";
    const std::string uninstallArgs = "/u:\"Lanthorn Test Product\"";
    const std::vector<ExpectedLink> links = {
        {Desktop() + "\\" + tag + " Tools\\Editor.lnk", in + "\\editor.exe", "-x \"" + in + "\\a b.txt\"",
         in + "\\data", un + "\\app.ico", true},
        {programsMenu + "\\Tools\\Viewer.lnk", "C:\\Other Dir\\view.exe", "--open", in, "C:\\Other Dir\\view.exe",
         true},
        {Startup() + "\\" + tag + " Agent.lnk", in + "\\agent.exe", "", in, in + "\\agent.exe", true},
        {in + "\\Links\\" + tag + " Agent.lnk", in + "\\agent.exe", "", in, in + "\\agent.exe", true},
        {programsMenu + "\\Kept.lnk", in + "\\kept.exe", "", in, in + "\\kept.exe", false},
        {programsMenu + "\\Start tool.exe.lnk", in + "\\tool.exe", "", in, in + "\\tool.exe", true},
        {Desktop() + "\\" + kUninstallTitle + ".lnk", uninstaller, uninstallArgs, in, uninstaller, true},
        {programsMenu + "\\" + kLogTitle + ".lnk", un + "\\Install.LOG", "", in, un + "\\Install.LOG", true},
        {programsMenu + "\\" + kUninstallTitle + ".lnk", uninstaller, uninstallArgs, "", uninstaller, true},
        {un + "\\" + kUninstallTitle + ".lnk", uninstaller, uninstallArgs, "", uninstaller, true},
    };
    const std::string records = RecordLines();
    for (const ExpectedLink& expected : links) {
        SCOPED_TRACE(expected.path);
        LinkContents link;
        ASSERT_TRUE(ReadLink(expected.path, link));
        EXPECT_EQ(Lower(expected.target), Lower(link.target));
        EXPECT_EQ(expected.arguments, link.arguments);
        EXPECT_EQ(Lower(expected.workingDir), Lower(link.workingDir));
        EXPECT_EQ(Lower(expected.icon), Lower(link.icon));
        EXPECT_EQ(expected.recorded, Recorded(records, expected.path)) << records;
    }
    // The folders of the titles, for the uninstaller to remove when empty.
    EXPECT_TRUE(Recorded(records, "~" + Desktop() + "\\" + tag + " Tools")) << records;
    EXPECT_TRUE(Recorded(records, "~" + programsMenu + "\\Tools")) << records;
    EXPECT_TRUE(Recorded(records, "~" + in + "\\Links")) << records;
    EXPECT_EQ(0u, LogText().find("\r\nDesktop Shortcut(" + tag + " Tools\\Editor) >>> ")) << LogText();
    EXPECT_NE(std::string::npos, LogText().find("Start Menu Shortcut(Tools\\Viewer) >>> " + programsMenu));
    EXPECT_NE(std::string::npos, LogText().find("Uninstaller Shortcut >>> " + un + "\\" + kUninstallTitle));

    // The undo: the recorded links and folders go; the permanent link keeps
    // the Start-menu folder, which is removed once it is empty.
    String errors;
    RemoveRecordedShortcuts(RecordList(records), errors);
    EXPECT_FALSE(RemoveStartMenuFolder(menu.c_str(), allUsers(), errors));
    EXPECT_EQ("", Str(errors));
    for (const ExpectedLink& expected : links)
        EXPECT_EQ(!expected.recorded, PathExists(expected.path.c_str())) << expected.path;
    ASSERT_TRUE(DeleteFileA((programsMenu + "\\Kept.lnk").c_str()));
    EXPECT_TRUE(RemoveStartMenuFolder(menu.c_str(), allUsers(), errors));
    EXPECT_EQ("", Str(errors));
    EXPECT_TRUE(PathExists(Programs().c_str())) << "the Programs folder itself stays";
    EXPECT_EQ(before, Snapshot());
}

// A desktop folder of the product with its own icon: Desktop.ini names the
// icon saved in the uninstall folder; both go with the folder at the undo.
TEST_P(ShortcutsTest, DesktopFolderWithIconComesAndGoes) {
    const std::set<std::string> before = Snapshot();
    const std::set<std::string> uninstallBefore = [&] {
        std::set<std::string> paths;
        ListTree(Str(uninstall), paths);
        return paths;
    }();
    Prepare(0, GetParam());
    InstallerSettings& settings = Settings();
    settings.desktopFolderName = tag.c_str();
    settings.desktopFolderIcon = String("ICON", 4);
    for (const char* title : {"One", "Two"}) {
        ShortcutRecord* r = settings.shortcuts.AppendNew();
        r->desktop = true;
        r->target = "%InstallDir%\\app.exe";
        r->title = title;
    }
    CreateShortcuts(CurrentRun());
    EXPECT_EQ("", ErrorText());

    const std::string folder = Desktop() + "\\" + tag;
    const std::string ini = folder + "\\Desktop.ini";
    const std::string icon = Str(uninstall) + "\\Desktop Icon.ico";
    EXPECT_EQ("ICON", ReadBytes(icon.c_str()));
    char text[MAX_PATH] = {};
    GetPrivateProfileStringA(".ShellClassInfo", "IconFile", "", text, MAX_PATH, ini.c_str());
    EXPECT_EQ(icon, text);
    GetPrivateProfileStringA(".ShellClassInfo", "IconIndex", "", text, MAX_PATH, ini.c_str());
    EXPECT_STREQ("0", text);
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              GetFileAttributesA(ini.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    LinkContents link;
    for (const char* name : {"One.lnk", "Two.lnk"}) {
        ASSERT_TRUE(ReadLink(folder + "\\" + name, link)) << name;
        EXPECT_EQ(Lower(Str(install) + "\\app.exe"), Lower(link.target));
    }

    String errors;
    RemoveRecordedShortcuts(RecordList(RecordLines()), errors);
    EXPECT_EQ("", Str(errors));
    EXPECT_EQ(before, Snapshot());
    std::set<std::string> uninstallAfter;
    ListTree(Str(uninstall), uninstallAfter);
    EXPECT_EQ(uninstallBefore, uninstallAfter);
}

// Start-menu texts that would lead outside the Programs folder: no link is
// made there, and the undo removes nothing (an empty folder where the text
// leads stays), with a line in the error text each time.
TEST_P(ShortcutsTest, StartMenuTextOutsidePrograms) {
    const std::string outside = Programs() + "\\..\\" + tag;  // beside Programs, in the Start menu
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    const std::string tampered[] = {"..\\" + tag, tag + "\\..\\..\\" + tag, outside, "\\" + tag, "C:" + tag,
                                    "... \\" + tag, "a/../../" + tag};
    for (const std::string& text : tampered) {
        SCOPED_TRACE(text);
        Prepare(SettingsFlag::CreateUninstaller | SettingsFlag::UninstallerStartMenuShortcut, GetParam());
        CurrentRun().choices.startMenuFolder = text.c_str();
        ShortcutRecord* r = Settings().shortcuts.AppendNew();
        r->startMenu = true;
        r->target = "%InstallDir%\\app.exe";
        r->title = "App";
        CreateShortcuts(CurrentRun());
        EXPECT_NE(std::string::npos, ErrorText().find("Start-menu folder refused")) << ErrorText();
        EXPECT_EQ("", RecordLines());

        String errors;
        EXPECT_FALSE(RemoveStartMenuFolder(text.c_str(), allUsers(), errors));
        EXPECT_NE(std::string::npos, Str(errors).find("not a folder below Programs")) << Str(errors);
        EXPECT_TRUE(PathExists(outside.c_str()));
    }
    std::set<std::string> inOutside;
    ListTree(outside, inOutside);
    EXPECT_TRUE(inOutside.empty());
    EXPECT_TRUE(RemoveDirectoryA(outside.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Modes, ShortcutsTest, ::testing::Values(ShortcutMode::CurrentUser, ShortcutMode::AllUsers),
                         [](const ::testing::TestParamInfo<byte>& info) {
                             return info.param == ShortcutMode::AllUsers ? "AllUsers" : "CurrentUser";
                         });

}  // namespace

namespace {

DWORD WINAPI CrashingRootLink(void*) {
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

DWORD WINAPI RootLinkMade(void* calls) {
    ++*static_cast<int*>(calls);
    return 0;
}

int NoCrashReport(const CrashRecord&) {
    ADD_FAILURE() << "a crash on the root link's thread reached the crash report";
    return 1;
}

// The root link is made on a guarded thread: a crash there is that step's
// failure, named in errorText, and the run goes on; without a root target
// there is no such step.
TEST(RootShortcutTest, CrashWhileMakingItIsTheStepsFailure) {
    ScratchFolder scratch;
    PrepareInstallation(scratch / "App", scratch / "App", scratch / "Shared", 0);
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(nullptr);
    SetCrashHandler(NoCrashReport);
    int calls = 0;
    CreateRootShortcut(CurrentRun(), RootLinkMade, &calls);
    EXPECT_EQ(0, calls);
    Settings().rootShortcutTarget = "%InstallDir%\\tool.exe";
    CreateRootShortcut(CurrentRun(), RootLinkMade, &calls);
    EXPECT_EQ(1, calls);
    EXPECT_EQ("", ErrorText());
    CreateRootShortcut(CurrentRun(), CrashingRootLink, nullptr);
    SetCrashHandler(nullptr);
    SetUnhandledExceptionFilter(previous);
    EXPECT_EQ("Crash while installing root shortcut.\r\n", ErrorText());
}

}  // namespace
