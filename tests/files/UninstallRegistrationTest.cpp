// Uninstall registration: the uninstaller file, every value of the product's
// uninstall key (and its removal on a later run that does not produce it),
// the saved background bitmap, the previous-location value, and the rights
// of the uninstall folder when the installation folder is opened to Users.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <string>
#include <vector>

#include "FilesFixture.h"
#include "PayloadFixture.h"
#include "ScratchFolder.h"
#include "app/install/ProductFiles.h"
#include "app/install/UninstallRegistration.h"
#include "app/common/InstallLog.h"
#include "system/DiskFile.h"
#include "format/InstallerSettings.h"
#include "system/RegistryKey.h"
#include "system/Security.h"
#include "system/ShellFolders.h"

using namespace files_test;

namespace {

// Built from the pointer and the length, so the copy doesn't depend on a terminating null.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// One registry value as a test sees it. A missing key and a missing value both leave present
// false. A REG_DWORD fills number and leaves text empty; a value of another type fills text and
// leaves number 0, so a check on the wrong member compares against a default.
struct Value {
    bool present = false;
    DWORD type = 0;
    std::string text;
    DWORD number = 0;
};

// Opens the key for reading only and returns a default Value when that fails, so a test can ask
// about a key that was never made. The value is then read in one call into a fixed buffer.
Value ReadRegistryValue(HKEY root, const std::string& keyPath, const char* name) {
    Value value;
    HKEY key;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return value;
    // The buffer is zeroed and the size passed on is one byte short of it, so a string stored
    // without its terminator still ends in a null. Data longer than 4095 bytes makes the query
    // fail, and the value then reads as absent.
    char data[4096] = {};
    DWORD size = sizeof(data) - 1;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        value.present = true;
        if (value.type == REG_DWORD) {
            // Copied out byte by byte because the char buffer has no alignment promised for a
            // DWORD.
            memcpy(&value.number, data, sizeof(DWORD));
        } else {
            value.text = data;
        }
    }
    RegCloseKey(key);
    return value;
}

void DeleteTree(HKEY root, const std::string& keyPath) {
    RegistryKey key;
    key.DeleteKeyPath(root, keyPath.c_str(), 0);
}

// A 2 x 2 pixel, 24-bit bitmap with the 40-byte header: rows of 8 bytes.
std::string SmallBitmap() {
    // 40 header bytes and 16 pixel bytes: a row is 2 pixels of 3 bytes, 6 in all, padded to a
    // multiple of 4, which gives 8, and there are two rows. Header fields not set below stay zero,
    // among them the compression field, which means plain RGB.
    std::string packed(40 + 16, '\0');
    fixture::Put32(packed, 0, 40);
    fixture::Put32(packed, 4, 2);
    fixture::Put32(packed, 8, 2);
    fixture::Put16(packed, 12, 1);
    fixture::Put16(packed, 14, 24);
    // Each pixel byte holds its own offset, 40 to 55, so a lost or shifted byte shows up when the
    // saved file is compared.
    for (size_t i = 40; i < packed.size(); ++i) packed[i] = char(i);
    return packed;
}

// Sets up an installation in a scratch folder, with the uninstall folder below it, and reads back
// what the registration wrote. The uninstall key is a real one under HKEY_LOCAL_MACHINE, not a
// redirected one, so the tests need the right to write there, and TearDown has to delete it.
class UninstallRegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch / "App";
        uninstall = scratch / "App\\Uninstall";
        // The parent comes first: CreateDirectoryA makes only the last folder of a path.
        CreateDirectoryA(app.CStr(), nullptr);
        CreateDirectoryA(uninstall.CStr(), nullptr);
        // The process id keeps test programs running at the same time from writing to the same
        // keys. It goes into the product name, because the uninstall key is named after the
        // product as long as uninstallKeyName isn't set.
        productName = "Lanthorn Files Test " + std::to_string(GetCurrentProcessId());
        keyPath = std::string(UninstallKeyPath) + "\\" + productName;
        locationKey = "Software\\LanthornFilesTest" + std::to_string(GetCurrentProcessId());
        Prepare(SettingsFlag::CreateUninstaller);
    }
    // Both keys go after each test, including the ones a test made itself, so no values are left
    // over for the next test to find.
    void TearDown() override {
        DeleteTree(HKEY_LOCAL_MACHINE, keyPath);
        DeleteTree(HKEY_CURRENT_USER, locationKey);
    }

    // Starts a fresh run with the given flags. SetUp calls it once; a test calls it again to
    // change the flags or to play a later run over the registry values of the first. Settings made
    // before such a call don't carry over, so a test sets its own after it.
    void Prepare(uint64 flags) {
        PrepareInstallation(app, uninstall, scratch / "Shared", flags);
        InstallerSettings& s = Settings();
        s.productName = productName.c_str();
        // The title that DisplayTitle falls back to when the product's own title text is blank.
        s.strings.Set(StringRow::SetupTitle, 0, "Default Title");
        // Any bytes do here, as the image is only written and compared, not run.
        CurrentRun().state.uninstallerImage = "MZ uninstaller image";
        s.uninstallerTime = TimeRecord{2019, 5, 6, 7, 8, 9};
    }

    // Looks only at the key named after the product under HKEY_LOCAL_MACHINE. Tests with another
    // key name or another root call ReadRegistryValue themselves.
    Value Read(const char* name) const { return ReadRegistryValue(HKEY_LOCAL_MACHINE, keyPath, name); }
    std::string Text(const char* name) const { return Read(name).text; }
    bool Has(const char* name) const { return Read(name).present; }
    String Uninstaller() const { return uninstall + "\\Uninstall Test.exe"; }

    ScratchFolder scratch;
    String app, uninstall;
    std::string productName, keyPath, locationKey;
};

