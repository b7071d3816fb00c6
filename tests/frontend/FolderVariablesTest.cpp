// Folder variables expand to this machine's folders, in table order, with
// the process-wide values of the installation and the environment last.
#include <gtest/gtest.h>

#include "app/common/FolderVariables.h"
#include "system/FileSystem.h"
#include "system/ShellFolders.h"
#include "system/Windows.h"

namespace {

class FolderVariablesTest : public testing::Test {
protected:
    // The sources are passed by address, so a test can assign a member such as installDir
    // afterwards and the next expansion uses the new value.
    void SetUp() override { FolderVariables::SetSources(&installDir, &uninstallDir, &sharedDir, &version); }
    // The strings die with the fixture object, so the process-wide pointers to them must be
    // cleared first.
    void TearDown() override { FolderVariables::SetSources(nullptr, nullptr, nullptr, nullptr); }

    // Expand rewrites its argument in place, so each call works on its own copy.
    String Expanded(const char* text) {
        String s(text);
        FolderVariables::Expand(s);
        return s;
    }

    String installDir{"D:\\Apps\\Tool"};
    String uninstallDir{"D:\\Apps\\Tool\\Uninstall"};
    String sharedDir{"C:\\Shared\\Acme"};
    String version{"2.5.1"};
};

// Names match in any case. An unknown name keeps its percent signs, and a single percent sign is
// plain text.
TEST_F(FolderVariablesTest, ProcessValuesAndDerivedDrives) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%installdir%\\bin", "D:\\Apps\\Tool\\bin"},
        {"%INSTALLDIR%", "D:\\Apps\\Tool"},
        {"%InstallDrive%", "D:"},
        {"%UninstallDir%\\Uninstall.DAT", "D:\\Apps\\Tool\\Uninstall\\Uninstall.DAT"},
        {"%SharedDir%;%Version%", "C:\\Shared\\Acme;2.5.1"},
        {"%NoSuchFolderVariable%", "%NoSuchFolderVariable%"},
        {"100% sure", "100% sure"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.expected, Expanded(c.text).CStr()) << c.text;
}

TEST_F(FolderVariablesTest, InstallDriveIsEmptyWithoutDriveLetterAndUpperCased) {
    installDir = "\\\\server\\share\\app";
    // The brackets show that the variable was replaced by nothing.
    EXPECT_STREQ("[]", Expanded("[%InstallDrive%]").CStr());
    installDir = "e:\\x";
    EXPECT_STREQ("E:", Expanded("%InstallDrive%").CStr());
}

TEST_F(FolderVariablesTest, InstallerValuesDescribeTheRunningProgram) {
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 3u);
    EXPECT_STREQ(module, Expanded("%InstallerFilepath%").CStr());
    // The expected value is the bare upper-case letter, without the colon that %InstallDrive% has.
    String drive(String::UpperChar(module[0]));
    EXPECT_STREQ(drive.CStr(), Expanded("%InstallerDrive%").CStr());
    // Joining with one backslash gives the module path back only if the directory has none at its
    // end.
    String joined = Expanded("%InstallerDir%\\%InstallerFilename%");
    EXPECT_EQ(0, joined.CompareNoCase(module));
}

TEST_F(FolderVariablesTest, LaterRowsExpandInsideEarlierValues) {
    // %WinDir% is the last row, so it is replaced inside the installation
    // directory's value; %BootDrive% comes before %InstallDir% and is not.
    installDir = "%WinDir%\\Apps;%BootDrive%";
    String expected = WindowsDir() + "\\Apps;%BootDrive%";
    EXPECT_STREQ(expected.CStr(), Expanded("%InstallDir%").CStr());
}

TEST_F(FolderVariablesTest, EnvironmentVariablesExpandLast) {
    // This changes the environment of the test process itself, where the lookup finds it.
    SetEnvironmentVariableA("LANTHORN_TEST_VALUE", "from-env");
    EXPECT_STREQ("from-env\\x", Expanded("%LANTHORN_TEST_VALUE%\\x").CStr());
    EXPECT_STREQ("%LANTHORN_UNSET_VALUE%", Expanded("%LANTHORN_UNSET_VALUE%").CStr());
}

TEST_F(FolderVariablesTest, TempHasNoTrailingBackslash) {
    String temp = Expanded("%Temp%");
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_FALSE(temp.EndsWithChar('\\'));
}

TEST_F(FolderVariablesTest, EverySystemFolderVariableExpandsToAnAbsolutePath) {
    // These are skipped below: they come from the fixture's strings, or are a drive or file name
    // rather than a full path.
    const char* processValues[] = {"%InstallDir%", "%UninstallDir%", "%SharedDir%", "%Version%",
                                   "%InstallDrive%", "%InstallerDrive%", "%BootDrive%", "%InstallerFilename%"};
    // A row added to or removed from the table fails here, so the skip list above can be revised
    // with it.
    EXPECT_EQ(33, FolderVariables::Count());
    for (int i = 0; i < FolderVariables::Count(); ++i) {
        const char* name = FolderVariables::NameAt(i);
        bool processValue = false;
        for (const char* p : processValues) processValue = processValue || String::CompareNoCase(p, name) == 0;
        if (processValue) continue;
        String value = Expanded(name);
        EXPECT_EQ(-1, value.FindChar('%')) << name << " -> " << value.CStr();
        // The value must begin like C:\, so a network path or a bare drive fails.
        EXPECT_TRUE(value.CharAt(1) == ':' && value.CharAt(2) == '\\') << name << " -> " << value.CStr();
    }
}

}  // namespace
