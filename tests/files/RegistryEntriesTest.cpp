// The read-me and licence pages as files, the product's own keys and the
// settings' registry values: names and records of the text files, the keys
// under both roots, and each value kind where its path sends it.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/common/RunContext.h"
#include "app/install/RegistryEntries.h"
#include "format/InstallerSettings.h"
#include "system/RegistryKey.h"

using namespace files_test;

namespace {

// Copies by length, so a zero byte inside the text would survive into the comparison.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// True for a folder as well as a file, since only the attributes are asked for.
bool Exists(const String& path) { return GetFileAttributesA(path.CStr()) != INVALID_FILE_ATTRIBUTES; }

// No result is checked, so clean-up does not report whether there was a key to delete.
void DeleteTree(HKEY root, const std::string& keyPath) {
    RegistryKey key;
    key.DeleteKeyPath(root, keyPath.c_str(), 0);
}

// Gives each test its own app folder and a registry key to work below, with the settings flags at
// 0. A test that needs flags prepares the installation again itself.
class RegistryEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch / "App";
        CreateDirectoryA(app.CStr(), nullptr);
        PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared", 0);
        // The process id keeps two runs at the same time from sharing, and deleting, each other's
        // keys.
        base = "Software\\LanthornEntriesTest" + std::to_string(GetCurrentProcessId());
    }
    // Must bear being run twice: the product key test also calls it halfway through to clear both
    // roots.
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, base);
        DeleteTree(HKEY_LOCAL_MACHINE, base);
    }

    ScratchFolder scratch;
    String app;
    std::string base;
};

TEST_F(RegistryEntriesTest, TextPagesBecomeFilesRecordedForRemoval) {
    // Whether names are numbered depends on the pages listed, but the number itself only moves on
    // for a page that is written. So "R" with an empty page after it gives readme1.txt, not
    // readme.txt, while "", "R", "", "S" gives readme1.txt and readme2.txt.
    struct Case {
        const char* name;
        std::vector<const char*> readme, licence;
        std::vector<const char*> files;
    } cases[] = {
        {"one page each", {"R"}, {"L"}, {"readme.txt", "eula.txt"}},
        {"two pages are numbered", {"R1", "R2"}, {}, {"readme1.txt", "readme2.txt"}},
        {"an empty page is skipped and not counted", {"", "R", "", "S"}, {}, {"readme1.txt", "readme2.txt"}},
        {"one page with an empty one after it keeps its number", {"R", ""}, {}, {"readme1.txt"}},
    };
    for (const Case& c : cases) {
        // Prepared afresh for each case, because the record is compared whole below and must hold
        // this case's files alone.
        PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared",
                            SettingsFlag::WriteReadmeFiles | SettingsFlag::WriteLicenseFiles);
        InstallerSettings& s = Settings();
        s.readmeTexts.Clear();
        s.licenseTexts.Clear();
        for (const char* text : c.readme) s.readmeTexts.Append(String(text));
        for (const char* text : c.licence) s.licenseTexts.Append(String(text));
        WriteTextFiles(CurrentRun());

        // Full paths in the order of the case's files, each ended by CR LF, so the order of the
        // record is tested too.
        std::string expected;
        for (const char* file : c.files) {
            const String path = scratch / (std::string("App\\") + file).c_str();
            EXPECT_TRUE(Exists(path)) << c.name << ": " << file;
            expected += Str(path) + "\r\n";
            // Removed at once so that neither the check for stray names below nor the next case
            // finds it.
            DeleteFileA(path.CStr());
        }
        EXPECT_EQ(expected, RecordLines()) << c.name;
        // Names that would show wrong numbering, such as eula1.txt for a single licence page. The
        // expected files are already deleted, so readme.txt may be listed even though the first
        // case writes it.
        for (const char* other : {"readme.txt", "readme3.txt", "eula.txt", "eula1.txt"}) {
            EXPECT_FALSE(Exists(scratch / (std::string("App\\") + other).c_str())) << c.name << ": " << other;
        }
    }
    // Without the flags nothing is written.
    PrepareInstallation(app, scratch / "App\\Uninstall", scratch / "Shared", 0);
    Settings().readmeTexts.Append(String("R"));
    WriteTextFiles(CurrentRun());
    EXPECT_FALSE(Exists(scratch / "App\\readme.txt"));
    EXPECT_EQ("", RecordLines());
}

