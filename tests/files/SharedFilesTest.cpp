// Shared files, COM servers, type libraries and binding, with the
// uninstaller's half: the counts in the SharedDLLs key across installations,
// reinstallations and uninstalls, the SharedFiles text, the registration of
// a real COM server and type library and its undoing, and the time a bound
// executable keeps.
//
// The SharedDLLs key is the machine's: the tests use value names inside
// their scratch folder only, and remove them afterwards. Wine has no such
// key; it is made for the tests then (and removed again when empty).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/common/RunContext.h"
#include "app/install/SharedFiles.h"
#include "app/uninstall/RemovalSteps.h"
#include "app/uninstall/UninstallInfo.h"
#include "format/InstallerSettings.h"
#include "system/FileSystem.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"
#include "system/Windows.h"

#include <ole2.h>

using namespace files_test;

namespace {

std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }
String S(const std::string& s) { return String(s.c_str()); }

bool SameTime(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

bool Exists(const String& path) { return GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES; }

// A DLL built with the tests, by file name.
String BuiltFixture(const char* name) {
    String path = VersionFixturePath();
    path.EraseFrom(path.FindCharReverse('\\') + 1);
    path.Append(name);
    return path;
}

std::string ComMarkerKey() { return "Software\\LanthornComFixture" + std::to_string(GetCurrentProcessId()); }

// The count of a path in the SharedDLLs key; -1 when it has no value.
long Count(const String& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return -1;
    DWORD count = 0, size = sizeof(count), type = 0;
    LONG code = RegQueryValueExA(key, path.CStr(), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
    RegCloseKey(key);
    return code == ERROR_SUCCESS && type == REG_DWORD ? long(count) : -1;
}

void SetCount(const String& path, long count) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_SET_VALUE, &key));
    if (count < 0) {
        RegDeleteValueA(key, path.CStr());
    } else {
        DWORD value = DWORD(count);
        RegSetValueExA(key, path.CStr(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
}

std::string GuidText(const GUID& guid) {
    WCHAR wide[64] = {};
    StringFromGUID2(guid, wide, 64);
    char text[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    return text;
}

// Writes a type library of its own identity (version 1.0, neutral locale)
// to path.
bool MakeTypeLibrary(const String& path, const GUID& guid) {
    WCHAR wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, wide, MAX_PATH);
    ICreateTypeLib2* library = nullptr;
    if (FAILED(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, wide, &library))) return false;
    WCHAR name[] = L"LanthornSharedFilesTest";
    bool made = SUCCEEDED(library->SetGuid(guid)) && SUCCEEDED(library->SetName(name)) &&
                SUCCEEDED(library->SetVersion(1, 0)) && SUCCEEDED(library->SetLcid(LOCALE_NEUTRAL)) &&
                SUCCEEDED(library->SaveAllChanges());
    library->Release();
    return made;
}

class SharedFilesTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch.MakeDirectory("App");
        shared = scratch.MakeDirectory("Shared");
        uninstallKey = "Software\\LanthornSharedFilesTest" + std::to_string(GetCurrentProcessId());
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
        } else {
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, nullptr, 0, KEY_WRITE,
                                                     nullptr, &key, nullptr));
            RegCloseKey(key);
            madeSharedDlls = true;
        }
        NewInstallation();
    }

    void TearDown() override {
        // Every value of the scratch folder's files, and the names outside
        // it that a test used.
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            std::vector<std::string> names = otherValueNames;
            char name[1024];
            for (DWORD i = 0;; ++i) {
                DWORD length = sizeof(name);
                if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
                if (_strnicmp(name, scratch.Path().CStr(), size_t(scratch.Path().Length())) == 0) names.push_back(name);
            }
            for (const std::string& n : names) RegDeleteValueA(key, n.c_str());
            DWORD values = 1;
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr);
            RegCloseKey(key);
            if (madeSharedDlls && values == 0) {
                RegistryKey remover;
                remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0);
            }
        }
        RegistryKey remover;
        remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0);
        remover.DeleteKeyPath(HKEY_CURRENT_USER, ComMarkerKey().c_str(), 0);
        if (!typeLibraryKey.empty()) remover.DeleteKeyPath(HKEY_CLASSES_ROOT, typeLibraryKey.c_str(), 0);
    }

    // A new run of a product that makes an uninstaller.
    void NewInstallation(uint64 flags = SettingsFlag::CreateUninstaller) {
        PrepareInstallation(app, scratch / "App\\Uninstall", shared, flags);
    }

    // Counts the entries as one installation does; on a reinstallation the
    // previous run's text comes first. The new SharedFiles text.
    std::string CountEntries(const std::vector<std::string>& entries, bool reinstall = false,
                             const std::string& previous = "") {
        NewInstallation();
        RunContext& run = CurrentRun();
        run.choices.reinstall = reinstall;
        run.choices.previousSharedFiles = S(previous);
        run.state.sharedFilesText = reinstall ? S(previous) : String();
        for (const std::string& entry : entries) run.state.sharedFiles.Append(S(entry));
        CountSharedFiles(run);
        return Str(run.state.sharedFilesText);
    }

    // The uninstaller's shared-file step for a SharedFiles value in an
    // uninstall key of the test's own, run without questions. Whether the
    // step consumed the value.
    bool Undo(const std::string& text, bool keyMade = false, uint64 moreFlags = 0) {
        RegistryKey key;
        EXPECT_NE(RegistryKey::OpenFailed,
                  key.Open(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, RegistryKey::ReadWriteAccess));
        key.WriteString("SharedFiles", S(text), 0);
        UninstallInfo info;
        info.keyPath = S(uninstallKey);
        info.sharedFiles = S(text);
        info.sharedDllsKeyMade = keyMade;
        info.flags = SettingsFlag::AskBeforeRemovingSharedFiles | moreFlags;
        info.installFolder = CanonicalPath(app);
        UninstallSession session(CurrentRun(), info, true);
        ReleaseSharedFiles(session);
        return !key.ValueExists("SharedFiles");
    }

    String SharedFile(const char* name) { return scratch.MakeFile(name, "shared"); }

    ScratchFolder scratch;
    String app, shared;
    std::string uninstallKey;
    std::string typeLibraryKey;
    std::vector<std::string> otherValueNames;
    bool madeSharedDlls = false;
};

