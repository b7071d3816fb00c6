// The text of Uninstall.DAT: what the installation writes reads back as
// written, and the parser's rules for sections, texts, auto-close entries
// and associations on hand-made files.
#include <gtest/gtest.h>

#include "format/UninstallDataText.h"

namespace {

// Checks the text format in memory, with no file involved: Parsed hands a text to
// ParseUninstallDataText when it is constructed and keeps the resulting lists and string table for
// the checks. Some tests feed it hand-made sections, others the output of BuildUninstallDataText,
// which shows that writer and parser agree. Its constructor takes a C string, so the test with
// zero bytes inside the text fills an UninstallDataParse by hand instead.
struct Parsed {
    Array<String> fileLines;
    Array<String> firewallLines;
    Array<FileAssociation> associations;
    Array<AutoCloseEntry> autoClose;
    StringTable strings;

    explicit Parsed(const char* text, int32 language = 0) {
        // The parser writes straight into this object's members, so the results outlive the local
        // parse record. The initialisers must stay in the order of the record's fields.
        UninstallDataParse parse = {fileLines, firewallLines, associations, autoClose, strings, language};
        ParseUninstallDataText(String(text), parse);
    }
    // A text by the number its "~<number>" line gave, or by row name.
    std::string Text(int32 number, int32 language = 0) const { return Text(StringRow(number), language); }
    std::string Text(StringRow row, int32 language = 0) const {
        const String* text = strings.Find(row, language);
        return text ? text->CStr() : "<none>";
    }
};

// Copied into standard strings so that whole lists can be compared in one check and printed when
// they differ.
std::vector<std::string> Lines(const Array<String>& lines) {
    std::vector<std::string> out;
    for (const String& line : lines) out.push_back(line.CStr());
    return out;
}

typedef std::vector<std::string> Strings;

TEST(UninstallDataTextTest, WrittenFileReadsBackAsWritten) {
    InstallerSettings settings;
    settings.productName = "Tool";
    settings.strings.languageNames.AppendNew()->Assign("English");
    settings.strings.languageNames.AppendNew()->Assign("Deutsch");
    settings.currentLanguage = 1;
    // The texts for slot 1 are the ones written, because currentLanguage is 1. "No" is put into
    // slot 0 alone, so it must come out empty instead of falling back to the other language.
    settings.strings.Set(StringRow::UninstallErrors, 1, "Fehler:\r\n%s");
    settings.strings.Set(StringRow::UninstallDone, 1, "<product> ist entfernt.");
    settings.strings.Set(StringRow::YesButton, 1, "Ja");
    settings.strings.Set(StringRow::NoButton, 0, "No (English only)");
    AutoCloseEntry* entry = settings.autoClose.AppendNew();
    entry->windowClass = "";
    entry->windowTitle = "Tool Monitor ";
    // The flags have no place in the file: this entry and the next are written with different
    // flags, and both read back as KeepForUninstaller.
    entry->flags = AutoCloseEntry::CloseBeforeInstall;
    entry = settings.autoClose.AppendNew();
    entry->windowClass = "ToolWindow";
    entry->windowTitle = "";
    entry->flags = AutoCloseEntry::KeepForUninstaller;

    String records("C:\\Tool\\tool.exe\r\n~C:\\Tool\\Data\r\n!ToolFile\r\n");
    String text = BuildUninstallDataText(records, settings, "ToolExt~!~ToolFile~!~open\r\n",
                                         "C:\\Tool\\tool.exe;Tool;1;0\r\n");

    // The layout, piece by piece.
    std::string expected =
        "C:\\Tool\\tool.exe\r\n~C:\\Tool\\Data\r\n!ToolFile\r\n\r\n\r\n[Strings]\r\n~10\r\nFehler:\r\n%s\r\n~15\r\n\r\n";
    EXPECT_EQ(expected, std::string(text.CStr()).substr(0, expected.size()));
    // "<product>" is replaced by the product name while writing, so the file already holds the
    // finished sentence.
    EXPECT_NE(std::string::npos, std::string(text.CStr()).find("~34\r\nTool ist entfernt.\r\n~35\r\n"));
    // The end of the file in one piece: the empty text 80, then the three optional sections, each
    // after two line breaks. A tab parts window class from title, so an entry without a class
    // begins with the tab, and the blank after "Monitor" is kept.
    EXPECT_NE(std::string::npos, std::string(text.CStr()).find("~79\r\nJa\r\n~80\r\n\r\n\r\n\r\n[AutoClose]\r\n"
                                                                 "\tTool Monitor \r\nToolWindow\t\r\n\r\n\r\n"
                                                                 "[Associations]\r\nToolExt~!~ToolFile~!~open\r\n"
                                                                 "\r\n\r\n[Firewall]\r\nC:\\Tool\\tool.exe;Tool;1;0\r\n"));

    // The file does not name a language: texts written from slot 1 are read into whichever slot
    // the reader asks for, here 0.
    Parsed parsed(text.CStr(), 0);
    // The two empty lines at the end are the breaks written before "[Strings]"; the parser keeps
    // blank lines among the records.
    EXPECT_EQ((Strings{"C:\\Tool\\tool.exe", "~C:\\Tool\\Data", "!ToolFile", "", ""}), Lines(parsed.fileLines));
    EXPECT_EQ("Fehler:\r\n%s", parsed.Text(StringRow::UninstallErrors));
    EXPECT_EQ("Tool ist entfernt.", parsed.Text(StringRow::UninstallDone));
    EXPECT_EQ("", parsed.Text(StringRow::NoButton));
    EXPECT_EQ("Ja", parsed.Text(StringRow::YesButton));
    ASSERT_EQ(2, parsed.autoClose.Count());
    EXPECT_STREQ("", parsed.autoClose[0].windowClass.CStr());
    EXPECT_STREQ("Tool Monitor ", parsed.autoClose[0].windowTitle.CStr());
    EXPECT_STREQ("ToolWindow", parsed.autoClose[1].windowClass.CStr());
    EXPECT_STREQ("", parsed.autoClose[1].windowTitle.CStr());
    for (const AutoCloseEntry& e : parsed.autoClose) EXPECT_EQ(+AutoCloseEntry::KeepForUninstaller, e.flags);
    ASSERT_EQ(1, parsed.associations.Count());
    EXPECT_STREQ("ToolExt", parsed.associations[0].extension.CStr());
    EXPECT_STREQ("ToolFile", parsed.associations[0].documentType.CStr());
    EXPECT_STREQ("open", parsed.associations[0].verb.CStr());
    EXPECT_EQ((Strings{"C:\\Tool\\tool.exe;Tool;1;0"}), Lines(parsed.firewallLines));

    // Written again from what was read (the uninstaller's rewrite), the
    // file does not grow.
    InstallerSettings again;
    // No product name is needed for the second writing, since "<product>" was already replaced in
    // the first.
    again.strings = parsed.strings;
    again.autoClose = parsed.autoClose;
    String rewritten = BuildUninstallDataText(records, again, "ToolExt~!~ToolFile~!~open\r\n",
                                              "C:\\Tool\\tool.exe;Tool;1;0\r\n");
    Parsed reread(rewritten.CStr());
    EXPECT_EQ(2, reread.autoClose.Count());
    // Built with explicit lengths, so that the comparison covers the whole texts and would not
    // stop at a zero byte.
    EXPECT_EQ(std::string(text.CStr(), text.Length()), std::string(rewritten.CStr(), rewritten.Length()));
}

TEST(UninstallDataTextTest, WithoutListsOnlyTheStringsSectionFollowsTheRecords) {
    InstallerSettings settings;
    String text = BuildUninstallDataText(String(), settings, String(), String());
    std::string s = text.CStr();
    // With no records the text starts directly with the two breaks, and texts that were never set
    // still get their number line with an empty text.
    EXPECT_EQ(0u, s.find("\r\n\r\n[Strings]\r\n~10\r\n\r\n~15\r\n"));
    EXPECT_EQ(std::string::npos, s.find("[AutoClose]"));
    EXPECT_EQ(std::string::npos, s.find("[Associations]"));
    EXPECT_EQ(std::string::npos, s.find("[Firewall]"));
    size_t numbers = 0;
    // Counts the lines that begin with "~" by looking for the break before them; the first match
    // is the break after the "[Strings]" header. With no records or auto-close entries, such lines
    // can only be text numbers.
    for (size_t at = s.find("\r\n~"); at != std::string::npos; at = s.find("\r\n~", at + 1)) ++numbers;
    EXPECT_EQ(22u, numbers);
}

TEST(UninstallDataTextTest, SectionsAndRecordLines) {
    // One input text with the record and firewall lines it must give. A final line break adds no
    // empty line, and a last line without a break still counts. Headers are matched exactly in
    // letter case, though blanks and tabs around them are ignored.
    struct Case {
        const char* name;
        const char* text;
        Strings fileLines;
        Strings firewallLines;
    } cases[] = {
        {"records only", "C:\\A\\a.txt\r\n~C:\\A\r\n", {"C:\\A\\a.txt", "~C:\\A"}, {}},
        {"header letter case counts", "C:\\A\\a.txt\r\n[strings]\r\n~5\r\n", {"C:\\A\\a.txt", "[strings]", "~5"}, {}},
        {"blank record line kept", "C:\\a.txt\r\n\r\nC:\\b.txt", {"C:\\a.txt", "", "C:\\b.txt"}, {}},
        {"lines trimmed", "  C:\\a.txt \t\r\n\t[Firewall]  \r\n 80;x;1;0 \r\n", {"C:\\a.txt"}, {"80;x;1;0"}},
        {"bare LF and LF CR breaks", "a\nb\n\rc\r\rd", {"a", "b", "c", "", "d"}, {}},
        {"text ends at the firewall header", "[Strings]\r\n~5\r\nfive\r\n[Firewall]\r\n1;2;3;4\r\n", {},
         {"1;2;3;4"}},
        {"sections switch back and forth", "[Firewall]\r\nf1\r\n[AutoClose]\r\nC\tT\r\n[Firewall]\r\nf2", {},
         {"f1", "f2"}},
        {"empty text", "", {}, {}},
    };
    // In the case of mixed breaks, "a\nb\n\rc\r\rd" gives five lines: LF alone and LF CR are one
    // break each, while CR CR is two and leaves an empty line between "c" and "d". In the case of
    // "[strings]", no section starts, so the header and "~5" both stay record lines.
    for (const Case& c : cases) {
        Parsed parsed(c.text);
        EXPECT_EQ(c.fileLines, Lines(parsed.fileLines)) << c.name;
        EXPECT_EQ(c.firewallLines, Lines(parsed.firewallLines)) << c.name;
    }
}

TEST(UninstallDataTextTest, TextsOfTheStringsSection) {
    Parsed parsed(
        "[Strings]\r\n"
        "~5\r\nfirst line\r\n  second line  \r\n\r\n"  // two lines, blanks at the end dropped
        "~6\r\n"                                       // empty: the next line starts with "~"
        "~0\r\nignored\r\n"                           // 0 begins no text
        "~1001\r\nignored too\r\n"                    // neither does 1001
        "~1000\r\nlast number\r\n"
        "~ 7\r\nnot a number\r\n"
        "no number\r\n"
        "~8\r\nends at a header\r\n[AutoClose]\r\nClass\tTitle\r\n"
        "[Strings]\r\n~9\r\nat the end without a break");
    // A text runs over several lines until the next number or header. Blanks and breaks at its
    // very end are dropped, but the indent of the second line stays.
    EXPECT_EQ("first line\r\n  second line", parsed.Text(5));
    EXPECT_EQ("", parsed.Text(6));
    EXPECT_EQ("", parsed.Text(0));  // the table grew to 1000; nothing was stored below
    // 1000 is the highest number that begins a text; the lines after "~0" and "~1001" are ignored.
    EXPECT_EQ("last number", parsed.Text(1000));
    EXPECT_EQ("", parsed.Text(7));
    EXPECT_EQ("ends at a header", parsed.Text(8));
    EXPECT_EQ("at the end without a break", parsed.Text(9));
    EXPECT_EQ(1, parsed.autoClose.Count());
    // Lines of the section that belong to no text are dropped and do not turn into file records.
    EXPECT_TRUE(parsed.fileLines.IsEmpty());

    // Texts go to the language slot asked for; the table grows to hold it.
    Parsed second("[Strings]\r\n~12\r\nzwölf\r\n", 2);
    EXPECT_EQ("zwölf", second.Text(12, 2));
    // Rows count from 0, so holding row 12 takes at least 13 of them.
    EXPECT_GE(second.strings.RowCount(), 13);
}

TEST(UninstallDataTextTest, AutoCloseEntries) {
    Parsed parsed(
        "[AutoClose]\r\n"
        "Class\tTitle\r\n"
        "\tTitle Only\r\n"
        "Class Only\t\r\n"
        "No Tab\r\n"
        "A\tB\tC\r\n"
        "\r\n"
        "\t\tT\r\n"
        " Spaced \t Title \r\n");
    struct Expected {
        const char* windowClass;
        const char* windowTitle;
    } expected[] = {{"Class", "Title"}, {"", "Title Only"}, {"Class Only", ""}, {"No Tab", ""}, {"A", "B"},
                    {" Spaced ", " Title "}};
    // Eight lines give six entries. The class ends at the first tab and the title at the second,
    // so "A\tB\tC" loses its "C". The blank line and "\t\tT" are skipped, as both class and title
    // are empty. A line without a tab is all class, and blanks around the names are kept.
    ASSERT_EQ(6, parsed.autoClose.Count());
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(expected[i].windowClass, parsed.autoClose[i].windowClass.CStr()) << i;
        EXPECT_STREQ(expected[i].windowTitle, parsed.autoClose[i].windowTitle.CStr()) << i;
        EXPECT_EQ(+AutoCloseEntry::KeepForUninstaller, parsed.autoClose[i].flags);
    }
}