// Fills nearly every setting that ends up in the key with a value of its own, so that two values
// written under each other's names would be noticed, then runs the two steps and checks the files
// and the key.
TEST_F(UninstallRegistrationTest, UninstallerFileAndEveryValueOfTheKey) {
    InstallerSettings& s = Settings();
    s.flags |= SettingsFlag::BackgroundBitmap | (1ull << 63);
    s.productVersion = "2.15";
    s.publisher = "Acme";
    s.productRegistry = "Software\\Acme\\Tool";
    s.startMenuFolder = "Acme\\Tool";
    s.uninstallBatch1 = "echo one";
    s.uninstallSubdir = "Uninstall";
    s.shortcutMode = 1;
    s.notifyUrlUninstall = "http://example.invalid/bye?v=%version%";
    // Only white space: this counts as no title, so the default title is expected in the key
    // below.
    s.titleText = " \t\r\n";
    s.titleColor = 0x00FFEEDD;
    s.titleSize = 1.5;
    s.topColor = 0x00112233;
    s.bottomColor = 0x00445566;
    s.titleShadow = 2;
    s.titlePosition = 3;
    s.titleFont = "Tahoma,Arial";
    s.taskbarText = "Tool Setup";
    s.backgroundBitmap = fixture::S(SmallBitmap());
    s.bitmapSize = 50;
    s.bitmapTransparentIndex = 5;
    s.stretchMode = 1;
    // The text names a root, a key path and, after the last backslash, the value. The installation
    // folder is expected in that value at the end of the test.
    s.previousLocationValue = ("\\HKCU\\" + locationKey + "\\Location").c_str();
    // The run's own flags and Start-menu folder, as the front end leaves them.
    CurrentRun().choices.flags = s.flags;
    CurrentRun().choices.startMenuFolder = s.startMenuFolder;
    // One byte short of 2 KB: the size is rounded down, so EstimatedSize is expected to be 1 (2047
    // / 1024).
    CurrentRun().choices.requiredSpace = 2047;
    CurrentRun().state.productFonts = "\"Face\" \"face.ttf\" ";
    CurrentRun().state.sharedFilesText = "\"C:\\Shared\\x.dll^\"";
    // The three parts come back, in this order, as PathAutoexecFile, PathAutoexecText and
    // PathEntry.
    CurrentRun().state.searchPathRecord = {"C:\\autoexec.bat", "\r\nPATH=%PATH%;C:\\APP\r\n", "C:\\App"};

    SaveBackgroundForUninstaller(CurrentRun());
    RegisterUninstaller(CurrentRun());
    EXPECT_EQ("", ErrorText());

    EXPECT_EQ("MZ uninstaller image", ReadBytes(Uninstaller()));
    DateTime t = LastWrite(Uninstaller());
    EXPECT_TRUE(t.year == 2019 && t.month == 5 && t.day == 6 && t.hour == 7 && t.minute == 8 && t.second == 9);
    String bitmapPath = uninstall + "\\Installer Background.BMP";
    std::string bitmap = ReadBytes(bitmapPath);
    // The setting holds the bitmap without the 14-byte file header, which the saving step puts in
    // front: 14 + 56 = 70 bytes.
    ASSERT_EQ(14 + SmallBitmap().size(), bitmap.size());
    EXPECT_EQ("BM", bitmap.substr(0, 2));
    EXPECT_EQ(uint32(bitmap.size()), fixture::Get32(bitmap, 2));
    EXPECT_EQ(0u, fixture::Get32(bitmap, 6));
    // The offset of the pixels counts the file header and the 40-byte info header. With a palette
    // it would be larger.
    EXPECT_EQ(14u + 40u, fixture::Get32(bitmap, 10)) << "no colour table at 24 bits";
    EXPECT_EQ(SmallBitmap(), bitmap.substr(14));
    // The comparison is with the whole record, so it also shows that the bitmap is the only file
    // recorded; the uninstaller gets no line there.
    EXPECT_EQ(Str(bitmapPath) + "\r\n", RecordLines());

    const std::string quoted = "\"" + Str(Uninstaller()) + "\"";
    const std::string arguments = "/u:\"" + productName + "\"";
    EXPECT_EQ(quoted + " " + arguments, Text("UninstallString"));
    // The quiet form differs from the plain one only by the /a in front of the product's argument.
    EXPECT_EQ(quoted + " /a " + arguments, Text("QuietUninstallString"));
    EXPECT_EQ(productName, Text("DisplayName"));
    EXPECT_EQ(Str(InstallerFilepath()), Text("InstallSource"));
    EXPECT_EQ("2.15", Text("DisplayVersion"));
    EXPECT_EQ("Acme", Text("Publisher"));
    // 2.15 is split at the dot into two whole numbers, so the minor version is 15, not 1 or 150.
    EXPECT_EQ(2u, Read("VersionMajor").number);
    EXPECT_EQ(15u, Read("VersionMinor").number);
    EXPECT_EQ("Software\\Acme\\Tool", Text("ProductRegistry"));
    EXPECT_EQ("Acme\\Tool", Text("ProductStartMenu"));
    EXPECT_EQ(Str(scratch / "Shared"), Text("SharedPath"));
    EXPECT_EQ("\"Face\" \"face.ttf\" ", Text("ProductFonts"));
    // The 64 flag bits are stored as signed decimal text, since a REG_DWORD holds only 32 of them.
    EXPECT_EQ(std::to_string(int64(s.flags)), Text("ProductFlags"));
    EXPECT_EQ('-', Text("ProductFlags")[0]) << "the highest flag bit makes the number negative";
    EXPECT_EQ("echo one", Text("UninstallBatch1"));
    EXPECT_FALSE(Has("UninstallBatch2")) << "an empty batch is no value";
    EXPECT_EQ("\"C:\\Shared\\x.dll^\"", Text("SharedFiles"));
    EXPECT_EQ("Uninstall", Text("UninstallSubdir"));
    EXPECT_EQ(1u, Read("ShortcutMode").number);
    EXPECT_EQ("http://example.invalid/bye?v=%version%", Text("NotifyURL"));
    EXPECT_EQ("C:\\autoexec.bat", Text("PathAutoexecFile"));
    EXPECT_EQ("\r\nPATH=%PATH%;C:\\APP\r\n", Text("PathAutoexecText"));
    EXPECT_EQ("C:\\App", Text("PathEntry"));
    EXPECT_EQ(1u, Read("EstimatedSize").number);
    EXPECT_EQ("Default Title", Text("DisplayTitle")) << "a blank title shows the default one";
    EXPECT_EQ(0x00FFEEDDu, Read("TitleColor").number);
    EXPECT_DOUBLE_EQ(1.5, atof(Text("TitleSize").c_str()));
    EXPECT_EQ(0x00112233u, Read("TopColor").number);
    EXPECT_EQ(0x00445566u, Read("BottomColor").number);
    // 0 because the two colours differ. The value is written even then, which the next check makes
    // sure of, as a missing value would read as 0 too.
    EXPECT_EQ(0u, Read("MonoColor").number);
    EXPECT_TRUE(Read("MonoColor").present);
    EXPECT_EQ(2u, Read("TitleShadow").number);
    EXPECT_EQ(3u, Read("TitlePosition").number);
    EXPECT_EQ("Tahoma,Arial", Text("TitleFont"));
    EXPECT_EQ("Tool Setup", Text("TaskbarText"));
    EXPECT_EQ(50u, Read("BitmapSize").number);
    EXPECT_EQ(5u, Read("BitmapTPI").number);
    EXPECT_EQ(1u, Read("StretchMode").number);
    EXPECT_EQ(Str(app), Text("InstallLocation"));
    CalendarDateTime now;
    now.Now();
    std::string date = Text("InstallDate");
    // Only the part before the first space is compared, since the time of day has moved on since
    // the value was written. Of the time, just the closing a or p is checked.
    EXPECT_EQ(Str(now.Format("m/d/y")), date.substr(0, date.find(' '))) << date;
    EXPECT_TRUE(date.back() == 'a' || date.back() == 'p') << date;
    EXPECT_EQ(REG_SZ, Read("InstallDate").type);
    EXPECT_EQ(Str(app), ReadRegistryValue(HKEY_CURRENT_USER, locationKey, "Location").text);
}

