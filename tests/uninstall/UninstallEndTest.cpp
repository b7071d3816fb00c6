// The end of an uninstall run, in the test process: Uninstall.DAT and the
// uninstall key go together (the key's deletion replaced by a stand-in that
// can fail), and the uninstaller's removal of itself comes after the
// restart question, either registered for that restart (the restart
// request goes to a recording stand-in set through SetExitWindowsFunction:
// a real one under Wine ends every program of the prefix) or by the batch.
// The system's pending rename list is put back as it was after each case.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "support/PendingRenamesKept.h"
#include "app/common/RunContext.h"
#include "app/uninstall/RemovalSteps.h"
#include "app/uninstall/UninstallInfo.h"
#include "app/uninstall/UninstallRun.h"
#include "system/FileSystem.h"
#include "system/PendingRenameList.h"
#include "system/Process.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

using namespace records;
using testsupport::FileExists;
using testsupport::PendingRenamesKept;
using testsupport::ReadWholeFile;
using testsupport::TemporaryFolder;

// The pending deletions (the sources of pairs without a destination) in
// the list's order, without their "\??\" prefix.
std::vector<std::string> PendingDeletions() {
    std::vector<std::string> deletions;
    PendingRenameList list;
    if (!list.Load()) return deletions;
    for (int32 i = 0; i < list.Count(); ++i) {
        if (!list.IsDeletion(i)) continue;
        String source = list.Source(i);
        source.RemovePrefix("\\??\\");
        deletions.push_back(source.CStr());
    }
    return deletions;
}

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The self-removal's batch folders in the temporary folder.
int SelfRemovalFolderCount() {
    char buffer[MAX_PATH + 2] = "";
    GetTempPathA(sizeof(buffer), buffer);
    int count = 0;
    for (const std::string& name : Names(buffer)) {
        if (name.size() == 9 + 32 && name.compare(0, 9, "lanthorn-") == 0) ++count;
    }
    return count;
}

// An uninstall key below HKLM of this test process's own, deleted with the
// object.
struct TestUninstallKey {
    explicit TestUninstallKey(const std::string& suffix)
        : name("Lanthorn Uninstall End Test " + std::to_string(GetCurrentProcessId()) + suffix),
          path(std::string(UninstallKeyPath) + "\\" + name) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
    }
    ~TestUninstallKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()); }
    bool Exists() const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    void Set(const char* value, const std::string& text) const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
    std::string name;
    std::string path;
};

const char kDataText[] = "C:\\Product\\file.txt\r\n\r\n\r\n[Strings]\r\n~53\r\nRemove?\r\n";

// What the key's deletion saw: whether Uninstall.DAT was still in its
// place, and whether the file moved aside was there.
struct KeyDeletionSeen {
    int calls = 0;
    bool dataInPlace = false;
    bool dataAside = false;
};
KeyDeletionSeen g_seen;
std::string g_dataPath;

void Observe() {
    ++g_seen.calls;
    g_seen.dataInPlace = FileExists(g_dataPath);
    g_seen.dataAside = FileExists(g_dataPath + ".deleting");
}

bool KeyDeletionThatFails(HKEY, const String&) {
    Observe();
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool KeyDeletionThatWorks(HKEY root, const String& name) {
    Observe();
    RegistryKey key;
    return key.DeleteKey(root, UninstallKeyPath, name.CStr(), 0) != RegistryKey::DeleteFailed;
}

class UninstallEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        previousExit_ = SetExitWindowsFunction(RecordRestart);
        g_restarts = 0;
    }
    void TearDown() override {
        SetExitWindowsFunction(previousExit_);
        SetUninstallKeyDeletion(nullptr);
        ResetRun();
    }
    static BOOL WINAPI RecordRestart(UINT, DWORD) {
        ++g_restarts;
        return TRUE;
    }
    static int g_restarts;
    ExitWindowsFunction previousExit_ = nullptr;
};
int UninstallEndTest::g_restarts = 0;

