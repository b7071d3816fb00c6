// The command-line rules: atom splitting, every option form, the rejected
// forms with their messages, the atom limit and the usage text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/CommandLine.h"

namespace {

std::vector<std::string> Atoms(const char* text) {
    String line(text);
    std::vector<std::string> atoms;
    for (;;) {
        String atom = NextCommandLineAtom(line);
        if (atom.IsEmpty()) break;
        atoms.push_back(atom.CStr());
    }
    EXPECT_TRUE(line.IsEmpty()) << "left over: " << line.CStr();
    return atoms;
}

TEST(CommandLineTest, AtomsSplitAtWhiteSpaceOutsideQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> atoms;
    } cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"/a", {"/a"}},
        {"  /a \t-b\r\n/c  ", {"/a", "-b", "/c"}},
        // Quotes keep a space inside one atom and stay in it.
        {"/d:\"C:\\My Files\" /a", {"/d:\"C:\\My Files\"", "/a"}},
        // Two quotes inside a quoted part stand for one.
        {"/n:\"say \"\"hi\"\"\"", {"/n:\"say \"hi\"\""}},
        // An empty quoted part.
        {"/u:\"\"", {"/u:\"\""}},
        // Text after a closing quote continues the atom.
        {"/d:\"a b\"c d", {"/d:\"a b\"c", "d"}},
        // An unterminated quote takes the rest, without a closing quote.
        {"/d:\"C:\\X /a", {"/d:\"C:\\X /a"}},
        {"\"quoted first\" x", {"\"quoted first\"", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.atoms, Atoms(c.text)) << "command line: " << c.text;
    }
}

TEST(CommandLineTest, NextAtomRemovesOnlyWhatItReturns) {
    String line("  /a  /d:\"x y\"  rest");
    EXPECT_STREQ("/a", NextCommandLineAtom(line).CStr());
    EXPECT_STREQ(" /d:\"x y\"  rest", line.CStr());
    EXPECT_STREQ("/d:\"x y\"", NextCommandLineAtom(line).CStr());
    EXPECT_STREQ(" rest", line.CStr());
}

struct Parsed {
    bool ok;
    CommandLineOptions options;
    String message;
};

Parsed Parse(const char* text) {
    Parsed p;
    p.ok = ParseCommandLine(String(text), p.options, p.message);
    return p;
}

TEST(CommandLineTest, AutomaticModeIgnoresCaseAndPrefixCharacter) {
    for (const char* text : {"/a", "/A", "-a", "-A"}) {
        Parsed p = Parse(text);
        EXPECT_TRUE(p.ok) << text;
        EXPECT_TRUE(p.options.automatic) << text;
    }
    Parsed p = Parse("/ab");
    EXPECT_FALSE(p.ok);
    EXPECT_STREQ("Illegal command line atom:\nab", p.message.CStr());
    EXPECT_FALSE(Parse("").options.automatic);
}

TEST(CommandLineTest, ValueOptions) {
    struct Case {
        const char* text;
        String CommandLineOptions::*field;
        const char* value;
    } cases[] = {
        {"/d:\"C:\\Program Files\\X\"", &CommandLineOptions::installDirectory, "C:\\Program Files\\X"},
        {"/d:C:\\X", &CommandLineOptions::installDirectory, "C:\\X"},
        {"/D:C:\\X", &CommandLineOptions::installDirectory, "C:\\X"},
        // No closing quote: the leading quote stays.
        {"/d:\"C:\\X", &CommandLineOptions::installDirectory, "\"C:\\X"},
        {"/d:", &CommandLineOptions::installDirectory, ""},
        // A lone quote both begins and ends the value.
        {"/d:\"", &CommandLineOptions::installDirectory, ""},
        {"-n:\"My Product\"", &CommandLineOptions::productName, "My Product"},
        {"/N:plain", &CommandLineOptions::productName, "plain"},
        {"/n:\"a\"\"b\"", &CommandLineOptions::productName, "a\"b"},
        {"/u:\"My Product\"", &CommandLineOptions::uninstallName, "My Product"},
        {"/U:Name", &CommandLineOptions::uninstallName, "Name"},
        // Back quotes become double quotes in the program to run.
        {"/r:\"notepad `readme.txt`\"", &CommandLineOptions::runAfterInstall, "notepad \"readme.txt\""},
        {"/R:\"app.exe", &CommandLineOptions::runAfterInstall, "app.exe"},
        // "~~" is a line break in the batch additions.
        {"/b1:\"echo one~~echo two\"", &CommandLineOptions::preBatchAddition, "echo one\r\necho two"},
        {"/B2:\"copy `a b` c\"", &CommandLineOptions::postBatchAddition, "copy \"a b\" c"},
        {"/b3:\"x~~~~y\"", &CommandLineOptions::exitBatchAddition, "x\r\n\r\ny"},
        {"/log:\"C:\\My Logs\\setup.log\"", &CommandLineOptions::logPath, "C:\\My Logs\\setup.log"},
        {"-LOG:run.log", &CommandLineOptions::logPath, "run.log"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_TRUE(p.ok) << c.text << ": " << p.message.CStr();
        EXPECT_STREQ(c.value, (p.options.*c.field).CStr()) << c.text;
    }
    // The back-quote rule is for commands only.
    EXPECT_STREQ("a`b", Parse("/n:a`b").options.productName.CStr());
    // Later atoms overwrite earlier ones.
    EXPECT_STREQ("two", Parse("/d:one /d:two").options.installDirectory.CStr());
}

TEST(CommandLineTest, AnyAtomBeginningWithUSelectsUninstall) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"/u", ""}, {"/uninstall", ""}, {"/U:", ""}, {"/u:\"\"", ""}, {"-u:x", "x"}, {"/upgrade:x", ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_TRUE(p.ok) << c.text;
        EXPECT_TRUE(p.options.uninstall) << c.text;
        EXPECT_STREQ(c.name, p.options.uninstallName.CStr()) << c.text;
    }
    EXPECT_FALSE(Parse("/a").options.uninstall);
}