// Two runs write the same key. The first produces the optional values, the second has no source
// for them, and the second must delete them rather than leave them from the first, or the key
// would describe a mix of both.
TEST_F(UninstallRegistrationTest, ALaterRunRemovesWhatItDoesNotProduce) {
    InstallerSettings& s = Settings();
    s.flags |= SettingsFlag::BackgroundBitmap;
    s.backgroundBitmap = fixture::S(SmallBitmap());
    // The letter after the minor number is ignored: the version is read as 1 and 0.
    s.productVersion = "1.0b";
    s.publisher = "Acme";
    s.shortcutMode = 1;
    s.topColor = 1;
    s.bottomColor = 2;
    CurrentRun().choices.flags = s.flags;
    CurrentRun().choices.requiredSpace = 4096;
    CurrentRun().state.searchPathRecord = {"C:\\autoexec.bat", "PATH=%PATH%;C:\\APP\r\n", "C:\\App"};
    RegisterUninstaller(CurrentRun());
    EXPECT_EQ(1u, Read("VersionMajor").number);
    EXPECT_EQ(0u, Read("VersionMinor").number);
    EXPECT_EQ(4u, Read("EstimatedSize").number);
    // Absence after the second run proves something only if the values were there before it, so
    // the test stops here if they weren't.
    ASSERT_TRUE(Has("BottomColor") && Has("BitmapSize") && Has("Publisher") && Has("ShortcutMode") && Has("PathEntry"));

    Prepare(SettingsFlag::CreateUninstaller);
    // Without a dot there is no major and minor pair: both numbers are expected to go, while
    // DisplayVersion still holds the text.
    Settings().productVersion = "3";
    // Equal colours make a plain background: MonoColor becomes 1 and BottomColor is dropped.
    Settings().topColor = Settings().bottomColor = 7;
    Settings().titleText = "<Product> for <description>";
    Settings().description = "Acme's tool";
    // Less than one whole kilobyte, so EstimatedSize is removed instead of being written as 0.
    CurrentRun().choices.requiredSpace = 1023;
    RegisterUninstaller(CurrentRun());
    EXPECT_EQ("", ErrorText());
    EXPECT_EQ(Settings().productName.CStr() + std::string(" for Acme's tool"), Text("DisplayTitle"))
        << "a set title has its tokens replaced like the string table's texts";
    for (const char* gone : {"VersionMajor", "VersionMinor", "EstimatedSize", "BottomColor", "BitmapSize", "BitmapTPI",
                             "StretchMode", "Publisher", "ShortcutMode", "ProductFonts", "SharedFiles",
                             "PathAutoexecFile", "PathAutoexecText", "PathEntry"}) {
        EXPECT_FALSE(Has(gone)) << gone;
    }
    EXPECT_EQ(1u, Read("MonoColor").number);
    EXPECT_EQ("3", Text("DisplayVersion"));
}

