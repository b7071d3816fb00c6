// Uninstall.DAT on disk: Save writes the record list with the texts and
// sections into the uninstall folder, replacing an older file; Load reads it
// back into lists, the auto-close list and the string table; the errors of
// reading and writing.
#include <gtest/gtest.h>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "app/common/UninstallDataFile.h"

namespace {

using namespace records;
using testsupport::ReadWholeFile;
using testsupport::TemporaryFolder;

// Drives Save and Load of the run's uninstall data against real files in a temporary folder. Save
// finds its target through choices.uninstallFolder, which the fixture points at that folder after
// ResetRun, as the reset starts the run afresh. Load takes a full path and returns an error code;
// it fills the caller's lists but puts auto-close entries and texts into the shared Settings().
// That is why the round trip resets the run and empties the string table between the two calls.
class UninstallDataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        CurrentRun().choices.uninstallFolder = folder_.Path().c_str();
    }
    void TearDown() override { ResetRun(); }
    TemporaryFolder folder_{"records-dat-"};
};

TEST_F(UninstallDataFileTest, SavedFileLoadsBack) {
    std::string path = folder_.File("Uninstall.DAT");
    // An older file is replaced, not appended to.
    HANDLE old = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // The 16 bytes are the 14 characters of the path and its line break, without the terminating
    // zero.
    WriteFile(old, "C:\\Old\\old.txt\r\n", 16, &written, nullptr);
    CloseHandle(old);

    EXPECT_TRUE(CurrentRun().uninstallData.RecordForUninstall("C:\\Tool\\tool.exe", RemoveFileRecord));
    // The same file may be recorded twice, and both lines reach the disk. A directory is refused
    // the second time even in other letter case, and a drive root is refused outright.
    EXPECT_TRUE(CurrentRun().uninstallData.RecordForUninstall("C:\\Tool\\tool.exe", RemoveFileRecord));
    EXPECT_TRUE(CurrentRun().uninstallData.RecordForUninstall("C:\\Tool\\Data", RemoveDirectoryRecord));
    EXPECT_FALSE(CurrentRun().uninstallData.RecordForUninstall("c:\\tool\\DATA", RemoveDirectoryRecord));
    EXPECT_TRUE(CurrentRun().uninstallData.RecordForUninstall("ToolFile", RemoveClassKeyRecord));
    EXPECT_FALSE(CurrentRun().uninstallData.RecordForUninstall("C:\\", RemoveDirectoryRecord));
    CurrentRun().uninstallData.associationText = ".tool~!~ToolFile~!~open\r\n";
    CurrentRun().uninstallData.firewallText = "C:\\Tool\\tool.exe;Tool;1;0\r\n";
    SetString(StringRow::UninstallErrors, "Failed:\r\n%s");
    AutoCloseEntry* entry = CurrentRun().choices.uninstallerAutoClose.AppendNew();
    entry->windowTitle = "Tool Monitor";
    ASSERT_TRUE(CurrentRun().uninstallData.Save(CurrentRun()));
    // Position 0 means the file begins with the new records, so nothing of the older content is
    // left in front. Directories carry "~" and class keys "!". Row 15 was not set by the test and
    // shows the text "S15" that the reset run gives it.
    EXPECT_EQ(0u, ReadWholeFile(path).find("C:\\Tool\\tool.exe\r\nC:\\Tool\\tool.exe\r\n~C:\\Tool\\Data\r\n!ToolFile\r\n"
                                           "\r\n\r\n[Strings]\r\n~10\r\nFailed:\r\n%s\r\n~15\r\nS15\r\n"));

    // The uninstaller's side: a settings record with an empty table.
    ResetRun();
    Settings().strings.Clear();
    Array<String> fileLines, firewallLines;
    Array<FileAssociation> associations;
    ASSERT_EQ(FileErrorCode::Success, CurrentRun().uninstallData.Load(String(path.c_str()), fileLines, firewallLines, associations));
    // Four records plus the two blank lines that Save puts before "[Strings]", which are read as
    // empty record lines.
    ASSERT_EQ(6, fileLines.Count());
    EXPECT_STREQ("~C:\\Tool\\Data", fileLines[2].CStr());
    EXPECT_STREQ("!ToolFile", fileLines[3].CStr());
    ASSERT_EQ(1, firewallLines.Count());
    ASSERT_EQ(1, associations.Count());
    EXPECT_STREQ("ToolFile", associations[0].documentType.CStr());
    // The entry was added to the run's uninstallerAutoClose but comes back in the settings' list,
    // where it is the sole entry after the reset.
    ASSERT_EQ(1, Settings().autoClose.Count());
    EXPECT_STREQ("", Settings().autoClose[0].windowClass.CStr());
    EXPECT_STREQ("Tool Monitor", Settings().autoClose[0].windowTitle.CStr());
    EXPECT_STREQ("Failed:\r\n%s", LookUpString(StringRow::UninstallErrors).CStr());
    // The table was cleared before the load, so this text too has made the trip through the file.
    EXPECT_STREQ("S80", LookUpString(StringRow::NoButton).CStr());
}

TEST_F(UninstallDataFileTest, ReadAndWriteErrors) {
    Array<String> fileLines, firewallLines;
    Array<FileAssociation> associations;
    EXPECT_EQ(FileErrorCode::InvalidName, CurrentRun().uninstallData.Load(String(), fileLines, firewallLines, associations));
    EXPECT_EQ(FileErrorCode::NotFound,
              CurrentRun().uninstallData.Load(String(folder_.File("missing.DAT").c_str()), fileLines, firewallLines, associations));

    std::string empty = folder_.File("empty.DAT");
    CloseHandle(CreateFileA(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A file of zero length is a valid, empty record list and not a read error.
    EXPECT_EQ(FileErrorCode::Success, CurrentRun().uninstallData.Load(String(empty.c_str()), fileLines, firewallLines, associations));
    EXPECT_TRUE(fileLines.IsEmpty());

    // A folder that does not exist, and no folder at all.
    CurrentRun().choices.uninstallFolder = (folder_.Path() + "\\missing").c_str();
    EXPECT_FALSE(CurrentRun().uninstallData.Save(CurrentRun()));
    // Save must leave the system's error code set for its caller, so the code is read before
    // another call can change it.
    EXPECT_NE(0u, GetLastError());
    // With no folder there is no path to write to, and Save must report failure just as it does
    // for a missing folder.
    CurrentRun().choices.uninstallFolder.Clear();
    EXPECT_FALSE(CurrentRun().uninstallData.Save(CurrentRun()));
}

}  // namespace