// /?, /h and /help ask for the usage text, wherever they stand; a bad atom
// is still refused, since the run would not know what else was meant.
TEST(CommandLineTest, UsageIsRequestedByItsThreeAtoms) {
    for (const char* text : {"/?", "-?", "/h", "/H", "/help", "-HELP", "/a /?", "/? /u:x"}) {
        Parsed p = Parse(text);
        EXPECT_TRUE(p.ok) << text;
        EXPECT_TRUE(p.options.usageRequested) << text;
    }
    EXPECT_FALSE(Parse("/a").options.usageRequested);
    for (const char* text : {"/hel", "/helpme", "/??", "/? /zz"}) EXPECT_FALSE(Parse(text).ok) << text;
}

TEST(CommandLineTest, RejectedAtomsNameTheAtom) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"x", "Unexpected command line parameter:\nx"},
        {"/a \"C:\\My Files\"", "Unexpected command line parameter:\n\"C:\\My Files\""},
        {"/x", "Illegal command line atom:\nx"},
        {"-X", "Illegal command line atom:\nX"},
        // The prefix needs its quote for /r and /b.
        {"/r:notepad", "Illegal command line atom:\nr:notepad"},
        {"/b1:echo", "Illegal command line atom:\nb1:echo"},
        {"/b4:\"x\"", "Illegal command line atom:\nb4:\"x\""},
        {"/d", "Illegal command line atom:\nd"},
        {"/a /n:ok /zz", "Illegal command line atom:\nzz"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.text);
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_STREQ(c.message, p.message.CStr()) << c.text;
    }
}

TEST(CommandLineTest, BarePrefixCharacterIsIgnored) {
    Parsed p = Parse("/ - /a");
    EXPECT_TRUE(p.ok);
    EXPECT_TRUE(p.options.automatic);
}

TEST(CommandLineTest, OnlyTheFirstNineteenAtomsAreLookedAt) {
    // 18 good atoms, then a bad one in place 19: rejected.
    std::string line;
    for (int i = 0; i < 18; ++i) line += "/n:a ";
    Parsed p = Parse((line + "/bad").c_str());
    EXPECT_FALSE(p.ok);
    EXPECT_STREQ("Illegal command line atom:\nbad", p.message.CStr());

    // 19 atoms, then six more (the 20th names a directory, the 21st is
    // bad): the rest is ignored.
    line.clear();
    for (int i = 0; i < 19; ++i) line += "/n:a ";
    line += "/d:late /bad x y z w";
    p = Parse(line.c_str());
    EXPECT_TRUE(p.ok) << p.message.CStr();
    EXPECT_STREQ("", p.options.installDirectory.CStr());
    EXPECT_STREQ("a", p.options.productName.CStr());
}

TEST(CommandLineTest, UsageTextLayout) {
    String text = FormatUsageText("Product name required", "setup.exe");
    EXPECT_STREQ(
        "Product name required\r\n\r\nUsage:\r\nsetup.exe [/a] [/b1:\"commands\"] [/b2:\"commands\"] "
        "[/b3:\"commands\"] [/d:\"dir\"] [/n:\"name\"] [/u:\"name\"] [/r:\"program\"] [/log:\"path\"] [/?]\r\n\r\n"
        "/a                  \tAutomatic mode.\r\n"
        "/d:\"dir\"        \tOverride installation directory.\r\n"
        "/b1:\"commands\"\tAdd commands to the end of the Pre-Installation Batch.\r\n"
        "/b2:\"commands\"\tAdd commands to the end of the Post-Installation Batch.\r\n"
        "/b3:\"commands\"\tAdd commands to the end of the Installation-Exit Batch.\r\n"
        "/n:\"name\"\tOverride product name.\r\n"
        "/u:\"name\"\tUninstall product by name.\r\n"
        "/r:\"program\"\tRun the specified program after a successful installation.\r\n"
        "/log:\"path\"\tWrite the run's log to this file as well.\r\n"
        "/?, /h, /help\tShow this text.",
        text.CStr());
    // Asked for with /?: the usage lines alone.
    EXPECT_TRUE(FormatUsageText(nullptr, "setup.exe").StartsWith("Usage:\r\nsetup.exe [/a]"));
    // A message holding printf conversions is taken as it stands.
    EXPECT_TRUE(FormatUsageText("Illegal command line atom:\n%s%n", "s.exe").StartsWith("Illegal command line atom:\n%s%n\r\n"));
}

}  // namespace