// Uninstall.DAT is moved aside while the key is deleted: gone with the key,
// back in its place (as it was) when the key stays, so that a later run
// finds both.
TEST_F(UninstallEndTest, UninstallDataGoesOnlyWithTheKey) {
    struct Case {
        const char* name;
        UninstallKeyDeletion deletion;
        bool keyStays;
    } cases[] = {
        {"the key is deleted", KeyDeletionThatWorks, false},
        {"the key stays", KeyDeletionThatFails, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRun();
        TemporaryFolder folder("uninstall-end-");
        const std::string uninstallFolder = folder.File("Uninstall");
        ASSERT_TRUE(CreateDirectoryA(uninstallFolder.c_str(), nullptr));
        g_dataPath = uninstallFolder + "\\Uninstall.DAT";
        std::ofstream(g_dataPath, std::ios::binary) << kDataText;
        TestUninstallKey key(c.keyStays ? " stays" : "");
        ASSERT_TRUE(key.Exists());

        UninstallInfo info;
        info.name = key.name.c_str();
        info.keyPath = key.path.c_str();
        info.installFolder = folder.Path().c_str();
        info.uninstallFolder = uninstallFolder.c_str();
        UninstallSession session(CurrentRun(), info, true);
        g_seen = KeyDeletionSeen();
        SetUninstallKeyDeletion(c.deletion);
        FinishRemoval(session);
        SetUninstallKeyDeletion(nullptr);

        EXPECT_EQ(1, g_seen.calls);
        EXPECT_FALSE(g_seen.dataInPlace) << "the file is moved aside before the key goes";
        EXPECT_TRUE(g_seen.dataAside);
        EXPECT_EQ(c.keyStays, key.Exists());
        EXPECT_EQ(c.keyStays ? std::string(kDataText) : std::string(), ReadWholeFile(g_dataPath));
        EXPECT_FALSE(FileExists(g_dataPath + ".deleting"));
        const std::string errors = CurrentRun().log.errorText.CStr();
        EXPECT_EQ(c.keyStays, errors.find("Unable to remove the uninstall information from the registry") !=
                                  std::string::npos)
            << errors;
    }
}

// A run that ended between moving Uninstall.DAT aside and deleting the key
// (a crash, a power cut) left the file aside: the next run takes it back.
TEST_F(UninstallEndTest, ANextRunTakesBackUninstallDataLeftAside) {
    TemporaryFolder folder("uninstall-end-");
    const std::string uninstallFolder = folder.File("Uninstall");
    ASSERT_TRUE(CreateDirectoryA(uninstallFolder.c_str(), nullptr));
    const std::string data = uninstallFolder + "\\Uninstall.DAT";
    std::ofstream(data + ".deleting", std::ios::binary) << kDataText;
    TestUninstallKey key(" aside");
    key.Set("InstallLocation", folder.Path());
    key.Set("UninstallSubdir", "Uninstall");

    UninstallInfo info;
    String message;
    EXPECT_EQ(UninstallOutcome::Removed, ReadUninstallInfo(CurrentRun(), key.name.c_str(), info, message))
        << message.CStr();
    EXPECT_EQ(kDataText, ReadWholeFile(data));
    EXPECT_FALSE(FileExists(data + ".deleting"));
    ASSERT_LE(1, info.fileLines.Count());
    EXPECT_STREQ("C:\\Product\\file.txt", info.fileLines[0].CStr());
}

// The uninstaller is removed only after the restart question: a restart
// (at once in automatic mode, or answered Yes) registers its file, renamed
// beside it, and then its folders, deepest first, for deletion at that
// restart, and no batch starts; otherwise the batch removes them, and the
// original name is free at once, so that a new installation's uninstaller
// written there is never taken.
TEST_F(UninstallEndTest, TheUninstallerGoesAfterTheRestartQuestion) {
    struct Case {
        const char* name;
        bool automatic;
        bool restartFlag;
        int answer;
        bool restart;
    } cases[] = {
        {"automatic: restart without a question", true, true, 0, true},
        {"asked: Yes", false, true, IDYES, true},
        {"asked: No", false, true, IDNO, false},
        {"no restart asked for", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRun();
        PendingRenamesKept kept;
        g_restarts = 0;
        TemporaryFolder folder("uninstall-end-");
        const std::string target = folder.File("Target");
        const std::string uninstallFolder = target + "\\Uninstall";
        const std::string uninstaller = uninstallFolder + "\\Uninstall.exe";
        ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(uninstallFolder.c_str(), nullptr));
        std::ofstream(uninstaller, std::ios::binary) << "the old uninstaller";
        const std::vector<std::string> pendingBefore = PendingDeletions();
        const int batchesBefore = SelfRemovalFolderCount();

        UninstallInfo info;
        info.installFolder = CanonicalPath(target.c_str());
        info.uninstallFolder = CanonicalPath(uninstallFolder.c_str());
        info.uninstaller = uninstaller.c_str();
        if (c.restartFlag) info.flags |= SettingsFlag::RestartAfterUninstall;
        Worker worker([&] { EndRemovedRun(info, c.automatic, String(uninstaller.c_str())); });
        if (c.answer) {
            HWND box = WaitForWindow("S20", 20000);
            ASSERT_TRUE(box != nullptr) << "no restart question";
            EXPECT_EQ("S74", ControlText(box, 0xFFFF));
            // While the question stands, nothing has touched the uninstaller.
            Sleep(500);
            EXPECT_TRUE(FileExists(uninstaller));
            EXPECT_EQ(batchesBefore, SelfRemovalFolderCount());
            Press(box, c.answer);
        }
        ASSERT_TRUE(worker.Join(30000));
        EXPECT_EQ(c.restart ? 1 : 0, g_restarts);
        EXPECT_FALSE(FileExists(uninstaller)) << "renamed at once";

        std::vector<std::string> pending = PendingDeletions();
        if (c.restart) {
            EXPECT_EQ(batchesBefore, SelfRemovalFolderCount()) << "no batch with a restart";
            const std::vector<std::string> left = Names(uninstallFolder);
            ASSERT_EQ(1u, left.size());
            EXPECT_EQ(0u, left[0].find("~lanthorn-")) << left[0];
            std::vector<std::string> expected = pendingBefore;
            expected.push_back(std::string(info.uninstallFolder.CStr()) + "\\" + left[0]);
            expected.push_back(info.uninstallFolder.CStr());
            expected.push_back(info.installFolder.CStr());
            EXPECT_EQ(expected, pending);
            for (const std::string& name : left) DeleteFileA((uninstallFolder + "\\" + name).c_str());
        } else {
            EXPECT_EQ(pendingBefore, pending);
            // A new installation's uninstaller, written while the batch
            // runs: the batch takes the renamed file only.
            std::ofstream(uninstaller, std::ios::binary) << "the new uninstaller";
            for (int i = 0; i < 300 && Names(uninstallFolder).size() > 1; ++i) Sleep(100);
            EXPECT_EQ(std::vector<std::string>{"Uninstall.exe"}, Names(uninstallFolder));
            EXPECT_EQ("the new uninstaller", ReadWholeFile(uninstaller));
            // Once it is gone too, the batch removes the folders.
            DeleteFileA(uninstaller.c_str());
            for (int i = 0; i < 300 && (FolderExists(target) || SelfRemovalFolderCount() > batchesBefore); ++i) {
                Sleep(100);
            }
            EXPECT_FALSE(FolderExists(target));
            EXPECT_EQ(batchesBefore, SelfRemovalFolderCount()) << "the batch ended";
        }
        RemoveDirectoryA(uninstallFolder.c_str());
        RemoveDirectoryA(target.c_str());
    }
}

}  // namespace
