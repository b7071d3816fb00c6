// The end of an uninstall run, in the test process: Uninstall.DAT and the
// uninstall key go together (the key's deletion replaced by a stand-in that
// can fail).
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "app/common/RunContext.h"
#include "app/uninstall/RemovalSteps.h"
#include "app/uninstall/UninstallInfo.h"
#include "system/FileSystem.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

namespace {

using namespace records;
using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::TemporaryFolder;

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

bool KeyDeletionThatFails(const String&) {
    Observe();
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool KeyDeletionThatWorks(const String& name) {
    Observe();
    RegistryKey key;
    return key.DeleteKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, name.CStr(), 0) != RegistryKey::DeleteFailed;
}

class UninstallEndTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRun(); }
    void TearDown() override {
        SetUninstallKeyDeletion(nullptr);
        ResetRun();
    }
};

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

}  // namespace