TEST_F(RegistryEntriesTest, ProductKeysUnderBothRoots) {
    // The setting holds the path below Software, so that prefix is cut off: "Software\X" becomes
    // "X\Product", and the key is then looked for at "Software\X\Product".
    Settings().productRegistry = String((base.substr(strlen("Software\\")) + "\\Product").c_str());
    CreateProductKeys(CurrentRun());
    EXPECT_EQ("", ErrorText());
    // Writing under the machine root normally needs an elevated process, so the test depends on
    // the rights it is run with.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_TRUE(RegistryKey::KeyExists(root, (base + "\\Product").c_str()));
    }
    // No name, no keys.
    TearDown();
    // The keys of the first half are gone by now, so a base key found below could only come from
    // this second call.
    Settings().productRegistry = "";
    CreateProductKeys(CurrentRun());
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CURRENT_USER, base.c_str()));
}

TEST_F(RegistryEntriesTest, ValuesGoWhereTheirPathSaysWithTheirKind) {
    const std::string key = base + "\\Values";
    const std::string prefix = "\\HKCU\\" + key + "\\";
    RegistryKey uninstallKey;
    ASSERT_NE(RegistryKey::OpenFailed,
              uninstallKey.Open(HKEY_CURRENT_USER, (base + "\\Uninstall").c_str(), 0, RegistryKey::ReadWriteAccess));
    // Values that empty entries are to delete.
    ASSERT_TRUE(uninstallKey.WriteString("Gone", "old", 0));
    ASSERT_TRUE(uninstallKey.WriteInteger("GoneNumber", 7, 0));

    struct Entry {
        std::string path;
        byte type;
        const char* data;
    } entries[] = {
        {"InUninstallKey", RegistryValueType::Text, "plain"},
        {prefix + "Folder", RegistryValueType::ExpandableText, "%InstallDir%\\bin"},
        {prefix + "Count", RegistryValueType::Number, "42 apples"},
        {"Gone", RegistryValueType::Text, ""},
        {"Zero", RegistryValueType::Number, "0"},
        {"GoneNumber", RegistryValueType::Number, ""},
        {"\\HKXX\\Nowhere\\Value", RegistryValueType::Text, "x"},
    };
    Settings().registryValues.Clear();
    for (const Entry& e : entries) {
        UninstallData* d = Settings().registryValues.AppendNew();
        d->path = e.path.c_str();
        d->type = e.type;
        d->data = e.data;
    }
    WriteRegistryEntries(CurrentRun(), uninstallKey);

    RegistryKey values;
    ASSERT_NE(RegistryKey::OpenFailed, values.Open(HKEY_CURRENT_USER, key.c_str(), RegistryKey::OpenOnly,
                                                   RegistryKey::ReadAccess));
    EXPECT_EQ("plain", Str(uninstallKey.ReadString("InUninstallKey", "", 0)));
    EXPECT_FALSE(uninstallKey.ValueExists("Gone")) << "empty data deletes the value";
    EXPECT_FALSE(uninstallKey.ValueExists("GoneNumber")) << "empty data deletes a number too";
    ASSERT_TRUE(uninstallKey.ValueExists("Zero")) << "a number 0 is a value, not an empty one";
    EXPECT_EQ(0, uninstallKey.ReadInteger("Zero", 5, 0));
    EXPECT_EQ(Str(app) + "\\bin", Str(values.ReadString("Folder", "", 0)));
    DWORD type = 0;
    RegQueryValueExA(values.Handle(), "Folder", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
    RegQueryValueExA(values.Handle(), "Count", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(42, values.ReadInteger("Count", 0, 0));
    const std::string errors = ErrorText();
    EXPECT_EQ(0u, errors.find("Failed to save data in registry key \"\\HKXX\\Nowhere\\Value\": ")) << errors;
    EXPECT_EQ(1, int(std::count(errors.begin(), errors.end(), '\n'))) << "one line, for the bad root only: " << errors;
}

}  // namespace
