// The uninstaller's rules for the records it reads back from the uninstall
// key and Uninstall.DAT: which paths, folders, keys and fonts it acts on.
// A record that passes here is acted on with administrator rights, so each
// table holds the forms a damaged or rewritten record could take.
#include <gtest/gtest.h>

#include "app/journal/RemovalRules.h"
#include "format/InstallerSettings.h"

namespace {

// One table row, shared by the tests that check a single string. The flag is simply the result
// expected from the function under test, so its sense follows that function: for IsGuardedFolder,
// true marks a folder that must be left alone.
struct Case {
    const char* text;
    bool accepted;
};

// The failure messages in the loops below stream the row through this. The quotes keep an empty or
// blank text visible in the output. It has to sit in the same namespace as Case for
// argument-dependent lookup to find it from inside gtest.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << '"' << c.text << '"'; }

TEST(RemovalRulesTest, RecordPaths) {
    // The shortest accepted form is a drive, a colon, a backslash and one character, as in "c:\a".
    // A share path needs something after the share name, since server and share alone are the root
    // of a volume. "C:x" is as long as "C:\" but would resolve against the drive's current
    // directory.
    const Case cases[] = {
        {"C:\\Program Files\\Product\\app.exe", true},
        {"C:\\Program Files\\Product\\docs\\", true},
        {"\\\\server\\share\\Product\\app.exe", true},
        {"c:\\a", true},
        // Too short, relative, or naming a whole volume.
        {"", false},
        {"C:\\", false},
        {"C:", false},
        {"C:x", false},
        {"app.exe", false},
        {"Product\\app.exe", false},
        {"\\Product\\app.exe", false},
        {"\\\\server\\share", false},
        {"\\\\server\\share\\", false},
        {" C:\\Product\\app.exe", false},
        // Steps out of where the path points, however written.
        {"C:\\Product\\..\\Windows\\notepad.exe", false},
        {"C:\\Product\\.\\app.exe", false},
        {"C:\\Product\\...\\app.exe", false},
        {"C:\\Product\\. .\\app.exe", false},
        {"C:\\Product\\..", false},
        {"C:\\Product\\\\app.exe", false},
        {"\\\\?\\C:\\Product\\app.exe", false},
        {"\\\\.\\C:\\Product\\app.exe", false},
        // Wildcards, the other separator, streams, control characters.
        {"C:\\Product\\*.exe", false},
        {"C:\\Product\\app?.exe", false},
        {"C:\\Product/app.exe", false},
        {"C:\\Product\\app.exe:stream", false},
        {"C:\\Product\\app\r\n.exe", false},
    };
    // EXPECT_EQ does not stop the test, so one run reports every row that disagrees.
    for (const Case& c : cases) EXPECT_EQ(c.accepted, IsAcceptableRecordPath(String(c.text))) << c;
}

TEST(RemovalRulesTest, FolderContainmentIgnoresCaseAndTrailingBackslashesButNotPrefixes) {
    String folder("C:\\Program Files\\Product");
    // The same path goes to both functions here and on the next line. Only the answer for the
    // folder itself sets them apart.
    EXPECT_TRUE(IsSameOrInsideFolder(String("c:\\program files\\product\\"), folder));
    EXPECT_FALSE(IsInsideFolder(String("c:\\program files\\product\\"), folder));
    EXPECT_TRUE(IsInsideFolder(String("C:\\Program Files\\Product\\docs"), folder));
    // A sibling whose name begins with the folder's is not inside it.
    EXPECT_FALSE(IsSameOrInsideFolder(String("C:\\Program Files\\Product Two"), folder));
    EXPECT_FALSE(IsSameOrInsideFolder(String("C:\\Program Files"), folder));
    // An empty folder must contain nothing. An empty string is a prefix of every path, so a plain
    // prefix comparison would put the whole disk inside it.
    EXPECT_FALSE(IsSameOrInsideFolder(String("C:\\Program Files\\Product"), String()));
}

TEST(RemovalRulesTest, GuardedFoldersAreRootsSystemFoldersAndTheirAncestors) {
    Array<String> guarded;
    guarded.Append(String("C:\\Windows"));
    guarded.Append(String("C:\\Program Files"));
    // An entry this deep guards the folders above it too, which the two rows under C:\Users check.
    guarded.Append(String("C:\\Users\\Ann\\Desktop"));
    // Drive and share roots are guarded without being listed: no entry lies on D: or on the share.
    // Guarding runs upward from an entry and never down, and "C:\Program Files Old" shows that
    // names are compared whole.
    const Case cases[] = {
        {"C:\\", true},
        {"C:", true},
        {"D:\\", true},
        {"\\\\server\\share\\", true},
        {"C:\\Windows", true},
        {"c:\\windows\\", true},
        {"C:\\Program Files", true},
        // Above a guarded folder: removing it would take the folder along.
        {"C:\\Users", true},
        {"C:\\Users\\Ann", true},
        // Below one: the product's own folders.
        {"C:\\Program Files\\Product", false},
        {"C:\\Users\\Ann\\Desktop\\Product", false},
        {"C:\\Windows\\Product", false},
        {"C:\\Product", false},
        {"C:\\Program Files Old", false},
    };
    // Here true means the folder is refused for removal, the reverse of the other tables.
    for (const Case& c : cases) EXPECT_EQ(c.accepted, IsGuardedFolder(String(c.text), guarded)) << c;
}

TEST(RemovalRulesTest, UninstallSubfolderStaysBelowTheInstallationFolder) {
    // An empty text passes and names no subfolder. "Uninstall\..\.." goes one level down and two
    // up, so it would end above its start. "C:Windows" has no backslash after the colon but still
    // names a drive.
    const Case cases[] = {
        {"", true},       {"Uninstall", true},     {"Setup\\Uninstall", true}, {"Uninstall\\", true},
        {"..", false},    {"..\\Other", false},    {"Uninstall\\..\\..", false}, {"C:\\Windows", false},
        {"\\Windows", false}, {"C:Windows", false}, {"a\\\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.accepted, IsAcceptableSubfolder(String(c.text))) << c;
}

TEST(RemovalRulesTest, ProductRegistryNeverNamesASystemKey) {
    // The system names are refused as the first part of the key whatever follows, and in either
    // case. A part made only of dots and spaces is refused, while a dot within a name, as in
    // "Product.v2", is fine.
    const Case cases[] = {
        {"Example Software\\Lantern Notes", true},
        {"Lantern", true},
        {"", false},
        {"  ", false},
        {"Microsoft", false},
        {"microsoft\\Windows", false},
        {"Classes", false},
        {"Classes\\.txt", false},
        {"Policies\\Vendor", false},
        {"Wow6432Node\\Vendor", false},
        {"\\Vendor", false},
        {"Vendor\\\\Product", false},
        {"Vendor/Product", false},
        {"Vendor\\..\\Microsoft", false},
        {"..", false},
        {"Vendor\\. .\\Product", false},
        {"Vendor\\Product.v2", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.accepted, IsAcceptableProductRegistry(String(c.text))) << c;
}

// The whole name must equal a listed one, ignoring case. A subkey of a listed key does not pass on
// the strength of its parent.
TEST(RemovalRulesTest, ClassKeysOnlyWhenTheAssociationsListThem) {
    Array<String> listed;
    listed.Append(String(".lnote"));
    listed.Append(String("LanternNotes.Note"));
    EXPECT_TRUE(IsAcceptableClassKey(String(".LNOTE"), listed));
    EXPECT_TRUE(IsAcceptableClassKey(String("LanternNotes.Note"), listed));
    EXPECT_FALSE(IsAcceptableClassKey(String(".txt"), listed));
    EXPECT_FALSE(IsAcceptableClassKey(String("LanternNotes.Note\\shell"), listed));
    EXPECT_FALSE(IsAcceptableClassKey(String(""), listed));
    // The name that passes above in capitals fails here, because an empty list permits no key at
    // all.
    EXPECT_FALSE(IsAcceptableClassKey(String(".lnote"), Array<String>()));
}

TEST(RemovalRulesTest, FontListPairsAndTheirRefusals) {
    Array<FontEntry> fonts;
    // Quoted strings are read in twos, value name and then file name, and a doubled quote inside a
    // string stands for one quote. The empty value name in the third pair ends the list, so
    // "after-end.ttf" is never added and the count stays at two.
    ParseFontList(String("\"Lantern Sans (TrueType)\" \"lantern.ttf\" \"Say \"\"Hi\"\" (TrueType)\" \"hi.ttf\" "
                         "\"\" \"after-end.ttf\""),
                  fonts);
    // This is an ASSERT because the lines below index both entries, and a shorter list has to stop
    // the test before they do.
    ASSERT_EQ(2, fonts.Count());
    EXPECT_STREQ("Lantern Sans (TrueType)", fonts[0].valueName.CStr());
    EXPECT_STREQ("lantern.ttf", fonts[0].fileName.CStr());
    EXPECT_STREQ("Say \"Hi\" (TrueType)", fonts[1].valueName.CStr());
    EXPECT_STREQ("hi.ttf", fonts[1].fileName.CStr());

    // A pair cut short ends the list.
    Array<FontEntry> cut;
    // The last string lacks its closing quote, so the pair for "B" is dropped while the complete
    // pair before it is kept.
    ParseFontList(String("\"A\" \"a.ttf\" \"B\" \"b.ttf"), cut);
    EXPECT_EQ(1, cut.Count());

    struct FontCase {
        const char* valueName;
        const char* fileName;
        bool accepted;
    };
    // The file name must be a bare name, with no drive, separator or double dot. "a..ttf" is
    // refused although it climbs nowhere, so two dots in a row are enough. The value name is
    // checked as well: the last two rows fail on it alone.
    const FontCase cases[] = {
        {"Lantern Sans (TrueType)", "lantern.ttf", true},
        {"Lantern", "..\\..\\Windows\\System32\\kernel32.dll", false},
        {"Lantern", "..", false},
        {"Lantern", "a..ttf", false},
        {"Lantern", "C:\\Windows\\lantern.ttf", false},
        {"Lantern", "C:lantern.ttf", false},
        {"Lantern", "sub\\lantern.ttf", false},
        {"Lantern", "sub/lantern.ttf", false},
        {"Lantern", "\\lantern.ttf", false},
        {"Lantern", " ", false},
        {"", "lantern.ttf", false},
        {"..\\Other", "lantern.ttf", false},
    };
    for (const FontCase& c : cases) {
        // The members are filled by position, value name first, the same order as in the list
        // text.
        FontEntry entry{String(c.valueName), String(c.fileName)};
        EXPECT_EQ(c.accepted, IsAcceptableFontEntry(entry)) << c.valueName << " / " << c.fileName;
    }
}

}  // namespace
