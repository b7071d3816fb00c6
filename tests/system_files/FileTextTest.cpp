// The text work behind the file operations: PAUSE filtering, version texts,
// the restart rename file's section, file specification lines, the pending
// rename list's bytes and the file error texts.
#include <gtest/gtest.h>

#include "system/FileErrorCode.h"
#include "system/FileText.h"
#include "system/PendingRenameData.h"

namespace {

// Each line is judged whole: leading blanks, an @ and letter case are ignored, but the word must
// stand alone, so "Pause > nul" and "echo pause" stay.
TEST(FileTextTest, RemovePauseLines) {
    String text(
        "@echo off\r\npause\r\n  @  PAUSE  \nPause > nul\n\rPaUsE\r\necho pause\r@pause\n\r\nlast");
    // Any break counts as one line end, including "\n\r": were that pair two breaks, an empty line
    // would follow "Pause > nul". Kept lines are written back with "\r\n", and "last" gains a
    // break it did not have.
    RemovePauseLines(text);
    EXPECT_STREQ("@echo off\r\nPause > nul\r\necho pause\r\n\r\nlast\r\n", text.CStr());

    // Empty text must not gain a break, while a break with nothing before it is a blank line to
    // keep. "\n\n" is two such lines, not three.
    String empty;
    RemovePauseLines(empty);
    EXPECT_STREQ("", empty.CStr());
    String blankLines("\n\n");
    RemovePauseLines(blankLines);
    EXPECT_STREQ("\r\n\r\n", blankLines.CStr());
}

TEST(FileTextTest, VersionTexts) {
    // The NUL becomes part of the String's content. In the padded text it must not count towards
    // the last part's width, or the 7 would get one zero too few.
    String raw("1, 2, 0, 7");
    raw.Append('\0');
    EXPECT_STREQ("1.2.0.7", FormatVersionText(raw, false).CStr());
    EXPECT_STREQ("0000000001.0000000002.0000000000.0000000007", FormatVersionText(raw, true).CStr());
    // Padding fills a part up to ten characters and turns letters to upper case. The second part
    // already has eleven, so it is neither padded nor cut.
    EXPECT_STREQ("000000002B.00012345678", FormatVersionText("2b.00012345678", true).CStr());
    // No parts means no padding: an empty version stays empty and does not become ten zeros.
    EXPECT_STREQ("", FormatVersionText("", true).CStr());
    EXPECT_STREQ("6.1", FormatVersionText(" 6 , 1\t\r\n", false).CStr());
    // Padded texts compare as versions: 1.10 is above 1.9.
    EXPECT_GT(FormatVersionText("1.10", true).Compare(FormatVersionText("1.9", true)), 0);
}

TEST(FileTextTest, RestartRenameSection) {
    String text;
    // The section is created on demand, and its header starts with a break even when the text is
    // empty.
    AddRestartRenameLine(text, "NUL", "C:\\OLD.DLL");
    EXPECT_STREQ("\r\n[rename]\r\nNUL=C:\\OLD.DLL", text.CStr());
    // A new line goes directly below the header, so the entries end up in the reverse of the order
    // they were added.
    AddRestartRenameLine(text, "C:\\A.DLL", "C:\\QVT1.TMP");
    EXPECT_STREQ("\r\n[rename]\r\nC:\\A.DLL=C:\\QVT1.TMP\r\nNUL=C:\\OLD.DLL", text.CStr());

    // Other sections stay untouched in front, and the break before the header also ends their last
    // line, which had none.
    String other("[boot]\r\nx=1");
    AddRestartRenameLine(other, "NUL", "C:\\X");
    EXPECT_STREQ("[boot]\r\nx=1\r\n[rename]\r\nNUL=C:\\X", other.CStr());

    // The header is found whatever its case and keeps its spelling. NUL may occur many times as a
    // key, so the older NUL line must survive instead of being replaced.
    String existing("[Rename]\r\nNUL=C:\\Y\r\n");
    AddRestartRenameLine(existing, "NUL", "C:\\X");
    EXPECT_STREQ("[Rename]\r\nNUL=C:\\X\r\nNUL=C:\\Y\r\n", existing.CStr());
}

TEST(FileTextTest, RestartRenameLineTakenOut) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* expected;
    } cases[] = {
        {"\r\n[rename]\r\nNUL=C:\\OLD.DLL", "NUL", "C:\\OLD.DLL", "\r\n[rename]"},
        {"\r\n[rename]\r\nC:\\A.DLL=C:\\QVT1.TMP\r\nNUL=C:\\OLD.DLL", "c:\\a.dll", "c:\\qvt1.tmp",
         "\r\n[rename]\r\nNUL=C:\\OLD.DLL"},
        // Only whole lines: a longer name that starts the same stays.
        {"[rename]\r\nNUL=C:\\OLD.DLL2\r\nNUL=C:\\OLD.DLL\r\n[boot]", "NUL", "C:\\OLD.DLL",
         "[rename]\r\nNUL=C:\\OLD.DLL2\r\n[boot]"},
        {"[rename]\r\nXNUL=C:\\OLD.DLL", "NUL", "C:\\OLD.DLL", "[rename]\r\nXNUL=C:\\OLD.DLL"},
        // Every copy goes.
        {"[rename]\r\nNUL=C:\\X\r\nNUL=C:\\X\r\n", "NUL", "C:\\X", "[rename]\r\n"},
    };
    for (const Case& c : cases) {
        String text(c.text);
        const bool changed = !String(c.text).Equals(String(c.expected));
        EXPECT_EQ(changed, RemoveRestartRenameLine(text, c.left, c.right)) << c.text;
        EXPECT_STREQ(c.expected, text.CStr()) << c.text;
    }
}

