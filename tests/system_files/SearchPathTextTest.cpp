// The text work behind the search-path step and the pending-rename clean-up:
// whole-line matching in autoexec.bat, whole-entry matching in the Path
// value, and the names of the pending rename list as file-system paths.
#include <gtest/gtest.h>

#include "system/PendingRenameData.h"
#include "system/SearchPathText.h"

namespace {

// Without a line break: LineAppendText supplies the breaks that the text at hand needs.
const char kLine[] = "PATH=%PATH%;C:\\PROGRA~1\\APP";

// Case and trailing blanks are ignored, but leading blanks, a REM in front or anything more after
// the folder make it a different line.
TEST(SearchPathTextTest, AutoexecLineIsMatchedWhole) {
    struct Case {
        const char* text;
        bool found;
    } cases[] = {
        {"PATH=%PATH%;C:\\PROGRA~1\\APP\r\n", true},
        {"@echo off\r\npath=%path%;c:\\progra~1\\app \t\r\nrem end\r\n", true},  // case, trailing blanks
        {"@echo off\nPATH=%PATH%;C:\\PROGRA~1\\APP", true},                    // LF only, no final break
        {"REM PATH=%PATH%;C:\\PROGRA~1\\APP\r\n", false},
        {"PATH=%PATH%;C:\\PROGRA~1\\APP2\r\n", false},
        {"PATH=%PATH%;C:\\PROGRA~1\\APP;C:\\DOS\r\n", false},
        {"  PATH=%PATH%;C:\\PROGRA~1\\APP\r\n", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, HasWholeLine(c.text, kLine)) << c.text;
}

// The text that LineAppendText returns is what RemoveAppendedLine needs later: it also tells
// whether a break had to be put in front of the line.
TEST(SearchPathTextTest, AutoexecRoundTripRestoresEveryByte) {
    const char* originals[] = {
        "",
        "@echo off\r\n",
        "@echo off",  // no final line break: CR LF goes in before the line, and out again
        "a\nb\n",
        "SET X=1\r\nREM PATH=%PATH%;C:\\PROGRA~1\\APP\r\n\r\n",
    };
    for (const char* original : originals) {
        String text(original);
        String appended = LineAppendText(text, kLine);
        text.Append(appended);
        EXPECT_TRUE(HasWholeLine(text, kLine)) << original;
        EXPECT_TRUE(text.EndsWithLineBreak()) << original;
        ASSERT_TRUE(RemoveAppendedLine(text, appended)) << original;
        EXPECT_STREQ(original, text.CStr());
        // A second removal must find nothing, even in the last original, whose REM line contains
        // the same text.
        EXPECT_FALSE(RemoveAppendedLine(text, appended)) << original;
    }
}

TEST(SearchPathTextTest, AutoexecRemovalLeavesLaterLines) {
    String text("X");
    // "X" has no break of its own, so the appended text starts with CR LF.
    String appended = LineAppendText(text, kLine);
    EXPECT_STREQ("\r\nPATH=%PATH%;C:\\PROGRA~1\\APP\r\n", appended.CStr());
    text.Append(appended);
    text.Append("SET Y=2\r\n");  // written by someone else afterwards
    // The appended text holds two breaks, but one has to stay here, or "X" and "SET Y=2" would run
    // together in one line.
    ASSERT_TRUE(RemoveAppendedLine(text, appended));
    EXPECT_STREQ("X\r\nSET Y=2\r\n", text.CStr());

    // Only the whole line goes, and the line a user left without its break.
    String edited("REM PATH=%PATH%;C:\\PROGRA~1\\APP\r\npath=%path%;c:\\progra~1\\app");
    // The line is found although its case differs and its final break is gone. The REM line before
    // it contains the same text and must survive.
    ASSERT_TRUE(RemoveAppendedLine(edited, "PATH=%PATH%;C:\\PROGRA~1\\APP\r\n"));
    EXPECT_STREQ("REM PATH=%PATH%;C:\\PROGRA~1\\APP\r\n", edited.CStr());
}

// The Path value as UTF-16LE bytes.
String W(const char* text) { return Utf16FromAscii(text); }

TEST(SearchPathTextTest, PathEntriesSplitAndCompareWhole) {
    Array<String> entries;
    // Three semicolons give four entries. Empty ones are kept, and %SystemRoot% is not expanded.
    SplitPathEntries(W("C:\\A;;%SystemRoot%\\x;"), entries);
    ASSERT_EQ(4, entries.Count());
    EXPECT_TRUE(entries[0].Equals(W("C:\\A")));
    EXPECT_TRUE(entries[1].IsEmpty());
    EXPECT_TRUE(entries[2].Equals(W("%SystemRoot%\\x")));
    EXPECT_TRUE(entries[3].IsEmpty());

    struct Case {
        const char* entry;
        bool same;
    } cases[] = {
        {"C:\\Program Files\\App", true},   {"c:\\PROGRAM FILES\\app", true}, {"C:\\Program Files\\App\\", true},
        {"\"C:\\Program Files\\App\"", true}, {" C:\\Program Files\\App ", true}, {"C:\\Program Files\\App2", false},
        {"C:\\Program Files\\Ap", false},   {"C:\\Program Files", false},     {"", false},
    };
    // Case, surrounding blanks, enclosing quotes and a trailing backslash make no difference to
    // the folder meant. A longer or shorter name does.
    for (const Case& c : cases) EXPECT_EQ(c.same, SamePathFolder(W(c.entry), W("C:\\Program Files\\App"))) << c.entry;
    // Two empty entries are not the same folder, so the gaps left by doubled semicolons do not
    // match anything.
    EXPECT_FALSE(SamePathFolder(String(), String()));
}

TEST(SearchPathTextTest, PathRoundTripRestoresEveryByte) {
    // An entry outside ASCII (U+0416) among them.
    String cyrillic = W("C:\\");
    // U+0416 in little-endian order, added with an explicit length as raw bytes rather than
    // through W(), which is for ASCII text.
    cyrillic.Append("\x16\x04", 2);
    String mixed = W("%SystemRoot%\\system32;");
    mixed.Append(cyrillic);
    mixed.Append(W(";C:\\Tools"));
    const String originals[] = {
        String(), W("C:\\Windows"), mixed, W("C:\\A;"), W(";"), W("C:\\A;;C:\\B"),
    };
    // The originals include an empty value, a trailing semicolon, a lone semicolon and a doubled
    // one: the cases where adding or removing a separator could change what was there.
    const String entry = W("C:\\Program Files\\App");
    for (const String& original : originals) {
        String data = PathWithEntry(original, entry);
        Array<String> entries;
        SplitPathEntries(data, entries);
        int32 found = 0;
        // Exactly one entry may match after the addition, so the new entry is neither missing nor
        // joined to a neighbour.
        for (const String& e : entries) found += SamePathFolder(e, entry) ? 1 : 0;
        EXPECT_EQ(1, found);
        // Removal ignores case, so another spelling of the recorded entry still takes it out.
        ASSERT_TRUE(RemovePathEntry(data, W("c:\\program files\\APP")));
        // UTF-16 text has zero bytes in it, so the whole strings are compared with Equals and not
        // as C strings.
        EXPECT_TRUE(data.Equals(original)) << original.Length();
        EXPECT_FALSE(RemovePathEntry(data, entry));
    }
}

// One semicolon goes with the entry, whether it stands first, in the middle or last. In
// "C:\\B;;C:\\App" the other semicolon stays, because it belonged to the value before.
TEST(SearchPathTextTest, PathRemovalTakesOneSeparator) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"C:\\App;C:\\B", "C:\\B"},
        {"C:\\B;C:\\App;C:\\C", "C:\\B;C:\\C"},
        {"C:\\B;;C:\\App", "C:\\B;"},
        {"C:\\App", ""},
        {"C:\\App2;C:\\App;C:\\App", "C:\\App2;C:\\App"},  // the first of two only
    };
    for (const Case& c : cases) {
        String data = W(c.before);
        ASSERT_TRUE(RemovePathEntry(data, W("C:\\App"))) << c.before;
        EXPECT_TRUE(data.Equals(W(c.after))) << c.before;
    }
    String other = W("C:\\App2;\"C:\\App\";C:\\App\\");
    // Removal is stricter than SamePathFolder, which takes the quoted form and the one with a
    // trailing backslash for the same folder.
    EXPECT_FALSE(RemovePathEntry(other, W("C:\\App")));  // none of them is the recorded text
}