// The boundaries of a REG_DWORD in kilobytes. Sizes below 1024 bytes, negative ones included, give
// no value. 0xFFFFFFFF KB is the largest that fits; one more gives no value, where cutting it to
// 32 bits would have stored 0. The cases share one key, so the last one also shows that the value
// of the case before it is deleted.
TEST_F(UninstallRegistrationTest, EstimatedSizeInKilobytes) {
    struct Case {
        int64 bytes;
        bool present;
        DWORD kilobytes;
    } cases[] = {
        {-1, false, 0},
        {0, false, 0},
        {1023, false, 0},
        {1024, true, 1},
        {2047, true, 1},
        {4096, true, 4},
        {0xFFFFFFFFLL * 1024, true, 0xFFFFFFFFu},
        {0x100000000LL * 1024, false, 0},
    };
    for (const Case& c : cases) {
        CurrentRun().choices.requiredSpace = c.bytes;
        RegisterUninstaller(CurrentRun());
        Value v = Read("EstimatedSize");
        EXPECT_EQ(c.present, v.present) << c.bytes;
        if (c.present) {
            EXPECT_EQ(c.kilobytes, v.number) << c.bytes;
            EXPECT_EQ(DWORD(REG_DWORD), v.type);
        }
    }
}

// The whole key name, backslash included, goes into the /u: argument, as the uninstaller needs it
// to find the key. DisplayName remains the plain product name.
TEST_F(UninstallRegistrationTest, KeyNameWithABackslashMakesNestedKeys) {
    Settings().uninstallKeyName = (productName + "\\Edition").c_str();
    RegisterUninstaller(CurrentRun());
    EXPECT_EQ("", ErrorText());
    Value v = ReadRegistryValue(HKEY_LOCAL_MACHINE, keyPath + "\\Edition", "UninstallString");
    EXPECT_EQ("\"" + Str(Uninstaller()) + "\" /u:\"" + productName + "\\Edition\"", v.text);
    EXPECT_EQ(productName, ReadRegistryValue(HKEY_LOCAL_MACHINE, keyPath + "\\Edition", "DisplayName").text);
}