TEST_F(SharedFilesTest, InstallationsRaiseCountsAndReinstallationsKeepThem) {
    const String a = SharedFile("Shared\\a.dll");
    const String system = SharedFile("Shared\\system.dll");
    const String server = SharedFile("Shared\\server.dll");
    const String library = SharedFile("Shared\\library.tlb");
    const std::vector<std::string> entries = {Str(a), Str(system) + " ", Str(server) + "^", Str(library) + "\xA9"};
    const std::string text = CountEntries(entries);
    EXPECT_EQ("", ErrorText());
    // Each entry in quotes with its marker, joined by semicolons.
    EXPECT_EQ("\"" + Str(a) + "\";\"" + Str(system) + " \";\"" + Str(server) + "^\";\"" + Str(library) + "\xA9\"",
              text);
    for (const String& path : {a, system, server, library}) EXPECT_EQ(1, Count(path)) << path.CStr();

    // A reinstallation of the same list leaves every count as it was, twice
    // over, and hands nothing over to the commit.
    EXPECT_EQ(text, CountEntries(entries, true, text));
    EXPECT_EQ(text, CountEntries(entries, true, text));
    for (const String& path : {a, system, server, library}) EXPECT_EQ(1, Count(path)) << path.CStr();
    EXPECT_EQ("", Str(CurrentRun().state.sharedFilesDropped));

    // Another product (a new installation) counts once more; the files that
    // were dropped from the reinstalled product keep their counts until its
    // commit takes them back.
    CountEntries({Str(a)});
    EXPECT_EQ(2, Count(a));
    EXPECT_EQ("\"" + Str(a) + "\"", CountEntries({Str(a)}, true, text));
    EXPECT_EQ(2, Count(a));
    EXPECT_EQ(1, Count(system));
    EXPECT_EQ("\"" + Str(system) + " \";\"" + Str(server) + "^\";\"" + Str(library) + "\xA9\"",
              Str(CurrentRun().state.sharedFilesDropped));
}

