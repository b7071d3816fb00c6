// The SharedFiles text: entries split into path and markers, quoted and
// joined, and read back with the rules that end the list.
#include <gtest/gtest.h>

#include "format/SharedFilesText.h"

namespace {

// The SharedFiles text, written by the installation and read back by the
// uninstaller (and by a reinstallation): entries with their markers.
TEST(SharedFilesTextTest, EntriesMarkersAndTheEndOfTheList) {
    struct Case {
        const char* entry;
        const char* path;
        bool keep, comServer, typeLibrary;
    } entries[] = {
        {"C:\\Common\\plain.dll", "C:\\Common\\plain.dll", false, false, false},
        {"C:\\Windows\\System32\\shared.dll ", "C:\\Windows\\System32\\shared.dll", true, false, false},
        {"C:\\Windows\\System32\\server.dll^", "C:\\Windows\\System32\\server.dll", false, true, false},
        {"C:\\Windows\\System32\\types.tlb\xA9", "C:\\Windows\\System32\\types.tlb", false, false, true},
        // Taken once each, "^" first, then the blank, then 0xA9.
        {"C:\\both.dll\xA9 ^", "C:\\both.dll", true, true, true},
        {"C:\\odd.dll^^", "C:\\odd.dll^", false, true, false},
        {"C:\\odd.dll ^ ", "C:\\odd.dll ^", true, false, false},
    };
    String text;
    for (const Case& c : entries) {
        SharedFileEntry split = SplitSharedFileEntry(String(c.entry));
        EXPECT_STREQ(c.path, split.path.CStr()) << c.entry;
        EXPECT_EQ(c.keep, split.keep) << c.entry;
        EXPECT_EQ(c.comServer, split.comServer) << c.entry;
        EXPECT_EQ(c.typeLibrary, split.typeLibrary) << c.entry;
        AppendSharedFileItem(text, String(c.entry));
    }
    String two;
    AppendSharedFileItem(two, String(entries[0].entry));
    AppendSharedFileItem(two, String(entries[1].entry));
    EXPECT_STREQ("\"C:\\Common\\plain.dll\";\"C:\\Windows\\System32\\shared.dll \"", two.CStr());

    // The text read back gives the same entries.
    Array<SharedFileEntry> parsed;
    ParseSharedFileList(text, parsed);
    ASSERT_EQ(7, parsed.Count());
    for (int32 i = 0; i < parsed.Count(); ++i) {
        EXPECT_STREQ(entries[i].path, parsed[i].path.CStr());
        EXPECT_EQ(entries[i].keep, parsed[i].keep) << i;
        EXPECT_EQ(entries[i].comServer, parsed[i].comServer) << i;
        EXPECT_EQ(entries[i].typeLibrary, parsed[i].typeLibrary) << i;
    }

    // A double quote inside an entry is doubled, and read back as one.
    String quoted;
    AppendSharedFileItem(quoted, String("C:\\say \"hi\".dll"));
    EXPECT_STREQ("\"C:\\say \"\"hi\"\".dll\"", quoted.CStr());
    Array<SharedFileEntry> unquoted;
    ParseSharedFileList(quoted, unquoted);
    ASSERT_EQ(1, unquoted.Count());
    EXPECT_STREQ("C:\\say \"hi\".dll", unquoted[0].path.CStr());

    struct EndCase {
        const char* text;
        int32 count;
    } ends[] = {
        {"", 0},
        {"C:\\a.dll", 0},
        {" \"C:\\a.dll\"", 0},
        {"\"C:\\a.dll\";\"\";\"C:\\b.dll\"", 1},
        {"\"C:\\a.dll\";\"^\";\"C:\\b.dll\"", 1},
        {"\"C:\\a.dll\";\"C:\\b.dll", 1},
        {"\"C:\\a.dll\";;\"C:\\b.dll\"", 1},
        {"\"C:\\a.dll\";", 1},
    };
    for (const EndCase& c : ends) {
        Array<SharedFileEntry> list;
        ParseSharedFileList(String(c.text), list);
        EXPECT_EQ(c.count, list.Count()) << c.text;
    }
}

}  // namespace