// The flag governs all of the step: without it there is no file, no key and no previous-location
// value, even though that last one has been asked for.
TEST_F(UninstallRegistrationTest, NothingWithoutCreateUninstaller) {
    Prepare(0);
    Settings().previousLocationValue = ("\\HKCU\\" + locationKey + "\\Location").c_str();
    RegisterUninstaller(CurrentRun());
    EXPECT_FALSE(PathExists(Uninstaller()));
    EXPECT_FALSE(Has("UninstallString"));
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, locationKey, "Location").present);
}

TEST_F(UninstallRegistrationTest, RunningUninstallerIsReplacedAtTheNextRestart) {
    PendingRenamesKept keep;
    WriteBytes(Uninstaller(), "old uninstaller");
    // Holding the file open stands in for an uninstaller that is running and so can't be replaced.
    FileHolder holder(Uninstaller());
    ASSERT_TRUE(holder.IsHeld());
    RegisterUninstaller(CurrentRun());
    // Let go before the content is read, so that the holder can't get in the way of the checks.
    // The registration is over by now and doesn't try again.
    holder.Release();
    EXPECT_EQ("", ErrorText()) << "the key is still written";
    EXPECT_EQ("old uninstaller", ReadBytes(Uninstaller()));
    EXPECT_TRUE(CurrentRun().Has(SettingsFlag::RestartNeeded));
    // This holds only if the file is written before the key: RestartNeeded is set when the
    // replacement fails, and flags stored earlier would lack it.
    EXPECT_EQ(std::to_string(int64(CurrentRun().choices.flags)), Text("ProductFlags")) << "RestartNeeded included";
    bool scheduled = false;
    for (const auto& pair : PendingRenames()) {
        // A search within the text, not a comparison, because Windows stores pending renames with
        // a prefix in front of the path.
        if (pair.second.find(Str(Uninstaller())) != std::string::npos) scheduled = true;
    }
    EXPECT_TRUE(scheduled);
    // The new image waits in this folder under another name until the restart. It is deleted here,
    // along with whatever else isn't the uninstaller itself.
    for (const std::string& name : FilesIn(uninstall)) {
        if (name != "Uninstall Test.exe") DeleteFileA((Str(uninstall) + "\\" + name).c_str());
    }
}

TEST_F(UninstallRegistrationTest, KeyThatCannotBeWrittenIsReported) {
    // The uninstall key below a volatile key (the key name may hold a
    // backslash): the registry refuses a lasting key there, on Windows and
    // under Wine alike.
    HKEY parent = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                             KEY_ALL_ACCESS, nullptr, &parent, nullptr));
    // Closing the handle doesn't remove the key: a volatile key stays until it is deleted or the
    // system restarts, so it is still the parent when the registration runs.
    RegCloseKey(parent);
    Settings().uninstallKeyName = (productName + "\\Lasting").c_str();
    RegisterUninstaller(CurrentRun());
    std::string errors = ErrorText();
    // The system's own message has to come first, followed by the sentence that tells the user
    // what it means.
    EXPECT_EQ(0u, errors.find("System error: ")) << errors;
    EXPECT_NE(std::string::npos,
              errors.find("\r\n\r\nUnable to save the uninstall information to the registry.  Uninstall will not work "
                          "properly.\r\n\r\n"))
        << errors;
    EXPECT_EQ("MZ uninstaller image", ReadBytes(Uninstaller())) << "the file is written before the key";
}

// ---------------------------------------------------------------------------
// Rights of the uninstall folder