// With an expander the line is split before its variables are expanded: a
// value holding a semicolon or " /s" stays inside its path.
bool ExpandTestVariables(String& text) {
    // Both values contain the marks that SplitFileSpecLine looks for. Expanding the whole line
    // first would cut "C:\Apps;Old\a.txt" in two and read the end of the second value as the
    // recursive switch.
    text.ReplaceAll("%Dir%", "C:\\Apps;Old", true);
    text.ReplaceAll("%Name%", "x;y /s", true);
    return true;
}

// A line is trimmed, loses a closing lower-case " /s" and is split at semicolons; empty pieces are
// dropped. A piece without a folder takes that of the piece before it: "sub\*.txt;*.doc" gives
// C:\base\sub for both. An upper-case " /S" is no switch and stays in the pattern.
TEST(FileTextTest, FileSpecLines) {
    struct Case {
        const char* line;
        bool recursive;
        // Slots without an initializer are null. The longest case fills two, so a null marks the
        // end of each list.
        const char* patterns[3];
        TextExpander expand;
    } cases[] = {
        {"*.txt", false, {"C:\\base\\*.txt"}, nullptr},
        {"  sub\\*.txt;*.doc  ", false, {"C:\\base\\sub\\*.txt", "C:\\base\\sub\\*.doc"}, nullptr},
        {"D:\\x\\*.txt;E:\\y\\*.log /s", true, {"D:\\x\\*.txt", "E:\\y\\*.log"}, nullptr},
        {"C:\\*.ini", false, {"C:\\*.ini"}, nullptr},
        {"\\top\\*.x", false, {"C:\\top\\*.x"}, nullptr},
        {"..\\up\\a.b", false, {"C:\\up\\a.b"}, nullptr},
        {"a;;b; ", false, {"C:\\base\\a", "C:\\base\\b"}, nullptr},
        {"*.x /S", false, {"C:\\base\\*.x /S"}, nullptr},
        {"", false, {}, nullptr},
        {"%Dir%\\*.tmp /s", true, {"C:\\Apps;Old\\*.tmp"}, ExpandTestVariables},
        {"%Dir%\\a.txt;b.txt", false, {"C:\\Apps;Old\\a.txt", "C:\\Apps;Old\\b.txt"}, ExpandTestVariables},
        {"*.log;%Dir%\\sub\\*.log", false, {"C:\\base\\*.log", "C:\\Apps;Old\\sub\\*.log"}, ExpandTestVariables},
        {"%Name%", false, {"C:\\base\\x;y /s"}, ExpandTestVariables},
        {"sub\\%Name%", false, {"C:\\base\\sub\\x;y /s"}, ExpandTestVariables},
    };
    for (const Case& c : cases) {
        Array<String> patterns;
        // Starting from the opposite value proves that the call sets the flag in both directions,
        // also to false.
        bool recursive = !c.recursive;
        SplitFileSpecLine(c.line, "C:\\base", patterns, recursive, c.expand);
        EXPECT_EQ(c.recursive, recursive) << c.line;
        int32 expected = 0;
        while (expected < 3 && c.patterns[expected]) ++expected;
        // A wrong count has to stop the test here, because the loop below indexes patterns up to
        // the expected count.
        ASSERT_EQ(expected, patterns.Count()) << c.line;
        for (int32 i = 0; i < expected; ++i) EXPECT_STREQ(c.patterns[i], patterns[i].CStr()) << c.line;
    }
}

// UTF-16LE bytes of an ASCII text.
String Wide(const char* text) {
    String bytes;
    for (const char* p = text; *p; ++p) {
        // Little endian puts the low byte first. For ASCII that is the character itself, and the
        // high byte is zero.
        bytes.Append(*p);
        bytes.Append('\0');
    }
    return bytes;
}

// Each string gets a two-byte terminator, and closingZero adds the one that ends the list. An
// empty string is therefore nothing but a terminator: {"a", ""} without the closing zero has the
// same bytes as {"a"} with it.
String WideList(std::initializer_list<const char*> strings, bool closingZero) {
    String data;
    for (const char* s : strings) {
        data.Append(Wide(s));
        // The length must be given, since a C string would end at the first of these zero bytes.
        data.Append("\0\0", 2);
    }
    if (closingZero) data.Append("\0\0", 2);
    return data;
}