// An entry whose line would read as a section header is not written: the
// entries and texts after it must not change section on the way back.
TEST(UninstallDataTextTest, AutoCloseEntryThatLooksLikeAHeaderIsLeftOut) {
    InstallerSettings settings;
    settings.strings.Set(StringRow::WrongDisk, 0, String("Thirty"));  // "~30" in the file
    // "[Strings]" followed by its tab, and "[AutoClose]" with a blank title, both become headers
    // once the parser trims the line. "~30" is harmless here, because number lines have a meaning
    // only inside the strings section.
    const char* entries[][2] = {{"[Strings]", ""}, {"~30", ""}, {"Next", ""}, {"[AutoClose]", " "}, {"Kept", "T"}};
    for (const auto& e : entries) {
        AutoCloseEntry* entry = settings.autoClose.AppendNew();
        entry->windowClass = e[0];
        entry->windowTitle = e[1];
    }
    String saved = BuildUninstallDataText(String(), settings, String(), String());
    Parsed parsed(saved.CStr());
    // Had the "[Strings]" entry been written, the following "~30" could have begun text 30 again,
    // and "Next" would have taken the place of "Thirty".
    EXPECT_EQ("Thirty", parsed.Text(StringRow::WrongDisk));
    // Five entries less the two that look like headers; the three others keep their order.
    ASSERT_EQ(3, parsed.autoClose.Count()) << saved.CStr();
    EXPECT_STREQ("~30", parsed.autoClose[0].windowClass.CStr());
    EXPECT_STREQ("Next", parsed.autoClose[1].windowClass.CStr());
    EXPECT_STREQ("Kept", parsed.autoClose[2].windowClass.CStr());
}