struct Dacl {
    // False when the security information couldn't be read at all, which would otherwise look like
    // a list without entries.
    bool read = false;
    bool isProtected = false;
    std::vector<std::pair<WELL_KNOWN_SID_TYPE, ACCESS_MASK>> entries;  // allowed entries of known groups
    // Entries that are not allowed entries of the three known groups: denied ones, unreadable ones
    // and those of other accounts. A restricted object must have none.
    int others = 0;
};

// Reads the access list of a file, folder or registry key and sorts its entries by group. An
// object with a null DACL comes back with read true and no entries, so the later search for the
// expected groups fails.
Dacl ReadDacl(const std::string& name, SE_OBJECT_TYPE type) {
    Dacl result;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(name.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return result;
    }
    result.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // Protected means that entries of the parent are not inherited. Without this mark, the rights
    // given to Users on the folder above could come back.
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    const WELL_KNOWN_SID_TYPE known[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid, WinBuiltinUsersSid};
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ++result.others;
            continue;
        }
        bool matched = false;
        for (WELL_KNOWN_SID_TYPE sid : known) {
            BYTE buffer[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof(buffer);
            // The SID lies inside the entry and begins at SidStart, so the address of that field
            // is the address of the SID.
            if (CreateWellKnownSid(sid, nullptr, buffer, &size) && EqualSid(buffer, &ace->SidStart)) {
                result.entries.emplace_back(sid, ace->Mask);
                matched = true;
            }
        }
        if (!matched) ++result.others;
    }
    // The list points into the descriptor, so the descriptor may be freed only after the loop.
    LocalFree(descriptor);
    return result;
}

// The entries; whether the DACL is protected is checked by the caller.
void ExpectOnlyAdministratorsWrite(const Dacl& dacl, ACCESS_MASK full, ACCESS_MASK read) {
    EXPECT_EQ(0, dacl.others);
    std::vector<std::pair<WELL_KNOWN_SID_TYPE, ACCESS_MASK>> expected = {
        {WinBuiltinAdministratorsSid, full}, {WinLocalSystemSid, full}, {WinBuiltinUsersSid, read}};
    for (const auto& entry : expected) {
        bool found = false;
        for (const auto& actual : dacl.entries) {
            // The masks must be equal, not merely contain the expected rights: one more right for
            // Users would be a failure.
            if (actual.first == entry.first && actual.second == entry.second) found = true;
        }
        EXPECT_TRUE(found) << "group " << entry.first << " mask " << std::hex << entry.second;
    }
}

TEST(UninstallFolderRights, RestrictedRightsOnAKey) {
    std::string subKey = "Software\\LanthornFilesRights" + std::to_string(GetCurrentProcessId());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegCloseKey(key);
    // The security functions name the root CURRENT_USER, not HKEY_CURRENT_USER or HKCU.
    std::string name = "CURRENT_USER\\" + subKey;
    EXPECT_EQ(0u, RestrictToAdministrators(name.c_str(), SE_REGISTRY_KEY));
    Dacl dacl = ReadDacl(name, SE_REGISTRY_KEY);
    ASSERT_TRUE(dacl.read);
    ExpectOnlyAdministratorsWrite(dacl, KEY_ALL_ACCESS, KEY_READ);
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), RestrictToAdministrators("", SE_FILE_OBJECT));
    // Deleted before the skip below, which leaves the test at once.
    DeleteTree(HKEY_CURRENT_USER, subKey);
    if (!dacl.isProtected && RunningOnWine()) {
        GTEST_SKIP() << "Wine keeps a key's new entries but not the mark that protects them from inheritance";
    }
    EXPECT_TRUE(dacl.isProtected);
}