TEST(FileTextTest, PendingRenameDataKeepsDeletionsAndBytes) {
    // A deletion (empty destination) in the middle and at the end, a move
    // with the replace marker, and a name outside ASCII (U+0416).
    String cyrillic("\\\0?\0?\0\\\0C\0:\0\\\0\x16\x04", 16);
    // Entries alternate between source and destination. The closing zero is left out here because
    // one more pair is appended by hand.
    String data = WideList({"\\??\\C:\\a", "", "\\??\\C:\\t.tmp", "!\\??\\C:\\t.dll"}, false);
    data.Append(cyrillic);
    // Of the six bytes, the first two terminate the name itself.
    data.Append("\0\0\0\0\0\0", 6);  // its empty destination, then the closing zero

    Array<String> entries;
    SplitPendingRenameData(data, entries);
    // Three pairs make six entries: empty destinations count, the closing zero does not. Dropping
    // the empty ones would shift every later source into a destination's place.
    ASSERT_EQ(6, entries.Count());
    EXPECT_TRUE(entries[0].Equals(Wide("\\??\\C:\\a")));
    EXPECT_TRUE(entries[1].IsEmpty());
    EXPECT_TRUE(entries[3].Equals(Wide("!\\??\\C:\\t.dll")));
    // Equals is used because the entries hold raw UTF-16 bytes; a comparison through CStr would
    // end at the first zero byte.
    EXPECT_TRUE(entries[4].Equals(cyrillic));
    EXPECT_TRUE(entries[5].IsEmpty());
    EXPECT_TRUE(JoinPendingRenameData(entries).Equals(data));

    // Removing a pair leaves every other byte as it was.
    entries.RemoveRange(2, 3);
    // Entries 2 and 3, the move, are gone, so the range names its first and last index. Both
    // deletions must keep their empty destinations.
    String expected = WideList({"\\??\\C:\\a", ""}, false);
    expected.Append(cyrillic);
    expected.Append("\0\0\0\0\0\0", 6);
    EXPECT_TRUE(JoinPendingRenameData(entries).Equals(expected));
}

// A closing zero on its own is an empty list. {"a", ""} must give two entries with or without the
// closing zero, as the empty string is a deletion's destination. A last string that runs to the
// end of the data without a terminator still counts.
TEST(FileTextTest, PendingRenameDataEdges) {
    struct Case {
        String data;
        int32 count;
    } cases[] = {
        {String(), 0},
        {String("\0\0", 2), 0},
        {WideList({"a", "b"}, true), 2},
        {WideList({"a", ""}, true), 2},
        {WideList({"a", ""}, false), 2},  // closing zero missing
        {WideList({"a", "b"}, false), 2},
        {Wide("a"), 1},                    // unterminated last string
    };
    for (Case& c : cases) {
        Array<String> entries;
        SplitPendingRenameData(c.data, entries);
        EXPECT_EQ(c.count, entries.Count());
    }
    // Joining nothing still writes the closing zero, so the result is two bytes long and not
    // empty.
    Array<String> none;
    EXPECT_TRUE(JoinPendingRenameData(none).Equals(String("\0\0", 2)));
}

TEST(FileTextTest, FileErrorTexts) {
    EXPECT_STREQ("Success.", FileErrorText(FileErrorCode::Success));
    EXPECT_STREQ("The file is locked by another application.", FileErrorText(FileErrorCode::Locked));
    // Numbers are accepted as well as enum values. 19 still has a text of its own; 20 and -1 probe
    // both sides of the range and must fall back to the general text.
    EXPECT_STREQ("The network path is not valid.", FileErrorText(19));
    EXPECT_STREQ("An unknown error occurred.", FileErrorText(20));
    EXPECT_STREQ("An unknown error occurred.", FileErrorText(-1));

    // System error 5 is the one that depends on the flag: AccessDenied normally, ReadOnly when
    // readOnlyWrite is set. A system error without a code of its own, such as 112, becomes
    // Unknown.
    struct Case {
        uint32 systemError;
        bool readOnlyWrite;
        FileErrorCode code;
    } cases[] = {
        {2, false, FileErrorCode::NotFound},        {3, false, FileErrorCode::DirectoryNotFound},
        {4, false, FileErrorCode::TooManyOpen},     {5, false, FileErrorCode::AccessDenied},
        {5, true, FileErrorCode::ReadOnly},         {32, false, FileErrorCode::Locked},
        {67, false, FileErrorCode::BadNetworkPath}, {80, false, FileErrorCode::AlreadyExists},
        {87, false, FileErrorCode::InvalidParameter}, {123, false, FileErrorCode::InvalidName},
        {112, false, FileErrorCode::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, FileErrorFromSystemError(c.systemError, c.readOnlyWrite)) << c.systemError;
}

}  // namespace
