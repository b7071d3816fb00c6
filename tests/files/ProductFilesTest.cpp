// The file step end to end: archives made with the payload writer are
// installed into a scratch folder and the result is read back with the
// plain Windows API - the files, their times and attributes, the records
// for the uninstaller, the lists for the later steps, the log texts and the
// system's pending rename list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/install/ProductFiles.h"
#include "format/ArchiveReader.h"
#include "format/InstallerSettings.h"
#include "format/ReplacementRules.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/Fonts.h"

using namespace files_test;

namespace {

// Goes into the attributes argument of WriteProductFile, where the verified-write test passes
// FILE_ATTRIBUTE bits instead.
const uint32 kKeep = 0xFFFFFFFFu;

// Compares field by field because the two sides are different types: DateTime is what LastWrite
// returns, TimeRecord is what the archive's records hold. The comparison ends at the second, so
// anything finer cannot make two times differ.
bool SameTime(const DateTime& a, const TimeRecord& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// Built from pointer and length, so a zero byte inside the String would be carried over and show
// up in a comparison instead of cutting the text short.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// Copies the linked list in its own order, so comparing the result with a vector also checks the
// order, the duplicates and any mark at the end of an element, such as the blank after a permanent
// shared file.
std::vector<std::string> ListOf(const List<String>& list) {
    std::vector<std::string> out;
    for (auto* node = list.First(); node; node = node->next) out.push_back(Str(node->element));
    return out;
}

// Matches anywhere in the text. Callers that mean a whole path therefore add the line end: a
// search for "...\a.txt" plus CR LF cannot be satisfied by a longer name that merely starts the
// same way.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An installation into <scratch>\App with App\Uninstall as uninstall folder
// and <scratch>\Shared as shared folder, all three made beforehand as the
// wizard and the sequence make them.
class ProductFilesTest : public testing::Test {
protected:
    // The empty prefix gives plain App and Shared; a test that never calls UseFolders itself works
    // in these two.
    void SetUp() override { UseFolders(""); }
    // Folders of their own for a further installation in the same test.
    void UseFolders(const std::string& prefix) {
        // With the prefix "Stored" the folders are StoredApp and StoredShared, so a further
        // installation finds none of the files or folders an earlier one made.
        app = scratch / (prefix + "App").c_str();
        uninstall = app + "\\Uninstall";
        shared = scratch / (prefix + "Shared").c_str();
        // CreateDirectoryA makes one level at a time, so App has to exist before App\Uninstall.
        // For a folder that already exists the call fails and leaves it as it is.
        CreateDirectoryA(app.CStr(), nullptr);
        CreateDirectoryA(uninstall.CStr(), nullptr);
        CreateDirectoryA(shared.CStr(), nullptr);
        // Comes last because Prepare hands over the three paths set above. A test that needs flags
        // calls Prepare again, after UseFolders.
        Prepare(0);
    }
    // Starts a new run on the same folders without clearing them: the reinstall tests rely on the
    // first run's files still being there. The log has to start empty again, since
    // DetailedLogAndHiddenPaths compares the whole text after its second Prepare.
    void Prepare(uint64 flags) { PrepareInstallation(app, uninstall, shared, flags); }
    // Uses the app folder of the moment, so a path built before a call of UseFolders still points
    // into the earlier installation.
    String In(const char* relative) const { return app + "\\" + relative; }

    ScratchFolder scratch;
    // Set together by UseFolders and read by Prepare and In, so the three always belong to the
    // same prefix.
    String app, uninstall, shared;
};

// One archive carries a file for each way a destination is chosen, and is installed twice, stored
// and compressed. Both passes must give the same files, times, attributes, uninstall records and
// lists, so the form of the payload makes no difference to the result.
TEST_F(ProductFilesTest, FilesLandWhereTheRecordsSayWithTimesAttributesAndRecords) {
    std::vector<ArchiveFile> files;
    files.push_back(File("readme.txt", "read me"));
    // The flags 0x3 are expected to give a shortcut on the desktop and in the start menu, but not
    // in the startup group.
    ArchiveFile tool = File("bin\\tool.exe", "MZ tool", 0, 0x3);
    // The description has a meaning that depends on the kind: here it becomes the shortcut's
    // title, for fonts (kind 4) it is the face name, and for the versioned kinds it holds the new
    // file's version.
    tool.record.description = "Tool";
    tool.record.shortcutIcon = "tool.ico";
    tool.record.shortcutArguments = "-x";
    // Expected to arrive in the shortcut record unexpanded, still as "%InstallDir%"; the file step
    // only passes it on.
    tool.record.shortcutWorkingFolder = "%InstallDir%";
    files.push_back(tool);
    files.push_back(File("doc\\a.txt", "renamed", 0, 0, "readme2.txt"));
    // A destination that ends in a backslash is a folder, and only the last part of the source
    // name is kept: x\data.bin becomes sub\data.bin. Its 5000 bytes do not fit into one block in
    // either pass (4096 and 100), so the content has to be joined from several.
    files.push_back(File("x\\data.bin", std::string(5000, 'd'), 0, 0, "%InstallDir%\\sub\\"));
    // The destination ends in two backslashes. The file must still land as deep\er\y.dat, and the
    // folder must be recorded without a backslash at its end.
    files.push_back(File("y.dat", "doubled", 0, 0, "%InstallDir%\\deep\\er\\\\"));
    // The flag 0x40 sends the file to the uninstall folder. That folder was made beforehand, so
    // the records get the file but no folder line.
    files.push_back(File("icon.ico", "icon", 0, 0x40));
    // Kind 1 without a destination goes to the shared folder, and into the list of shared files
    // instead of the records.
    files.push_back(File("common.dll", "shared", 1));
    ArchiveFile hidden = File("hidden.cfg", "cfg");
    hidden.record.attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    hidden.record.time = TimeRecord{0, 0, 0, 12, 0, 0};  // no date: keeps the time of writing
    files.push_back(hidden);
    // The flag 0x20 marks a permanent file: it is written and counted as installed, but neither
    // the file nor the keep folder made for it gets a line for the uninstaller.
    files.push_back(File("perm.txt", "kept", 0, 0x20, "%InstallDir%\\keep\\"));
    // Kind 5 produces the second shortcut record, with only the startup place expected of it and
    // no shortcut flags needed.
    files.push_back(File("startup.exe", "MZ startup", 5));
    // A relative destination folder is taken below the installation folder, as if it began with
    // %InstallDir%.
    files.push_back(File("r.txt", "relative", 0, 0, "rel\\"));
    // A file of no bytes must still be created: ReadBytes gives "" for it, but "<missing>" for a
    // file that is not there.
    files.push_back(File("empty.txt", ""));

    // Each pass gets folders of its own. In shared ones the second pass would find the first one's
    // files and folders, and folders that exist already get no line in the records.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed, small blocks" : "stored");
        UseFolders(compressed ? "Compressed" : "Stored");
        // UseFolders has already prepared a run without flags; this replaces it. The flag must
        // agree with the way BuildArchive packs the payload in the next line.
        Prepare(compressed ? SettingsFlag::CompressedArchive : 0);
        Install(BuildArchive(files, compressed ? 100 : 4096, compressed));
        EXPECT_EQ("", ErrorText());

        // Paths are relative to the installation folder, which is why common.dll is checked
        // separately below.
        struct Expected {
            const char* path;
            std::string content;
        } expected[] = {
            {"readme.txt", "read me"},
            {"bin\\tool.exe", "MZ tool"},
            {"readme2.txt", "renamed"},
            {"sub\\data.bin", std::string(5000, 'd')},
            {"deep\\er\\y.dat", "doubled"},
            {"Uninstall\\icon.ico", "icon"},
            {"hidden.cfg", "cfg"},
            {"keep\\perm.txt", "kept"},
            {"startup.exe", "MZ startup"},
            {"rel\\r.txt", "relative"},
            {"empty.txt", ""},
        };
        for (const Expected& e : expected) {
            EXPECT_EQ(e.content, ReadBytes(In(e.path))) << e.path;
            EXPECT_TRUE(Installed(In(e.path))) << e.path;
        }
        EXPECT_EQ("shared", ReadBytes(shared + "\\common.dll"));
        // The eleven files of the table and common.dll in the shared folder. Permanent and shared
        // files count here although they have no line in the records.
        EXPECT_EQ(12, CurrentRun().state.installedFiles.Count());
        // The set is asked with a folded path, so README.TXT finds readme.txt as Windows itself
        // would.
        EXPECT_TRUE(CurrentRun().state.installedFiles.Contains(PathSet::Fold(In("README.TXT"))));

        EXPECT_TRUE(SameTime(LastWrite(In("readme.txt")), kRecordTime));
        EXPECT_TRUE(SameTime(LastWrite(In("sub\\data.bin")), kRecordTime));
        EXPECT_NE(2021, LastWrite(In("hidden.cfg")).year) << "a record without a date keeps the time of writing";
        DWORD attributes = GetFileAttributesA(In("hidden.cfg").CStr());
        // Only these three bits are compared, because Windows may set others, such as the archive
        // bit, on its own. The system bit is in the mask to show that it stays clear.
        EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                  attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

        // Files in the installation folder are recorded, each created folder
        // once and before its file; shared and permanent files are not.
        std::string a = Str(app);
        // Lines starting with "~" are folders, the others files. For deep\er two levels were made,
        // but only the deeper one has a line. The order is that of the archive, and perm.txt and
        // common.dll are absent.
        EXPECT_EQ(a + "\\readme.txt\r\n~" + a + "\\bin\r\n" + a + "\\bin\\tool.exe\r\n" + a + "\\readme2.txt\r\n~" + a +
                      "\\sub\r\n" + a + "\\sub\\data.bin\r\n~" + a + "\\deep\\er\r\n" + a + "\\deep\\er\\y.dat\r\n" + a +
                      "\\Uninstall\\icon.ico\r\n" + a + "\\hidden.cfg\r\n" + a + "\\startup.exe\r\n~" + a + "\\rel\r\n" +
                      a + "\\rel\\r.txt\r\n" + a + "\\empty.txt\r\n",
                  RecordLines());

        // The path stands here without a mark at its end; permanent files and the kinds 6, 7 and 8
        // add one, as the tests of those kinds show.
        EXPECT_EQ(std::vector<std::string>{Str(shared) + "\\common.dll"}, ListOf(CurrentRun().state.sharedFiles));
        // One for tool.exe and one for startup.exe, in the order of the archive; the index is used
        // below, so a wrong count has to end the test here.
        ASSERT_EQ(2, CurrentRun().state.fileShortcuts.Count());
        const ShortcutRecord& s = CurrentRun().state.fileShortcuts[0];
        EXPECT_TRUE(s.desktop && s.startMenu && !s.startup && !s.permanent && !s.expandTarget);
        EXPECT_STREQ(In("bin\\tool.exe").CStr(), s.target.CStr());
        EXPECT_STREQ("Tool", s.title.CStr());
        EXPECT_STREQ("tool.ico", s.icon.CStr());
        EXPECT_STREQ("-x", s.arguments.CStr());
        EXPECT_STREQ("%InstallDir%", s.workingFolder.CStr());
        EXPECT_TRUE(CurrentRun().state.fileShortcuts[1].startup);
        EXPECT_FALSE(CurrentRun().state.fileShortcuts[1].desktop);
        // Windows refuses to delete a read-only file; with normal attributes the scratch folder
        // can be emptied.
        SetFileAttributesA(In("hidden.cfg").CStr(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The log is compared whole: one line for the file, with the source name stripped of its folder
// ("one.txt", not "sub\one.txt") and the full destination.
TEST_F(ProductFilesTest, DetailedLogAndHiddenPaths) {
    Prepare(SettingsFlag::DetailedLog);
    Install(BuildArchive({File("sub\\one.txt", "1")}));
    EXPECT_EQ("one.txt >>> " + Str(In("sub\\one.txt")) + "\r\n", LogText());

    // With the second flag a fixed text takes the place of the entire line, so neither the name
    // nor the path of two.txt appears.
    Prepare(SettingsFlag::DetailedLog | SettingsFlag::HideProgressPaths);
    Install(BuildArchive({File("two.txt", "2")}));
    EXPECT_EQ(std::string(kHiddenPathText) + "\r\n", LogText());
}

TEST_F(ProductFilesTest, OnlyFoldersThisRunMadeAreRecorded) {
    // Made before Install, so it counts as a folder the user already had, and removing the product
    // must not take it.
    CreateDirectoryA(In("old").CStr(), nullptr);
    std::vector<ArchiveFile> files = {
        File("old\\a.txt", "a"),                                   // folder was there
        File("new\\deeper\\b.txt", "b"),                           // two levels made
        File("made\\p.txt", "p", 0, 0x20),                         // made for a permanent file...
        File("made\\q.txt", "q"),                                  // ...recorded for the next one
        File("c.dll", "c", 1, 0, "%InstallDir%\\sharedsub\\"),     // kind 1 into a product folder
    };
    Install(BuildArchive(files));
    std::string a = Str(app);
    // The folder new\deeper gets one line for two levels. The folder made is created for the
    // permanent p.txt without a line, which then comes just before q.txt. The folder sharedsub is
    // listed, but c.dll is not, because kind 1 is kept in the shared list.
    EXPECT_EQ(a + "\\old\\a.txt\r\n~" + a + "\\new\\deeper\r\n" + a + "\\new\\deeper\\b.txt\r\n~" + a + "\\made\r\n" +
                  a + "\\made\\q.txt\r\n~" + a + "\\sharedsub\r\n",
              RecordLines());
    // Unlike the records, which name only the deepest folder, this set holds the upper level "new"
    // too.
    EXPECT_TRUE(CurrentRun().state.createdFolders.Contains(In("new")));
    EXPECT_FALSE(CurrentRun().state.createdFolders.Contains(In("old")));
}

// A semicolon is an ordinary character in a folder name: the folder of
// "a;b\\c.txt" is "a;b", made and recorded like any other.
TEST_F(ProductFilesTest, FolderNameWithASemicolon) {
    Install(BuildArchive({File("c.txt", "c", 0, 0, "%InstallDir%\\a;b\\")}));
    EXPECT_EQ("", ErrorText());
    EXPECT_EQ("c", ReadBytes(In("a;b\\c.txt")));
    std::string a = Str(app);
    EXPECT_EQ("~" + a + "\\a;b\r\n" + a + "\\a;b\\c.txt\r\n", RecordLines());
}

// With RemoveWholeInstallFolder the files are listed one by one as well:
// the uninstaller takes the whole folder only when the installation made
// it, and otherwise removes what is listed.
TEST_F(ProductFilesTest, WholeFolderRemovalStillListsTheFiles) {
    Prepare(SettingsFlag::RemoveWholeInstallFolder);
    Install(BuildArchive({File("top.txt", "t"), File("new\\b.txt", "b")}));
    EXPECT_EQ("t", ReadBytes(In("top.txt")));
    EXPECT_EQ("b", ReadBytes(In("new\\b.txt")));
    const std::string a = Str(app);
    // The same lines as the flagless tests expect: a folder line before its first file, and
    // top.txt without one because the installation folder itself is not recorded here.
    EXPECT_EQ(a + "\\top.txt\r\n~" + a + "\\new\r\n" + a + "\\new\\b.txt\r\n", RecordLines());
}

// All files are of kind 0, so the flags alone decide. As the table has it, 0x04 writes in neither
// case, 0x08 only over an existing file, 0x0C only where none exists, and 0x10 only over one that
// is not newer. Mode 0 writes over a newer file, and 0x14, 0x18 and 0x1C behave like it.
TEST_F(ProductFilesTest, OverwriteModes) {
    // The fields written and recorded differ in one row: fresh-existing.txt (0x0C) is left alone
    // and yet listed for the uninstaller. The same case with the permanent flag 0x20 is not
    // listed.
    struct Case {
        const char* name;
        uint32 flags;
        bool exists;
        bool existingNewer;
        bool written;
        bool recorded;
    } cases[] = {
        {"never-missing.txt", 0x04, false, false, false, false},
        {"never-existing.txt", 0x04, true, false, false, false},
        {"over-missing.txt", 0x08, false, false, false, false},
        {"over-existing.txt", 0x08, true, false, true, true},
        {"fresh-missing.txt", 0x0C, false, false, true, true},
        {"fresh-existing.txt", 0x0C, true, false, false, true},
        {"fresh-existing-permanent.txt", 0x0C | 0x20, true, false, false, false},
        {"newer-existing-newer.txt", 0x10, true, true, false, false},
        {"newer-existing-older.txt", 0x10, true, false, true, true},
        {"plain-existing.txt", 0x00, true, true, true, true},
        {"mode14-existing.txt", 0x14, true, true, true, true},
        {"mode18-missing.txt", 0x18, false, false, true, true},
        {"mode1c-existing.txt", 0x1C, true, true, true, true},
    };
    std::vector<ArchiveFile> files;
    for (const Case& c : cases) {
        if (c.exists) {
            WriteBytes(In(c.name), "old");
            // The two dates lie on either side of the archive file's time: 2022 counts as newer
            // and 2020 as older.
            SetLastWrite(In(c.name), c.existingNewer ? DateTime{2022, 1, 1, 0, 0, 0} : DateTime{2020, 1, 1, 0, 0, 0});
        }
        files.push_back(File(c.name, "new", 0, c.flags));
    }
    // All cases share one archive, so this also shows that a skipped file does not stop the ones
    // after it.
    Install(BuildArchive(files));
    std::string records = RecordLines();
    for (const Case& c : cases) {
        std::string content = ReadBytes(In(c.name));
        // A case that is not written must show its old content, or "<missing>" where nothing
        // existed; neither an empty nor a half-written file passes.
        EXPECT_EQ(c.written ? "new" : (c.exists ? "old" : "<missing>"), content) << c.name;
        EXPECT_EQ(c.recorded, Contains(records, Str(In(c.name)) + "\r\n")) << c.name;
        EXPECT_EQ(c.written, Installed(In(c.name))) << c.name;
    }
    // The whole log is this one line: of the modes that skip a file, only 0x10 says so, and the
    // others skip in silence.
    EXPECT_EQ(Str(In("newer-existing-newer.txt")) + " was not installed because the existing file is newer.\r\n",
              LogText());
}

// Shared files and fonts are replaced only when the existing file is older than the record. An
// equal time counts as up to date, and a file that does not exist yet is written without a line in
// the log.
TEST_F(ProductFilesTest, SharedFilesAndFontsFollowTheDateRule) {
    WriteBytes(shared + "\\same.dll", "old");
    // Exactly the record's time, the border of the rule: the file must be kept.
    SetLastWrite(shared + "\\same.dll", DateTimeOf(kRecordTime));
    WriteBytes(shared + "\\older.dll", "old");
    SetLastWrite(shared + "\\older.dll", DateTime{2020, 1, 1, 0, 0, 0});
    WriteBytes(shared + "\\undated.dll", "old");
    // The existing undated.dll keeps the time at which the test wrote it, later than any date in
    // the archive; it is replaced all the same because this record's year is 0.
    ArchiveFile undated = File("undated.dll", "new", 1);
    undated.record.time = TimeRecord{0, 0, 0, 10, 0, 0};
    // Kind 1 with the permanent flag. It is the source of the entry "keep.dll " in the shared
    // list, where the blank is part of the expected text.
    ArchiveFile keep = File("keep.dll", "new", 1, 0x20);
    // For kind 4 the description is the name under which the font is registered and later listed.
    ArchiveFile font = File("LanthornTest.ttf", "font", 4, 0, "%InstallDir%\\fonts\\");
    font.record.description = "Lanthorn Test Face (TrueType)";
    ArchiveFile permanentFont = File("LanthornKeep.ttf", "font", 4, 0x20, "%InstallDir%\\fonts\\");
    permanentFont.record.description = "Lanthorn Keep Face (TrueType)";

    Install(BuildArchive({File("same.dll", "new", 1), File("older.dll", "new", 1), undated, keep, font, permanentFont}));
    // The registration of a font lies outside the scratch folder, so the test has to take it back
    // itself.
    UnregisterFontValue("Lanthorn Test Face (TrueType)");
    UnregisterFontValue("Lanthorn Keep Face (TrueType)");

    EXPECT_EQ("old", ReadBytes(shared + "\\same.dll"));
    EXPECT_EQ("new", ReadBytes(shared + "\\older.dll"));
    EXPECT_EQ("new", ReadBytes(shared + "\\undated.dll")) << "a record without a date is always out of date";
    std::string s = Str(shared);
    // Three lines for the three files that existed; keep.dll and the two fonts are new and leave
    // no line.
    EXPECT_EQ(s + "\\same.dll is up to date.\r\n" + s + "\\older.dll is out of date and will be replaced.\r\n" + s +
                  "\\undated.dll is out of date and will be replaced.\r\n",
              LogText());
    // The shared list holds every shared file, written or not; a permanent
    // one is marked with a blank.
    EXPECT_EQ((std::vector<std::string>{s + "\\same.dll", s + "\\older.dll", s + "\\undated.dll", s + "\\keep.dll "}),
              ListOf(CurrentRun().state.sharedFiles));
    EXPECT_EQ("font", ReadBytes(In("fonts\\LanthornTest.ttf")));
    EXPECT_TRUE(CurrentRun().state.fontInstalled);
    // Each font is written as the quoted face name and the quoted file name, each followed by a
    // blank, the last one too. The permanent font is installed but not listed.
    EXPECT_EQ("\"Lanthorn Test Face (TrueType)\" \"LanthornTest.ttf\" ", Str(CurrentRun().state.productFonts));
}

// Only the fonts this product added are listed for removal: one that was
// there before and was only replaced stays with the system. A reinstall
// keeps the earlier run's fonts that it installs again, with one that is up
// to date now; one it no longer has is left for its commit to take over.
TEST_F(ProductFilesTest, ProductFontsAreTheFontsThisProductAdded) {
    CreateDirectoryA(In("fonts").CStr(), nullptr);
    WriteBytes(In("fonts\\Existing.ttf"), "old face");
    // Older than the record, so the font is really replaced; with an equal or later date it would
    // count as up to date and the test would not reach the replacement.
    SetLastWrite(In("fonts\\Existing.ttf"), DateTime{2020, 1, 1, 0, 0, 0});
    ArchiveFile existing = File("Existing.ttf", "new face", 4, 0, "%InstallDir%\\fonts\\");
    existing.record.description = "Existing Face (TrueType)";
    ArchiveFile added = File("Added.ttf", "added face", 4, 0, "%InstallDir%\\fonts\\");
    added.record.description = "Added Face (TrueType)";
    // The same archive serves all three runs, so the differences between them come from the disk
    // and from the earlier run's choices alone.
    const TestArchive archive = BuildArchive({existing, added});
    Install(archive);
    EXPECT_EQ("new face", ReadBytes(In("fonts\\Existing.ttf")));
    EXPECT_EQ("\"Added Face (TrueType)\" \"Added.ttf\" ", Str(CurrentRun().state.productFonts));

    // The reinstall writes Added again: it stays listed once, and the font
    // the product no longer has is not this run's.
    Prepare(0);
    // Set after Prepare, which starts the new run, and before Install, which works from these
    // choices.
    CurrentRun().choices.reinstall = true;
    CurrentRun().choices.previousFonts = "\"Gone Face (TrueType)\" \"Gone.ttf\" \"Added Face (TrueType)\" \"Added.ttf\" ";
    // Forces Added.ttf to be written again. Left in place it would have the record's own time and
    // be skipped as up to date, which is the case the third run covers.
    DeleteFileA(In("fonts\\Added.ttf").CStr());
    Install(archive);
    EXPECT_EQ("\"Added Face (TrueType)\" \"Added.ttf\" ", Str(CurrentRun().state.productFonts));
    Prepare(0);
    CurrentRun().choices.reinstall = true;
    CurrentRun().choices.previousFonts = "\"Added Face (TrueType)\" \"Added.ttf\" ";
    // This time Added.ttf is still there from the second run, so it is not written; the log line
    // checked below proves that this path was taken.
    Install(archive);
    EXPECT_NE(std::string::npos, LogText().find("Added.ttf is up to date."));
    EXPECT_EQ("\"Added Face (TrueType)\" \"Added.ttf\" ", Str(CurrentRun().state.productFonts));
    UnregisterFontValue("Existing Face (TrueType)");
    UnregisterFontValue("Added Face (TrueType)");
}

// Kinds 6 to 9 against an existing DLL of version 2.5.0.10.
TEST_F(ProductFilesTest, VersionThenDateDecideForVersionedKinds) {
    // The existing file must carry a version that Windows can read, so the bytes of a real DLL are
    // used; the text "plain" stands for a file without one.
    const std::string dll = ReadBytes(VersionFixturePath());
    ASSERT_FALSE(dll.empty()) << VersionFixturePath().CStr();
    const DateTime older{2020, 1, 1, 0, 0, 0};
    const DateTime newer{2022, 1, 1, 0, 0, 0};
    struct Case {
        const char* name;
        uint32 kind;
        uint32 flags;
        const char* newVersion;
        bool existing;       // the existing file is the versioned DLL...
        bool plainExisting;  // ...or a file without a version
        DateTime existingTime;
        bool written;
        const char* logged;  // after the destination
        bool recorded;
    } cases[] = {
        {"equal9.dll", 9, 0, "2.5.0.10", true, false, older, false,
         " was not installed because its version is not newer.\r\n", true},
        {"equal9perm.dll", 9, 0x20, "2.5.0.10", true, false, older, false,
         " was not installed because its version is not newer.\r\n", false},
        {"lower6.dll", 6, 0, "2.4.9", true, false, older, false,
         " was not installed because its version is not newer.\r\n", false},
        {"newer7.dll", 7, 0, "2.5.0.11", true, false, older, true, " is out of date and will be replaced.\r\n", false},
        {"newerbutolder8.dll", 8, 0, "2.6", true, false, newer, false,
         " was not installed because its date is not newer.\r\n", false},
        {"sameday9.dll", 9, 0, "3.0", true, false, DateTimeOf(kRecordTime), false,
         " was not installed because its date is not newer.\r\n", true},
        {"noversion6.dll", 6, 0, "", true, false, older, true, " is out of date and will be replaced.\r\n", false},
        {"plain9.dll", 9, 0, "1.0", false, true, older, true, " is out of date and will be replaced.\r\n", true},
        {"missing9.dll", 9, 0, "1.0", false, false, older, true, nullptr, true},
    };
    std::vector<ArchiveFile> files;
    // Built in the order of the archive, because the log is compared as one text.
    std::string expectedLog;
    for (const Case& c : cases) {
        String path = In("v\\") + c.name;
        if (c.existing || c.plainExisting) {
            // Only the first such call makes the folder; the later ones fail without effect. As
            // the first case has an existing file, the folder is there before the installation.
            CreateDirectoryA(In("v").CStr(), nullptr);
            WriteBytes(path, c.existing ? dll : "plain");
            SetLastWrite(path, c.existingTime);
        }
        ArchiveFile f = File(c.name, "new", c.kind, c.flags, "%InstallDir%\\v\\");
        // For these kinds the description is the version of the new file; the content "new" has
        // none of its own.
        f.record.description = c.newVersion;
        files.push_back(f);
        // A null text means that no line is expected: missing9.dll has nothing to be compared
        // with.
        if (c.logged) expectedLog += Str(path) + c.logged;
    }
    Install(BuildArchive(files));
    EXPECT_EQ(expectedLog, LogText());
    EXPECT_EQ("", ErrorText());
    std::string records = RecordLines();
    for (const Case& c : cases) {
        String path = In("v\\") + c.name;
        std::string content = ReadBytes(path);
        if (c.written) {
            EXPECT_EQ("new", content) << c.name;
        } else {
            EXPECT_NE("new", content) << c.name;
        }
        // Only kind 9 is listed in the records, even when the existing file was kept (equal9,
        // sameday9), unless the permanent flag is set. The kinds 6 to 8 go into the shared list
        // below.
        EXPECT_EQ(c.recorded, Contains(records, Str(path) + "\r\n")) << c.name;
    }
    std::string v = Str(In("v\\"));
    EXPECT_EQ(std::vector<std::string>{v + "newer7.dll"}, ListOf(CurrentRun().state.comServers));
    // The type library is listed although its file was not replaced: the list follows the kind,
    // not the writing.
    EXPECT_EQ(std::vector<std::string>{v + "newerbutolder8.dll"}, ListOf(CurrentRun().state.typeLibraries));
    // A mark at the end tells the kinds apart: a blank for 6, "^" for 7 and the byte A9 for 8.
    // Files that were kept are listed as well, in the order of the archive.
    EXPECT_EQ((std::vector<std::string>{v + "lower6.dll ", v + "newer7.dll^", v + "newerbutolder8.dll\xA9",
                                        v + "noversion6.dll "}),
              ListOf(CurrentRun().state.sharedFiles));
}

// The overwrite mode 0x04 keeps server.dll from being written, but kind 7 still puts its path into
// the list of COM servers.
TEST_F(ProductFilesTest, NeverWrittenComServerIsStillListed) {
    Install(BuildArchive({File("server.dll", "x", 7, 0x04, "%InstallDir%\\")}));
    EXPECT_FALSE(PathExists(In("server.dll")));
    EXPECT_EQ(std::vector<std::string>{Str(In("server.dll"))}, ListOf(CurrentRun().state.comServers));
}

// Every rule has a folder of its own, and most folders hold one file on each side of the rule's
// border, so a comparison that is off by one shows up as a wrong deletion or a wrong survivor.
TEST_F(ProductFilesTest, DeletionRulesUnderEachCondition) {
    struct Existing {
        const char* name;
        std::string content;
        DateTime time;
        bool deleted;
    } existing[] = {
        {"always\\a.txt", "x", {2021, 6, 15, 10, 30, 20}, true},
        {"dateeq\\same-day.txt", "x", {2021, 6, 15, 23, 0, 0}, true},
        {"dateeq\\next-day.txt", "x", {2021, 6, 16, 10, 30, 20}, false},
        {"timeeq\\exact.txt", "x", {2021, 6, 15, 10, 30, 20}, true},
        {"timeeq\\second-off.txt", "x", {2021, 6, 15, 10, 30, 21}, false},
        {"older\\old.txt", "x", {2019, 12, 31, 0, 0, 0}, true},
        {"older\\new.txt", "x", {2021, 1, 1, 0, 0, 0}, false},
        {"newer\\old.txt", "x", {2019, 12, 31, 0, 0, 0}, false},
        {"newer\\new.txt", "x", {2021, 1, 1, 0, 0, 0}, true},
        {"sizeeq\\five.txt", "12345", {2021, 1, 1, 0, 0, 0}, true},
        {"sizeeq\\six.txt", "123456", {2021, 1, 1, 0, 0, 0}, false},
        {"atleast\\ten.txt", std::string(10, 'x'), {2021, 1, 1, 0, 0, 0}, true},
        {"atleast\\nine.txt", std::string(9, 'x'), {2021, 1, 1, 0, 0, 0}, false},
        {"atmost\\three.txt", "123", {2021, 1, 1, 0, 0, 0}, true},
        {"atmost\\four.txt", "1234", {2021, 1, 1, 0, 0, 0}, false},
        {"readonly\\r.txt", "x", {2021, 1, 1, 0, 0, 0}, true},
    };
    for (const Existing& e : existing) {
        // MakeFile takes a path below the scratch folder, hence the "App\" in front, whereas the
        // name in the table is relative to the installation folder.
        scratch.MakeFile((std::string("App\\") + e.name).c_str(), e.content);
        // Has to follow the writing, which would otherwise set the time to now.
        SetLastWrite(In(e.name), e.time);
    }
    // A rule removes a file in spite of these attributes, although DeleteFile alone refuses a
    // read-only one.
    SetFileAttributesA(In("readonly\\r.txt").CStr(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    // The form of the value decides how exact the comparison is. With "6/15/2021" a file of 23:00
    // on that day matches; with "6/15/2021 10:30:20" one second later does not. The size rules
    // include their border: "at least 10" takes ten bytes but not nine, "at most 3" takes three
    // but not four.
    struct Rule {
        const char* pattern;
        byte condition;
        const char* value;
    } rules[] = {
        {"always\\*.txt", 0, ""},
        {"dateeq\\*.txt", 1, "6/15/2021"},
        {"%InstallDir%\\timeeq\\*.txt", 1, "6/15/2021 10:30:20"},
        {"older\\*.txt", 2, "1/1/2020"},
        {"newer\\*.txt", 3, "1/1/2020"},
        {"sizeeq\\*.txt", 4, "5"},
        {"atleast\\*.txt", 5, "10"},
        {"atmost\\*.txt", 6, "3"},
        {"readonly\\*.txt", 200, "ignored"},  // outside 1-6: always
    };
    Prepare(0);
    // One pattern names %InstallDir% and the others are relative; both must be looked up in the
    // installation folder.
    for (const Rule& r : rules) {
        FileDeletion* rule = Settings().deletionRules.AppendNew();
        rule->pattern = r.pattern;
        rule->condition = r.condition;
        rule->value = r.value;
    }
    // An archive without files: the deletion rules are carried out even when there is nothing to
    // install.
    Install(BuildArchive({}));
    for (const Existing& e : existing) {
        EXPECT_EQ(!e.deleted, PathExists(In(e.name))) << e.name;
    }
    std::string log = LogText();
    for (const Existing& e : existing) {
        // Checked in both directions: each deleted file has its line, and a file that stays must
        // not be reported as deleted.
        EXPECT_EQ(e.deleted, Contains(log, "Deleted file: " + Str(In(e.name)) + "\r\n")) << e.name;
    }
    EXPECT_EQ("", ErrorText());
}

// Two held files under two rules that differ only in their flags: without the flag the failure is
// logged and that is the end of it, with 0x2 the deletion is handed to Windows for the next start.
TEST_F(ProductFilesTest, DeletionOfAFileInUseWaitsForTheRestartWhenTheRuleSaysSo) {
    PendingRenamesKept keep;
    String now = scratch.MakeFile("App\\held\\now.txt", "x");
    String later = scratch.MakeFile("App\\held\\later.txt", "x");
    // Both stay held until the end of the test, so neither deletion can succeed during Install.
    FileHolder holdNow(now), holdLater(later);
    ASSERT_TRUE(holdNow.IsHeld() && holdLater.IsHeld());
    FileDeletion* rule = Settings().deletionRules.AppendNew();
    rule->pattern = "held\\now.txt";
    rule = Settings().deletionRules.AppendNew();
    rule->pattern = "held\\later.txt";
    rule->flags = 0x2;

    Install(BuildArchive({}));
    std::string log = LogText();
    EXPECT_TRUE(Contains(log, "Failed to delete file '" + Str(now) + "': ")) << log;
    EXPECT_TRUE(Contains(log, "File '" + Str(later) + "' will be deleted after rebooting: ")) << log;
    EXPECT_TRUE(CurrentRun().Has(SettingsFlag::RestartNeeded));
    bool pending = false;
    for (const auto& pair : PendingRenames()) {
        // In the pending list an empty destination means a deletion, so this tells the entry from
        // a move of the same file.
        if (pair.second.empty() && Contains(pair.first, "later.txt")) pending = true;
        EXPECT_FALSE(Contains(pair.first, "now.txt")) << "a rule without the restart flag schedules nothing";
    }
    EXPECT_TRUE(pending);
    // A file that cannot be deleted is reported in the log only; it does not count as an error of
    // the installation.
    EXPECT_EQ("", ErrorText());
}

// A file held open by another program: an existing one is replaced when
// Windows starts again; the new bytes wait beside it.
TEST_F(ProductFilesTest, FileInUseIsReplacedAtTheNextRestart) {
    PendingRenamesKept keep;
    String target = In("lib\\busy.dll");
    scratch.MakeFile("App\\lib\\busy.dll", "old bytes");
    // Neither file has a version, so the date decides for kind 9: the old one must be older, or
    // the file would be skipped and the held handle never met.
    SetLastWrite(target, DateTime{2020, 1, 1, 0, 0, 0});
    FileHolder holder(target);
    ASSERT_TRUE(holder.IsHeld());

    Install(BuildArchive({File("busy.dll", "new bytes", 9, 0, "%InstallDir%\\lib\\"), File("next.txt", "next")}));

    EXPECT_EQ("", ErrorText());
    EXPECT_TRUE(CurrentRun().Has(SettingsFlag::RestartNeeded));
    // The set holds what is in place now; a file waiting for the restart is not in it, although
    // the records already list it.
    EXPECT_FALSE(Installed(target));
    EXPECT_EQ("next", ReadBytes(In("next.txt"))) << "the next file follows";
    std::string log = LogText();
    EXPECT_TRUE(Contains(log, "\r\n" + std::string(kWriteFailedText) + " " + Str(target) + "\r\n")) << log;
    EXPECT_TRUE(Contains(log, "\"" + Str(target) + "\" was successfully registered for replacement.\r\n")) << log;
    EXPECT_TRUE(Contains(log, "Reboot will be required.\r\n\r\n")) << log;
    EXPECT_TRUE(Contains(RecordLines(), Str(target) + "\r\n")) << "recorded before writing";
    // Released before the target is read, so that the reading cannot fail on the held handle.
    holder.Release();
    EXPECT_EQ("old bytes", ReadBytes(target)) << "the target stays until the restart";

    // The new bytes wait in the target's own folder, and the pending list
    // moves them onto the target.
    std::vector<std::string> beside = FilesIn(In("lib"));
    // Ends the test on a wrong count, because the next line reads both elements.
    ASSERT_EQ(2u, beside.size());
    // The temporary file's name is chosen during the run, so it is found as the one that is not
    // busy.dll.
    std::string temp = beside[0] == "busy.dll" ? beside[1] : beside[0];
    String tempPath = In("lib\\") + temp.c_str();
    EXPECT_EQ("new bytes", ReadBytes(tempPath));
    // The date is already on the waiting file, since a move at restart keeps the file's own time
    // and nothing else would set it then.
    EXPECT_TRUE(SameTime(LastWrite(tempPath), kRecordTime));
    bool scheduled = false;
    for (const auto& pair : PendingRenames()) {
        // The list holds the source in its short form, so the long path would not be found. The
        // search ignores letter case, and it looks for a part because the entries carry a prefix
        // before the path.
        if (Contains(pair.second, Str(target)) &&
            String(pair.first.c_str()).ContainsNoCase(ShortPathName(tempPath).CStr())) {
            scheduled = true;
        }
    }
    EXPECT_TRUE(scheduled);
    // No restart follows in the test, so the waiting file has to be removed by hand.
    DeleteFileA(tempPath.CStr());
}

TEST_F(ProductFilesTest, ReplacingANewFileInUseAtRestartIsTheSettingsChoice) {
    // The same held file with and without the setting. The two outcomes exclude each other: either
    // a restart is needed and the step goes on, or the run must roll back and after.txt is not
    // written.
    for (bool replaceLocked : {false, true}) {
        SCOPED_TRACE(replaceLocked ? "ReplaceLockedFilesAtRestart" : "without ReplaceLockedFilesAtRestart");
        PendingRenamesKept keep;
        Prepare(replaceLocked ? SettingsFlag::ReplaceLockedFilesAtRestart : 0);
        String target = In("plain.txt");
        WriteBytes(target, "old");
        FileHolder holder(target);
        ASSERT_TRUE(holder.IsHeld());
        // Kind 0 never counts as existing before: the settings decide.
        // Without the replacement the file is not in place, and the file
        // step stops there: the run is to be rolled back.
        Install(BuildArchive({File("plain.txt", "new"), File("after.txt", "after")}));
        holder.Release();
        EXPECT_EQ("old", ReadBytes(target));
        EXPECT_EQ(replaceLocked ? "after" : "<missing>", ReadBytes(In("after.txt")));
        EXPECT_EQ(replaceLocked, CurrentRun().Has(SettingsFlag::RestartNeeded));
        EXPECT_EQ(!replaceLocked, CurrentRun().state.mustRollBack);
        std::string failure = "\r\n" + std::string(kWriteFailedText) + " " + Str(target) + "\r\n";
        EXPECT_EQ(!replaceLocked, Contains(ErrorText(), failure)) << ErrorText();
        EXPECT_EQ(replaceLocked, Contains(LogText(), "was successfully registered for replacement")) << LogText();
        std::vector<std::string> left = FilesIn(app);
        // Three files are plain.txt, after.txt and the one waiting for the restart; without the
        // replacement only plain.txt is left.
        EXPECT_EQ(replaceLocked ? 3u : 1u, left.size()) << "a temporary file is left only for the restart";
        for (const std::string& name : left) {
            if (name != "plain.txt" && name != "after.txt") DeleteFileA((Str(app) + "\\" + name).c_str());
        }
        // Part of the reset between passes; if the step stopped early there is no such file, and
        // the call fails without effect.
        DeleteFileA(In("after.txt").CStr());
    }
}

// Failures that are not "in use" are reported now and never wait for a
// restart: the old file stays whole, nothing is left beside it, and the file
// step stops there for the run to be rolled back (the next file is not
// written).
TEST_F(ProductFilesTest, RefusedWritesStopTheFileStepForTheRollback) {
    PendingRenamesKept keep;
    struct Case {
        const char* what;
        ArchiveFile file;
        std::string error;
    } cases[] = {
        {"a read-only file", File("locked.dll", "new", 9, 0, "%InstallDir%\\"),
         std::string(kWriteFailedText) + " " + Str(In("locked.dll")) + "\r\n"},
        {"a folder where the file goes", File("adir", "x"),
         std::string(kWriteFailedText) + " " + Str(In("adir")) + "\r\n"},
        {"a file where a folder should be", File("blocker\\inside.txt", "x"),
         std::string(kCreateFolderText) + " " + Str(In("blocker")) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting that allows a replacement at restart is on, so a refusal mistaken for a file
        // in use would show up as a scheduled move.
        Prepare(SettingsFlag::ReplaceLockedFilesAtRestart);
        WriteBytes(In("locked.dll"), "old read-only");
        SetLastWrite(In("locked.dll"), DateTime{2020, 1, 1, 0, 0, 0});
        // Windows answers a write to a read-only file with "access denied", whereas a file held by
        // another program gives a sharing violation; only the second may wait for a restart.
        SetFileAttributesA(In("locked.dll").CStr(), FILE_ATTRIBUTE_READONLY);
        CreateDirectoryA(In("adir").CStr(), nullptr);
        // Inside\blocker cases need a folder of this name, which cannot be made while a file has
        // it; the expected error therefore names the folder and not inside.txt.
        WriteBytes(In("blocker"), "a file where a folder should be");
        Install(BuildArchive({c.file, File("fine.txt", "fine")}));

        EXPECT_TRUE(Contains(ErrorText(), c.error)) << ErrorText();
        EXPECT_TRUE(CurrentRun().state.mustRollBack);
        EXPECT_FALSE(CurrentRun().Has(SettingsFlag::RestartNeeded));
        EXPECT_EQ("old read-only", ReadBytes(In("locked.dll")));
        EXPECT_EQ("<missing>", ReadBytes(In("fine.txt")));
        // Only destinations inside this installation are looked at, because the machine's list may
        // hold entries of other programs.
        for (const auto& pair : PendingRenames()) EXPECT_FALSE(Contains(pair.second, Str(app))) << pair.second;
        // Holds files only, so the folders adir and Uninstall do not appear in the comparison.
        std::vector<std::string> left = FilesIn(app);
        std::sort(left.begin(), left.end());
        EXPECT_EQ((std::vector<std::string>{"blocker", "locked.dll"}), left);
    }

    // With OverwriteReadOnly the attributes are cleared and the file is
    // written; the record's attributes (none here) are not read-only.
    Prepare(SettingsFlag::OverwriteReadOnly);
    // Works on the locked.dll that the loop left behind, still read-only and dated 2020, so the
    // date rule lets the new file through and only the attribute stands in its way.
    Install(BuildArchive({File("locked.dll", "new", 9, 0, "%InstallDir%\\")}));
    EXPECT_EQ("new", ReadBytes(In("locked.dll")));
    EXPECT_EQ("", ErrorText());
    EXPECT_FALSE(CurrentRun().state.mustRollBack);
}

// Without an uninstaller the run has neither a shared nor an uninstall
// folder: files meant for them have no full path and are not written
// (never into the process's current folder), and the run is to be rolled
// back.
TEST_F(ProductFilesTest, DestinationsWithoutAFullPathAreNotWritten) {
    String current = scratch / "Current";
    CreateDirectoryA(current.CStr(), nullptr);
    char previous[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, previous);
    // A path that is not full would be resolved against the current folder. Pointing the process
    // at an empty one makes such a stray file or folder visible in the checks at the end.
    ASSERT_TRUE(SetCurrentDirectoryA(current.CStr()));
    // The name is the destination as the error text shows it. For the second case it is
    // lib\lib.dll: the relative folder would go below the shared folder, and there is none.
    const struct {
        const char* name;
        ArchiveFile file;
    } cases[] = {{"shared.dll", File("shared.dll", "s", 1)},
                 {"lib\\lib.dll", File("lib.dll", "s", 1, 0, "lib\\")},
                 {"icon.ico", File("icon.ico", "u", 0, 0x40)}};
    for (const auto& c : cases) {
        // Called directly, because the fixture's Prepare would pass its own folders; the two empty
        // strings stand for the uninstall and the shared folder.
        PrepareInstallation(app, String(), String(), 0);
        Install(BuildArchive({c.file, File("fine.txt", "fine")}));
        EXPECT_TRUE(Contains(ErrorText(), std::string("Not installed: ") + c.name +
                                              "\r\nThe destination is not a full path."))
            << ErrorText();
        EXPECT_TRUE(CurrentRun().state.mustRollBack) << c.name;
        EXPECT_FALSE(Contains(RecordLines(), c.name)) << RecordLines();
    }
    // Windows does not remove a folder that is some process's current one, so the old one comes
    // back before the scratch folder is cleaned up.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(std::vector<std::string>{}, FilesIn(current));
    // FilesIn shows files only, so a folder made by mistake has to be looked for separately.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((current + "\\lib").CStr()));
    EXPECT_EQ("<missing>", ReadBytes(In("fine.txt")));
}

TEST_F(ProductFilesTest, MissingDriveIsNamedAndNotScheduled) {
    const char* path = "Q:\\Lanthorn\\missing.txt";
    // The test needs a drive letter without a drive; where Q: is in use it is skipped instead of
    // writing there.
    if (GetDriveTypeA("Q:\\") != DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "drive Q: exists on this machine";
    PendingRenamesKept keep;
    // With this setting a file in use would be scheduled for the restart, so the checks below show
    // that an absent drive is not treated as one.
    Prepare(SettingsFlag::ReplaceLockedFilesAtRestart);
    String failure;
    // Starts as true so that the check below proves the function clears it, on failure too.
    bool replaced = true;
    EXPECT_FALSE(WriteProductFile(CurrentRun(), path, "x", 1, DateTimeOf(kRecordTime), failure, kKeep, true, replaced));
    EXPECT_FALSE(replaced);
    EXPECT_EQ("\r\n" + std::string(kWriteFailedText) + " " + path + "\r\nDrive Q: is not present.\r\n", Str(failure));
    EXPECT_FALSE(CurrentRun().Has(SettingsFlag::RestartNeeded));
}

TEST_F(ProductFilesTest, VerifiedWritesAndAttributesWithinTheirMask) {
    Prepare(SettingsFlag::VerifyWrittenFiles);
    String failure;
    bool replaced = true;
    std::string data(100000, 'v');
    // The attributes ask for hidden and directory together; only the first may reach the file. The
    // date is a leap day, which must survive the conversion to a file time and back.
    ASSERT_TRUE(WriteProductFile(CurrentRun(), In("verified.bin"), data.data(), int32(data.size()), DateTime{2020, 2, 29, 8, 9, 10},
                                 failure, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY, false, replaced));
    EXPECT_FALSE(replaced);
    EXPECT_EQ("", Str(failure));
    EXPECT_EQ(data, ReadBytes(In("verified.bin")));
    EXPECT_TRUE(SameTime(LastWrite(In("verified.bin")), TimeRecord{2020, 2, 29, 8, 9, 10}));
    DWORD attributes = GetFileAttributesA(In("verified.bin").CStr());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY) << "bits outside the mask are never set";
    EXPECT_EQ(std::vector<std::string>{"verified.bin"}, FilesIn(app)) << "nothing left beside it";
}

// A file larger than the archive reader keeps in memory is decoded again,
// block by block, as it is written and as it is verified: it lands whole,
// with nothing left beside it.
TEST_F(ProductFilesTest, FileLargerThanTheReaderKeepsIsWrittenFromItsBlocks) {
    // Goes past the reader's limit by 300000 bytes, so the file cannot take the path of the small
    // ones that are kept whole.
    std::string big(size_t(ArchiveReader::kDefaultWholeUnitLimit) + 300000, '\0');
    // Each byte depends on its position, so blocks that are swapped, repeated or left out change
    // the content; a constant fill would hide that.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 11);
    Prepare(SettingsFlag::VerifyWrittenFiles);
    // The small files before and after the big one show that decoding it twice, for writing and
    // for verifying, does not disturb what is read next. The block size is 1 MiB, so the big file
    // spans several blocks.
    Install(BuildArchive({File("small.txt", "before"), File("big.bin", big), File("after.txt", "after")}, 1 << 20));
    EXPECT_EQ("", ErrorText());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(big == ReadBytes(In("big.bin")));
    EXPECT_EQ("before", ReadBytes(In("small.txt")));
    EXPECT_EQ("after", ReadBytes(In("after.txt")));
    std::vector<std::string> left = FilesIn(app);
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"after.txt", "big.bin", "small.txt"}), left) << "nothing left beside them";
}

// A second run over the first: files are replaced, and the folders the
// first run made are still recorded although they exist now.
// A killed earlier run left partly written files beside its targets: the
// next run removes them from every folder it writes to, and nothing else.
// Its own files beside the targets are gone once each file is in place.
TEST_F(ProductFilesTest, LeftoversOfAKilledRunGoFromTheFoldersWritten) {
    CreateDirectoryA(In("bin").CStr(), nullptr);
    CreateDirectoryA(In("untouched").CStr(), nullptr);
    // One in the installation folder and one in bin, the two folders this run writes to.
    const char* leftovers[] = {"~lanthorn-0123456789abcdef.tmp", "bin\\~lanthorn-fedcba9876543210.tmp"};
    // The first has a leftover's name but lies in a folder the run does not write to; the second
    // lies in bin but is named differently. Both conditions must hold before a file is removed.
    const char* kept[] = {"untouched\\~lanthorn-0123456789abcdef.tmp", "bin\\notes.tmp"};
    for (const char* name : leftovers) WriteBytes(In(name), "partly written");
    for (const char* name : kept) WriteBytes(In(name), "not ours to remove");

    Install(BuildArchive({File("a.txt", "a"), File("bin\\b.dll", "b")}));

    for (const char* name : leftovers) EXPECT_FALSE(FileExists(In(name))) << name;
    for (const char* name : kept) EXPECT_EQ("not ours to remove", ReadBytes(In(name))) << name;
    EXPECT_EQ("b", ReadBytes(In("bin\\b.dll")));
    // The wildcard also catches temporary files of this run, whose names the test cannot know; the
    // empty string stands for the installation folder itself.
    for (const char* folder : {"", "bin\\"}) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((Str(app) + "\\" + folder + "~lanthorn-*").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, search) << folder << found.cFileName;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
}

TEST_F(ProductFilesTest, ReinstallOverAnEarlierRun) {
    std::vector<ArchiveFile> first = {File("sub\\a.txt", "first"), File("lib\\b.dll", "first", 9, 0, "lib\\")};
    first[1].record.description = "1.0";
    Install(BuildArchive(first));
    const std::string firstRecords = RecordLines();
    // Leaves the data file a finished first run would have: the folder lines in it are how the
    // second run knows which existing folders belong to the product. The strings part contains
    // "~10", which begins like a folder line but must not become one.
    WriteBytes(uninstall + "\\Uninstall.DAT", firstRecords + "\r\n\r\n[Strings]\r\n~10\r\nText\r\n");

    Prepare(0);
    CurrentRun().choices.reinstall = true;
    CurrentRun().choices.previousSharedFiles = "\"C:\\old.dll\"";
    // Exists before the second run and is not in the first run's records, so it counts as the
    // user's and gets no "~" line.
    CreateDirectoryA(In("other").CStr(), nullptr);
    std::vector<ArchiveFile> second = {File("sub\\a.txt", "second"), File("lib\\b.dll", "second", 9, 0, "lib\\"),
                                       File("other\\c.txt", "c")};
    // The version is 1.0 again, but the file in place holds only the text "first" and has no
    // version; the date decides, it is equal, and b.dll stays.
    second[1].record.description = "1.0";
    Install(BuildArchive(second));

    EXPECT_EQ("second", ReadBytes(In("sub\\a.txt")));
    EXPECT_EQ("first", ReadBytes(In("lib\\b.dll"))) << "same date: not newer";
    std::string a = Str(app);
    // The folder of a file kept as not newer is not reached; a folder that
    // existed before the product is never recorded.
    EXPECT_EQ("~" + a + "\\sub\r\n" + a + "\\sub\\a.txt\r\n" + a + "\\lib\\b.dll\r\n" + a + "\\other\\c.txt\r\n",
              RecordLines());
    // The first run listed ~lib because it made the folder. In the second run's lines above, ~sub
    // appears again but ~lib does not, although b.dll itself is listed.
    EXPECT_EQ(firstRecords, "~" + a + "\\sub\r\n" + a + "\\sub\\a.txt\r\n~" + a + "\\lib\r\n" + a + "\\lib\\b.dll\r\n");
    EXPECT_STREQ("\"C:\\old.dll\"", CurrentRun().state.sharedFilesText.CStr()) << "until the shared files are counted";
}

}  // namespace