// What a reinstallation no longer lists is handed to its commit, which takes
// the counts back with the uninstaller's own half.
TEST_F(SharedFilesTest, ReinstallationHandsThePreviousTextToTheCommit) {
    const String a = SharedFile("Shared\\a.dll");
    const String b = SharedFile("Shared\\b.dll");
    const std::string qa = "\"" + Str(a), qb = "\"" + Str(b);
    struct Case {
        const char* name;
        std::string previous;
        long a, b;                  // counts before
        long expectedA, expectedB;  // after (-1: no value)
    } cases[] = {
        {"a count of 1 is deleted, not set to 0", qa + "\"", 1, 5, -1, 5},
        {"a higher count goes down by one", qa + "\";" + qb + "\"", 3, 2, 2, 1},
        {"markers are not part of the name", qa + "^\";" + qb + "\xA9\"", 2, 2, 1, 1},
        {"the blank marker too", qa + " \"", 2, 2, 1, 2},
        {"a missing count stays missing", qa + "\"", -1, 2, -1, 2},
        {"a text that does not begin with a quote releases nothing", Str(a) + "\";" + qb + "\"", 2, 2, 2, 2},
        {"an empty item ends the text", qa + "\";\"\";" + qb + "\"", 2, 2, 1, 2},
        {"an item that is not closed ends it", qa + "\";" + qb, 2, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SharedFile("Shared\\a.dll");
        SharedFile("Shared\\b.dll");
        SetCount(a, c.a);
        SetCount(b, c.b);
        EXPECT_EQ("", CountEntries({}, true, c.previous)) << c.name;
        EXPECT_EQ(c.a, Count(a)) << c.name;
        EXPECT_EQ(c.b, Count(b)) << c.name;
        Array<SharedFileEntry> dropped;
        ParseSharedFileList(CurrentRun().state.sharedFilesDropped, dropped);
        String errors;
        EXPECT_TRUE(ReleaseSharedFileCounts(dropped, false, false, errors)) << c.name;
        EXPECT_EQ(c.expectedA, Count(a)) << c.name;
        EXPECT_EQ(c.expectedB, Count(b)) << c.name;
    }
    // Only a reinstallation hands anything over.
    SetCount(a, 2);
    CountEntries({}, false, qa + "\"");
    EXPECT_EQ(2, Count(a));
    EXPECT_EQ("", Str(CurrentRun().state.sharedFilesDropped));
}

// A machine without the SharedDLLs key (Wine, a trimmed image): the
// installation makes it, counts and says so; its uninstallation removes
// the key once it is empty, and one that finds it gone keeps its value for
// a later run.
TEST_F(SharedFilesTest, MissingKeyIsMadeByTheInstallationOnly) {
    if (!madeSharedDlls) GTEST_SKIP() << "the machine has a SharedDLLs key of its own";
    RegistryKey remover;
    ASSERT_EQ(RegistryKey::Deleted, remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0));
    // Nothing to count and nothing to take back: no key needed, none made.
    EXPECT_EQ("", CountEntries({}, true, ""));
    EXPECT_EQ("", ErrorText());
    HKEY probe;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_QUERY_VALUE, &probe));

    const String a = SharedFile("Shared\\a.dll");
    const std::string previous = "\"" + Str(a) + "\"";
    EXPECT_EQ(previous, CountEntries({Str(a)}, false, ""));
    EXPECT_EQ("", ErrorText());
    EXPECT_EQ(1, Count(a));
    EXPECT_TRUE(CurrentRun().state.sharedDllsKeyMade);
    EXPECT_TRUE(Undo(previous, true));
    EXPECT_FALSE(Exists(a));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, KEY_QUERY_VALUE, &probe))
        << "made by the installation, empty again: gone";

    // Counted again, with another product's value beside it: the key stays.
    const String b = SharedFile("Shared\\b.dll");
    CountEntries({Str(b)}, false, "");
    otherValueNames.push_back("C:\\Other Product\\other.dll");
    SetCount(S(otherValueNames.back()), 1);
    EXPECT_TRUE(Undo("\"" + Str(b) + "\"", true));
    EXPECT_EQ(1, Count(S(otherValueNames.back())));
    ASSERT_EQ(RegistryKey::Deleted, remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0));
    otherValueNames.pop_back();

    // The key gone before the uninstallation: nothing done.
    SharedFile("Shared\\a.dll");
    CountEntries({Str(a)}, false, "");
    ASSERT_EQ(RegistryKey::Deleted, remover.DeleteKeyPath(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0));

    // The uninstaller keeps its value for a later run.
    EXPECT_FALSE(Undo(previous));
    EXPECT_EQ("REGISTRY ERROR:  Unable to adjust shared file reference counts.\r\n\r\n", ErrorText());
    EXPECT_TRUE(Exists(a));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharedDllsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    RegCloseKey(key);
}

TEST_F(SharedFilesTest, UninstallLowersCountsAndDeletesUnusedFiles) {
    struct Case {
        const char* name;
        const char* marker;
        long count;          // before (-1: no value)
        long expectedCount;  // after
        bool fileStays;
    } cases[] = {
        {"still used by another product", "", 3, 2, true},
        {"the last user", "", 1, -1, false},
        {"kept for ever", " ", 1, -1, true},
        {"not counted at all", "", -1, -1, true},
        {"a COM server without its server", "^", 1, -1, false},
    };
    for (const Case& c : cases) {
        const String path = SharedFile("Shared\\undo.dll");
        SetCount(path, c.count);
        EXPECT_TRUE(Undo("\"" + Str(path) + c.marker + "\"")) << c.name;
        EXPECT_EQ("", ErrorText()) << c.name;
        EXPECT_EQ(c.expectedCount, Count(path)) << c.name;
        EXPECT_EQ(c.fileStays, Exists(path)) << c.name;
    }
}