TEST(UninstallDataTextTest, Associations) {
    Parsed parsed(
        "[Associations]\r\n"
        ".txt~!~txtfile~!~open\r\n"
        "two~!~fields\r\n"
        "x~!~~!~open\r\n"
        "x~!~ \t~!~open\r\n"
        "~!~y~!~open\r\n"
        "a~!~b~!~c~!~d\r\n"
        "just text\r\n");
    // Seven lines give two associations. The first two separators divide the line and the rest
    // goes to the verb, as in "c~!~d". A line with fewer than three fields, an empty extension, or
    // an empty or blank document type is dropped.
    ASSERT_EQ(2, parsed.associations.Count());
    EXPECT_STREQ(".txt", parsed.associations[0].extension.CStr());
    EXPECT_STREQ("txtfile", parsed.associations[0].documentType.CStr());
    EXPECT_STREQ("open", parsed.associations[0].verb.CStr());
    EXPECT_STREQ("a", parsed.associations[1].extension.CStr());
    EXPECT_STREQ("b", parsed.associations[1].documentType.CStr());
    EXPECT_STREQ("c~!~d", parsed.associations[1].verb.CStr());
}

TEST(UninstallDataTextTest, ZeroBytesAndHighBytesAreText) {
    const char raw[] = "C:\\a\0b.txt\r\n[Strings]\r\n~3\r\n\xff\0\xfe";
    // The length is given explicitly because the text has zero bytes inside; the 1 taken off is
    // the literal's own terminating zero.
    String text(raw, static_cast<int32>(sizeof(raw) - 1));
    Array<String> fileLines, firewallLines;
    Array<FileAssociation> associations;
    Array<AutoCloseEntry> autoClose;
    StringTable strings;
    UninstallDataParse parse = {fileLines, firewallLines, associations, autoClose, strings, 0};
    ParseUninstallDataText(text, parse);
    ASSERT_EQ(1, fileLines.Count());
    // Ten characters: "C:\a", the zero byte and "b.txt". A parser that stopped at the zero would
    // give 4.
    EXPECT_EQ(10, fileLines[0].Length());
    ASSERT_TRUE(strings.Find(StringRow(3), 0) != nullptr);
    // The bytes FF, 00 and FE, all three kept as text.
    EXPECT_EQ(3, strings.Find(StringRow(3), 0)->Length());
}

}  // namespace