TEST(SearchPathTextTest, PendingRenameNamesAsPaths) {
    struct Case {
        const char* name;
        const char* path;
        bool plain;
    } cases[] = {
        {"\\??\\C:\\App\\a.dll", "C:\\App\\a.dll", true},
        {"!\\??\\C:\\App\\a.dll", "C:\\App\\a.dll", true},
        {"\\??\\UNC\\server\\share\\a.tmp", "\\\\server\\share\\a.tmp", true},
        {"C:\\App\\a.dll", "C:\\App\\a.dll", true},
        {"\\??\\", "", false},
        {"\\??\\a.tmp", "a.tmp", false},                     // relative: from the current folder
        {"\\??\\C:\\App\\*.tmp", "C:\\App\\*.tmp", false},   // a pattern of many files
        {"\\??\\C:\\App\\a?.tmp", "C:\\App\\a?.tmp", false},
        {"\\??\\C:\\App\\..\\Windows", "C:\\App\\..\\Windows", false},
        {"\\??\\C:\\App\\\\a.tmp", "C:\\App\\\\a.tmp", false},
        {"\\??\\C:\\", "C:\\", false},                       // the drive itself
        {"\\??\\UNC\\server\\share", "\\\\server\\share", false},
        {"\\\\?\\C:\\a.tmp", "\\\\?\\C:\\a.tmp", false},
    };
    for (const Case& c : cases) {
        String path = PendingRenamePath(c.name);
        EXPECT_STREQ(c.path, path.CStr()) << c.name;
        // Conversion and judgement are separate steps: a name with wildcards, ".." or a doubled
        // backslash is still converted, and only IsPlainFullPath turns it down. A bare drive or
        // share is refused as well, since it names no file or folder below the root.
        EXPECT_EQ(c.plain, IsPlainFullPath(path)) << c.name;
    }
}

}  // namespace