TEST_F(SharedFilesTest, UninstallRefusesPathsThatAreNotFullFilePaths) {
    const std::string relative = "LanthornSharedFilesTest" + std::to_string(GetCurrentProcessId()) + "\\f.dll";
    otherValueNames = {relative, "C:\\"};
    const String kept = SharedFile("Shared\\kept.dll");
    SetCount(kept, 1);
    for (const std::string& name : otherValueNames) SetCount(S(name), 1);
    EXPECT_TRUE(Undo("\"" + relative + "\";\"C:\\\";\"" + Str(kept) + " \""));
    EXPECT_EQ("Not removed: the shared file \"" + relative +
                  "\" is not one this uninstaller may remove.\r\n\r\n"
                  "Not removed: the shared file \"C:\\\" is not one this uninstaller may remove.\r\n\r\n",
              ErrorText());
    // Never acted on; the accepted entry after them is.
    for (const std::string& name : otherValueNames) EXPECT_EQ(1, Count(S(name))) << name;
    EXPECT_EQ(-1, Count(kept));
}

TEST_F(SharedFilesTest, TwoProductsShareAFileUntilTheLastUninstall) {
    const String path = SharedFile("Shared\\common.dll");
    const std::string first = CountEntries({Str(path)});
    const std::string second = CountEntries({Str(path)});
    EXPECT_EQ(2, Count(path));
    EXPECT_TRUE(Undo(first));
    EXPECT_EQ(1, Count(path));
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(Undo(second));
    EXPECT_EQ(-1, Count(path));
    EXPECT_FALSE(Exists(path));
}

TEST_F(SharedFilesTest, ComServerIsRegisteredAndUnregisteredWithItsCount) {
    const String server = scratch / "App\\server.dll";
    ASSERT_TRUE(CopyFileA(BuiltFixture("files_com_fixture.dll").CStr(), server.CStr(), FALSE));
    RunContext& run = CurrentRun();
    run.state.comServers.Append(server);
    run.state.sharedFiles.Append(server + "^");
    CountSharedFiles(run);
    RegisterComServers(run);
    EXPECT_EQ("Registering COM File \"" + Str(server) + "\"...OK\r\n", LogText());
    EXPECT_TRUE(RegistryKey::KeyExists(HKEY_CURRENT_USER, ComMarkerKey().c_str()));

    EXPECT_TRUE(Undo(Str(run.state.sharedFilesText)));
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CURRENT_USER, ComMarkerKey().c_str()));
    EXPECT_FALSE(Exists(server));
    EXPECT_EQ(-1, Count(server));
}

// An installation folder opened to all users: a COM server there is
// neither registered nor, at its last count, unregistered (any user could
// have put a DLL of their own in its place); it is still counted and
// deleted.
TEST_F(SharedFilesTest, NothingIsLoadedFromAFolderOpenToAllUsers) {
    const String server = scratch / "App\\server.dll";
    ASSERT_TRUE(CopyFileA(BuiltFixture("files_com_fixture.dll").CStr(), server.CStr(), FALSE));
    NewInstallation(SettingsFlag::CreateUninstaller | SettingsFlag::GrantDirectoryRights);
    RunContext& run = CurrentRun();
    run.state.comServers.Append(server);
    run.state.sharedFiles.Append(server + "^");
    CountSharedFiles(run);
    RegisterComServers(run);
    EXPECT_EQ("Registering COM File \"" + Str(server) + "\"...Refused: the folder is open to all users\r\n",
              LogText());
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CURRENT_USER, ComMarkerKey().c_str()));

    // The marker stands for a registration of the server's own: an
    // unregistration would remove it.
    HKEY marker;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ComMarkerKey().c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &marker, nullptr));
    RegCloseKey(marker);
    EXPECT_TRUE(Undo(Str(run.state.sharedFilesText), false, SettingsFlag::GrantDirectoryRights));
    EXPECT_TRUE(RegistryKey::KeyExists(HKEY_CURRENT_USER, ComMarkerKey().c_str())) << "not loaded";
    EXPECT_FALSE(Exists(server));
    EXPECT_EQ(-1, Count(server));
    RegistryKey remover;
    remover.DeleteKeyPath(HKEY_CURRENT_USER, ComMarkerKey().c_str(), 0);
}