TEST_F(UninstallRegistrationTest, UninstallFolderDoesNotInheritTheUsersRights) {
    Prepare(SettingsFlag::CreateUninstaller | SettingsFlag::GrantDirectoryRights);
    // The uninstall folder lies below the installation folder here, so it can be closed to Users
    // without closing the product's own files.
    ProtectUninstallFolder(CurrentRun());
    EXPECT_EQ("Limiting rights to \"" + Str(uninstall) + "\" to administrators...OK\r\n", LogText());
    Dacl dacl = ReadDacl(Str(uninstall), SE_FILE_OBJECT);
    if (!dacl.isProtected && RunningOnWine()) {
        GTEST_SKIP() << "Wine accepts a folder's new DACL without storing it (the DACL itself is checked on a "
                        "registry key)";
    }
    EXPECT_TRUE(dacl.isProtected);
    // Users keep reading and executing, so that they can still start the uninstaller from the
    // folder.
    ExpectOnlyAdministratorsWrite(dacl, FILE_ALL_ACCESS, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
}

TEST_F(UninstallRegistrationTest, RightsAreLimitedOnlyWhereTheyWereOpened) {
    // Without GrantDirectoryRights nothing changes.
    Settings().flags |= SettingsFlag::BackgroundBitmap;
    Settings().backgroundBitmap = fixture::S(SmallBitmap());
    // All three steps that could limit rights are run, and the log must stay empty after them.
    ProtectUninstallFolder(CurrentRun());
    RegisterUninstaller(CurrentRun());
    SaveBackgroundForUninstaller(CurrentRun());
    EXPECT_EQ("", LogText());

    // An uninstall folder that is the installation folder keeps the Users'
    // rights; the saved background bitmap in it gets rights of its own (the
    // uninstaller file is made with them: see the test above).
    PrepareInstallation(app, app, scratch / "Shared", SettingsFlag::CreateUninstaller |
                                                          SettingsFlag::GrantDirectoryRights |
                                                          SettingsFlag::BackgroundBitmap);
    Settings().productName = productName.c_str();
    Settings().backgroundBitmap = fixture::S(SmallBitmap());
    CurrentRun().state.uninstallerImage = "MZ";
    ProtectUninstallFolder(CurrentRun());
    // Nothing is logged for the folder, because limiting it would close the whole installation to
    // Users, against the setting.
    EXPECT_EQ("", LogText());
    RegisterUninstaller(CurrentRun());
    SaveBackgroundForUninstaller(CurrentRun());
    // The log is compared whole: one line, for the bitmap, and none for the uninstaller file that
    // was written just before it.
    EXPECT_EQ("Limiting rights to \"" + Str(app) + "\\Installer Background.BMP\" to administrators...OK\r\n",
              LogText());
}

// Every file made through DiskFile while a test records: its name and the
// rights it was created with ("folder's" for none; Wine keeps no file
// rights, so they are read from the call itself).
struct Creation {
    std::string name;
    std::string rights;
};
// Filled by RecordingOpen, which is a plain function and has no object to keep the list in. The
// test empties it before each pass.
std::vector<Creation> g_creations;

// Turns the security attributes of a create call into text that can be compared whole, such as
// "protected Administrators:1f01ff" followed by the other entries in list order. The order
// therefore counts as well as the groups and masks.
std::string RightsOf(const SECURITY_ATTRIBUTES* security) {
    if (!security || !security->lpSecurityDescriptor) return "folder's";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(security->lpSecurityDescriptor, &control, &revision);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(security->lpSecurityDescriptor, &present, &acl, &defaulted);
    std::string text = (control & SE_DACL_PROTECTED) ? "protected" : "inheriting";
    const struct {
        WELL_KNOWN_SID_TYPE sid;
        const char* name;
    } known[] = {{WinBuiltinAdministratorsSid, "Administrators"}, {WinLocalSystemSid, "SYSTEM"},
                 {WinBuiltinUsersSid, "Users"}};
    for (DWORD i = 0; present && acl && i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) continue;
        std::string who = "someone";
        for (const auto& entry : known) {
            BYTE sid[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof(sid);
            if (CreateWellKnownSid(entry.sid, nullptr, sid, &size) && EqualSid(sid, &ace->SidStart)) who = entry.name;
        }
        char mask[16];
        snprintf(mask, sizeof(mask), "%lx", static_cast<unsigned long>(ace->Mask));
        // A denied entry is marked as such, since the same group and mask would otherwise read as
        // the opposite right.
        text += " " + who + (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? ":" : " denied:") + mask;
    }
    return text;
}

// Takes the place of DiskFile's open function, passes the call on unchanged and notes the files it
// creates.
HANDLE RecordingOpen(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                     SECURITY_ATTRIBUTES* security) {
    // Asked before the call, because afterwards a new file can't be told from one that was there.
    // Opening an existing file isn't recorded: its security attributes have no effect then.
    bool existed = GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
    HANDLE handle = CreateFileA(name, access, share, security, disposition, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !existed) g_creations.push_back({name, RightsOf(security)});
    return handle;
}

// With GrantDirectoryRights the installation folder is open to Users: the
// uninstaller, Uninstall.DAT and Install.LOG, written and rewritten, are
// each made with rights of their own at creation (the file beside the
// target as well, which becomes it), never given them afterwards. The
// uninstaller's rewrite of Uninstall.DAT reads the flag from its key (the
// settings), with no run flags of its own. Without the flag they take the
// folder's rights.
TEST_F(UninstallRegistrationTest, FilesTheUninstallerTrustsAreCreatedWithTheirRights) {
    char users[16];
    snprintf(users, sizeof(users), "%lx", static_cast<unsigned long>(kUsersReadAccess));
    char full[16];
    snprintf(full, sizeof(full), "%lx", static_cast<unsigned long>(FILE_ALL_ACCESS));
    const std::string restricted =
        std::string("protected Administrators:") + full + " SYSTEM:" + full + " Users:" + users;
    struct Case {
        const char* name;
        uint64 flags;
        bool uninstallerRun;  // the settings hold the key's flags, the run none
        std::string rights;
    } cases[] = {
        {"open folder", SettingsFlag::CreateUninstaller | SettingsFlag::GrantDirectoryRights, false, restricted},
        {"uninstaller's rewrite", SettingsFlag::CreateUninstaller | SettingsFlag::GrantDirectoryRights, true,
         restricted},
        {"closed folder", SettingsFlag::CreateUninstaller, false, restricted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the case before would be opened instead of created, and the counts below
        // would be wrong.
        for (const std::string& name : FilesIn(app)) DeleteFileA((Str(app) + "\\" + name).c_str());
        PrepareInstallation(app, app, scratch / "Shared", c.flags);
        Settings().productName = productName.c_str();
        RunContext& run = CurrentRun();
        run.state.uninstallerImage = "MZ";
        // Cleared after the preparation, so that only the settings still hold the flag, as in the
        // uninstaller's own run.
        if (c.uninstallerRun) run.choices.flags = 0;
        // Set after the preparation, so that only the files of the passes are recorded.
        SetFileOpenFunction(RecordingOpen);
        // The first pass makes the files, the second rewrites them, which must not lose the
        // rights.
        for (int pass = 0; pass < 2; ++pass) {
            g_creations.clear();
            // Cleared so that the second pass writes the uninstaller again.
            run.state.uninstallerWritten = false;
            // The uninstaller rewrites Uninstall.DAT only.
            if (!c.uninstallerRun) WriteUninstallerFile(run);
            EXPECT_TRUE(run.uninstallData.Save(run));
            if (!c.uninstallerRun) WriteInstallLog(run, "section\r\n");
            std::vector<std::string> made;
            for (const Creation& creation : g_creations) {
                EXPECT_EQ(c.rights, creation.rights) << creation.name;
                made.push_back(creation.name.substr(creation.name.rfind('\\') + 1));
            }
            // A file beside each target (the uninstaller, Uninstall.DAT) every
            // time; Install.LOG is made the first time and appended to after.
            EXPECT_EQ(c.uninstallerRun ? 1u : pass == 0 ? 3u : 2u, made.size());
            if (!c.uninstallerRun && pass == 0 && !made.empty()) {
                // Only this name is checked, as the other two files are first made under the names
                // they have beside their targets. It comes last because the log is written last.
                EXPECT_EQ("Install.LOG", made.back());
            }
        }
        // Ends the recording; the function set here is shared by the whole program and would
        // otherwise stay in use for later tests.
        SetFileOpenFunction(nullptr);
        EXPECT_EQ(std::string::npos, LogText().find("Limiting rights")) << "nothing is given rights afterwards";
        std::vector<std::string> files = {"Install.LOG", "Uninstall Test.exe", "Uninstall.DAT"};
        if (c.uninstallerRun) files = {"Uninstall.DAT"};
        // The exact list also shows that no file made beside a target is left behind.
        EXPECT_EQ(files, FilesIn(app));
    }
}

// The header promises 16 pixel bytes and the data has 15. Saving and registering must judge this
// alike, or the key would describe a bitmap that isn't in the folder.
TEST_F(UninstallRegistrationTest, ABitmapThatCannotBeDrawnIsNeitherSavedNorDescribed) {
    InstallerSettings& s = Settings();
    s.flags |= SettingsFlag::BackgroundBitmap;
    std::string cut = SmallBitmap();
    cut.resize(cut.size() - 1);
    s.backgroundBitmap = fixture::S(cut);
    // A size is set all the same, so the missing BitmapSize below comes from the bitmap and not
    // from an empty setting.
    s.bitmapSize = 50;
    SaveBackgroundForUninstaller(CurrentRun());
    RegisterUninstaller(CurrentRun());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((uninstall + "\\Installer Background.BMP").CStr()));
    EXPECT_FALSE(Has("BitmapSize"));
    EXPECT_EQ("", RecordLines());
}

}  // namespace
