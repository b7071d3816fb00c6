// Shell links made through IShellLinkW and read back through it: target,
// arguments, working folder and icon; the ".LNK" rule, the working-folder
// rule and the folders made on the way.
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "support/ShellLinkReader.h"
#include "system/ShellFolders.h"
#include "system/ShellLink.h"

#include <shlobj.h>

namespace {

using test_support::LinkContents;
using test_support::ReadLink;

// Saves real link files with CreateShellLink and the desktop and Programs calls, then loads them
// again with ReadLink, so the checks see what reached the disk. The link path goes in and out
// through one String: a test passes the wanted name and afterwards uses the same object as the
// name of the saved file. COM has to be up before the first link call, which the fixture sees to
// around each test. The working-folder rule is plain text work and is tested without the fixture.
class ShellLinkTest : public ::testing::Test {
protected:
    // S_FALSE, meaning COM was already initialised on this thread, passes as well and needs its
    // CoUninitialize just as S_OK does.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }

    // As a member it is built before SetUp and removed after TearDown, and each test gets a new
    // one.
    ScratchFolder folder;
};

TEST_F(ShellLinkTest, CreatesLinkAndReadsItBack) {
    std::string target = SystemFolder() + "\\cmd.exe";
    std::string icon = SystemFolder() + "\\shell32.dll";
    // Both folders on the way are missing; a semicolon belongs to a name.
    String linkPath(folder.Join("Menu;Tools\\Sub\\Readme").c_str());
    // The working folder is given with blanks and a trailing backslash on purpose; it must come
    // back as C:\Tools.
    ASSERT_TRUE(CreateShellLink(linkPath, target.c_str(), "/k echo hi", "  C:\\Tools\\  ", icon.c_str()));
    EXPECT_EQ(folder.Join("Menu;Tools\\Sub\\Readme.LNK"), linkPath.CStr()) << "the path comes back with the extension";
    ASSERT_TRUE(FileExists(linkPath.CStr()));

    LinkContents link;
    ASSERT_TRUE(ReadLink(linkPath.CStr(), link));
    EXPECT_TRUE(SamePathText(target, link.target)) << link.target;
    EXPECT_EQ("/k echo hi", link.arguments);
    EXPECT_EQ("C:\\Tools", link.workingDir);
    EXPECT_TRUE(SamePathText(icon, link.icon)) << link.icon;
    EXPECT_EQ(0, link.iconIndex);
}

TEST_F(ShellLinkTest, DefaultsWithoutIconArgumentsOrFolder) {
    std::string target = SystemFolder() + "\\notepad.exe";
    String linkPath(folder.Join("Plain.lnk").c_str());
    ASSERT_TRUE(CreateShellLink(linkPath, target.c_str(), "", "", ""));
    EXPECT_EQ(folder.Join("Plain.lnk"), linkPath.CStr());
    LinkContents link;
    ASSERT_TRUE(ReadLink(linkPath.CStr(), link));
    EXPECT_TRUE(SamePathText(target, link.icon)) << "an empty icon takes the target's: " << link.icon;
    EXPECT_EQ("", link.arguments);
    EXPECT_EQ("", link.workingDir);
}

// Only an ending counts as the extension, in upper or lower case, and it is then kept as written.
// A ".lnk" inside the name or in a folder's name does not, so "my.lnk.bak" becomes
// "my.lnk.bak.LNK".
TEST_F(ShellLinkTest, ExtensionRule) {
    struct Case {
        const char* name;
        const char* saved;
    } cases[] = {
        {"Readme", "Readme.LNK"},
        {"my.lnk.bak", "my.lnk.bak.LNK"},
        {"Notes.lnk Viewer", "Notes.lnk Viewer.LNK"},
        {"Tools.lnk\\Readme", "Tools.lnk\\Readme.LNK"},
        {"Upper.LNK", "Upper.LNK"},
        {"lower.lnk", "lower.lnk"},
        {"dots.in.name", "dots.in.name.LNK"},
    };
    std::string target = SystemFolder() + "\\cmd.exe";
    for (const Case& c : cases) {
        String linkPath(folder.Join(c.name).c_str());
        // Null arguments, working folder and icon are accepted like the empty strings used above.
        ASSERT_TRUE(CreateShellLink(linkPath, target.c_str(), nullptr, nullptr, nullptr)) << c.name;
        EXPECT_EQ(folder.Join(c.saved), linkPath.CStr());
        EXPECT_TRUE(FileExists(folder.Join(c.saved))) << c.saved;
    }
}

// "C:\\\" loses its backslashes and, being a bare drive, gets one back, just as "x:" becomes
// "x:\"; "1:" stays, since 1 is no drive letter. Leading backslashes of a server path survive, but
// a text of nothing but blanks and backslashes ends up empty.
TEST(LinkWorkingDirectory, TrimmedWithoutTrailingBackslashes) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"C:\\\\\\", "C:\\"},     {" D:\\Tools\\ ", "D:\\Tools"}, {"\t\r\nE:\\A\\B\r\n", "E:\\A\\B"},
        {"", ""},                 {nullptr, ""},                  {"  \\\\ ", ""},
        {"x:", "x:\\"},           {"1:", "1:"},                   {"\\\\server\\share\\", "\\\\server\\share"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, LinkWorkingDirectory(c.given).CStr()) << (c.given ? c.given : "null");
    }
}

TEST_F(ShellLinkTest, TooLongPathFails) {
    // The name alone fills MAX_PATH (260) and leaves no place for the terminator, so the length of
    // the scratch folder's path does not matter.
    std::string name(260, 'n');
    String linkPath(folder.Join(name).c_str());
    std::string target = SystemFolder() + "\\cmd.exe";
    EXPECT_FALSE(CreateShellLink(linkPath, target.c_str(), nullptr, nullptr, nullptr));
}

TEST_F(ShellLinkTest, DesktopAndProgramsLinks) {
    std::string target = SystemFolder() + "\\cmd.exe";
    String desktopLink;
    ASSERT_TRUE(CreateDesktopLink("Lanthorn Test Link", target.c_str(), nullptr, nullptr, nullptr, false, desktopLink));
    EXPECT_TRUE(desktopLink == DesktopDir() + "\\Lanthorn Test Link.LNK") << desktopLink.CStr();
    EXPECT_TRUE(FileExists(desktopLink.CStr()));
    // This link lies on the real desktop, outside the scratch folder, so the test has to delete it
    // itself.
    DeleteFileA(desktopLink.CStr());

    // The old text shows that the call empties the second path rather than leaving it untouched.
    String first, second("stale");
    ASSERT_TRUE(CreateProgramsLink("Lanthorn Test Group\\App", target.c_str(), "-x", nullptr, nullptr, false, first,
                                   second));
    EXPECT_TRUE(first == SMProgramsDir() + "\\Lanthorn Test Group\\App.LNK") << first.CStr();
    EXPECT_TRUE(second.IsEmpty()) << "only Windows 95 and 98 get a second link";
    EXPECT_TRUE(FileExists(first.CStr()));
    LinkContents link;
    ASSERT_TRUE(ReadLink(first.CStr(), link));
    EXPECT_EQ("-x", link.arguments);
    DeleteFileA(first.CStr());
    // RemoveDirectoryA takes only an empty folder, so the link has to be deleted first.
    RemoveDirectoryA((SMProgramsDir() + "\\Lanthorn Test Group").CStr());
}

}  // namespace