TEST_F(SharedFilesTest, ComServerFailuresAreLoggedAndTheRunGoesOn) {
    const String failing = scratch / "App\\failing.dll";
    const String plain = scratch / "App\\plain.dll";
    const String missing = scratch / "App\\missing.dll";
    ASSERT_TRUE(CopyFileA(BuiltFixture("files_failing_com_fixture.dll").CStr(), failing.CStr(), FALSE));
    ASSERT_TRUE(CopyFileA(VersionFixturePath().CStr(), plain.CStr(), FALSE));
    RunContext& run = CurrentRun();
    for (const String& path : {missing, plain, failing}) run.state.comServers.Append(path);
    RegisterComServers(run);
    // A server whose registration reports failure counts as called.
    EXPECT_EQ("Registering COM File \"" + Str(missing) + "\"...LoadLibrary() Failed\r\n" +
                  "Registering COM File \"" + Str(plain) + "\"...GetProcAddress(\"DllRegisterServer\") Failed\r\n" +
                  "Registering COM File \"" + Str(failing) + "\"...OK\r\n",
              LogText());
    EXPECT_EQ("", ErrorText());
    // The libraries were let go.
    for (const String& path : {plain, failing}) EXPECT_TRUE(DeleteFileA(path.CStr())) << path.CStr();
}

TEST_F(SharedFilesTest, TypeLibraryIsRegisteredAndUnregisteredWithItsCount) {
    GUID guid;
    ASSERT_EQ(S_OK, CoCreateGuid(&guid));
    typeLibraryKey = "TypeLib\\" + GuidText(guid);
    const String library = scratch / "App\\library.tlb";
    ASSERT_TRUE(MakeTypeLibrary(library, guid));
    const String broken = scratch.MakeFile("App\\broken.tlb", "not a type library");

    RunContext& run = CurrentRun();
    run.state.typeLibraries.Append(library);
    run.state.typeLibraries.Append(broken);
    run.state.sharedFiles.Append(library + "\xA9");
    CountSharedFiles(run);
    RegisterComServers(run);
    const std::string log = LogText();
    const std::string first = "Registering Type Library \"" + Str(library) + "\"...OK\r\n";
    const std::string second = "Registering Type Library \"" + Str(broken) + "\"...FAILED\r\n";
    ASSERT_EQ(first + second, log.substr(0, first.size() + second.size()));
    // The reason follows on a line of its own.
    EXPECT_GT(log.size(), first.size() + second.size() + 2) << log;
    EXPECT_EQ("\r\n", log.substr(log.size() - 2));
    EXPECT_TRUE(RegistryKey::KeyExists(HKEY_CLASSES_ROOT, typeLibraryKey.c_str()));

    EXPECT_TRUE(Undo(Str(run.state.sharedFilesText)));
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CLASSES_ROOT, (typeLibraryKey + "\\1.0").c_str()));
    EXPECT_FALSE(Exists(library));
}

TEST_F(SharedFilesTest, BindingKeepsTheLastWriteTime) {
    const String program = scratch / "App\\program.exe";
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(CopyFileA(self, program.CStr(), FALSE));
    const DateTime old{2019, 3, 4, 5, 6, 8};
    SetLastWrite(program, old);
    String log;
    BindExecutable(log, program);
    EXPECT_EQ("Binding " + Str(program) + " : OK\r\n", Str(log));
    EXPECT_TRUE(SameTime(old, LastWrite(program)));

    const String missing = scratch / "App\\missing.exe";
    log.Clear();
    BindExecutable(log, missing);
    const std::string failed = "Binding " + Str(missing) + " : FAILED\r\n";
    EXPECT_EQ(failed, Str(log).substr(0, failed.size()));
}

TEST_F(SharedFilesTest, TheFileStepBindsWrittenExecutables) {
    NewInstallation(SettingsFlag::BindExecutables);
    std::string image = ReadBytes(VersionFixturePath());
    Install(BuildArchive({files_test::File("tool.exe", image), files_test::File("tool.dll", image)}));
    const String tool = scratch / "App\\tool.exe";
    EXPECT_NE(std::string::npos, LogText().find("Binding " + Str(tool) + " : OK\r\n")) << LogText();
    EXPECT_EQ(std::string::npos, LogText().find("tool.dll :")) << LogText();
    const TimeRecord& t = kRecordTime;
    EXPECT_TRUE(SameTime(DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second}, LastWrite(tool)));
}

}  // namespace
