// The texts of a project in the installer: UTF-8 by default (the settings
// say so), Windows-1252 and raw bytes in the older form without the flag;
// --dump, its JSON and verify show them by the flag; names that are no
// UTF-8 and archive names that differ only in letter case are refused with
// the sources they came from.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "BuilderFixture.h"

using namespace builder_test;

namespace {

// A project of names of many scripts, the files' names taken from disk.
const char kUnicodeProject[] = R"TOML([product]
name = "Zażółć gęślą"
version = "1.0"
publisher = "Ελληνικά"
description = "\U0001F4E6 box"

[install]
directory = "%ProgramsDir%\\説明書"

[strings.English]
0 = "<product> — Привет"

[[files]]
source = "files"

[[shortcuts]]
target = "%InstallDir%\\Привет.txt"
title = "ملف"
)TOML";

// The project names only the folder, so both archive names come from what is written here. One
// file lies in a subfolder so that a directory name has to get through as well. The test below
// expects them as file[0] and file[1] in this order.
void WriteUnicodeProject(const TempDir& dir) {
    dir.Write("p.toml", kUnicodeProject);
    dir.Write("files/Привет.txt", "hello");
    dir.Write("files/説明書/ملف.txt", "file");
}

// Needs p.toml and its sources to be in dir already, and leaves setup.exe there. The exit code is
// checked with EXPECT, so a failed build is recorded but the caller still runs on. Cases that must
// be refused therefore call RunTool themselves.
std::string Build(const TempDir& dir) {
    ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
    EXPECT_EQ(0, built.exitCode) << built.err;
    return built.err;
}

TEST(TextEncodingTest, TextsOfEveryScriptAreCarriedAsWritten) {
    TempDir dir;
    WriteUnicodeProject(dir);
    Build(dir);
    // Looking up a key the listing lacks gives an empty string from the map, so a missing line
    // shows up below as a mismatch with "".
    std::map<std::string, std::string> d = ParseDump(RunTool({"--dump", "setup.exe"}, dir.path()).out);
    EXPECT_EQ("true", d["flags.Utf8Texts"]);
    EXPECT_EQ("Zażółć gęślą", d["productName"]);
    EXPECT_EQ("Ελληνικά", d["publisher"]);
    // The raw C++ string leaves \U0001F4E6 for the TOML reader to decode; U+1F4E6 must come out as
    // the four UTF-8 bytes F0 9F 93 A6.
    EXPECT_EQ("\xF0\x9F\x93\xA6 box", d["description"]);
    EXPECT_EQ("%ProgramsDir%\\説明書", d["defaultDirectory"]);
    EXPECT_EQ("<product> — Привет", d["string.English.0"]);
    EXPECT_EQ("ملف", d["shortcuts[0].title"]);
    EXPECT_EQ("Привет.txt", d["file[0].name"]);
    // The source folder "files" drops out of the name and the slash from disk becomes a backslash.
    EXPECT_EQ("説明書\\ملف.txt", d["file[1].name"]);

    ToolResult json = RunTool({"--dump", "setup.exe", "--json"}, dir.path());
    ASSERT_EQ(0, json.exitCode) << json.err;
    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(json.out, doc, error)) << error;
    const Json* settings = doc.Find("settings");
    // ASSERT leaves the test here if a member is missing, so the pointers below are never null
    // when they are followed.
    ASSERT_TRUE(settings && settings->Find("productName") && settings->Find("publisher"));
    EXPECT_EQ("Zażółć gęślą", settings->Find("productName")->text);
    EXPECT_EQ("Ελληνικά", settings->Find("publisher")->text);
    const Json* files = doc.Find("files") ? doc.Find("files")->Find("file") : nullptr;
    ASSERT_TRUE(files && files->items.size() == 2 && files->items[0].Find("name"));
    EXPECT_EQ("Привет.txt", files->items[0].Find("name")->text);

    ToolResult verified = RunTool({"verify", "setup.exe"}, dir.path());
    EXPECT_EQ(0, verified.exitCode) << verified.out << verified.err;
}

// The older forms keep their bytes and leave the flag clear; --dump shows
// Windows-1252 as such (escaped in the listing, as characters in JSON).
TEST(TextEncodingTest, OlderFormsKeepTheirBytes) {
    struct Case {
        const char* encoding;
        const char* storedName;  // the listing's unescaped bytes
        // é is C3 A9 in UTF-8 and E9 in Windows-1252. Raw keeps both bytes, and the JSON then
        // shows each as its own Windows-1252 character: C3 as Ã and A9 as ©.
        const char* jsonName;
    } cases[] = {
        {"windows-1252", "Caf\xE9", "Café"},
        {"raw", "Caf\xC3\xA9", "CafÃ©"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        TempDir dir;
        dir.Write("a.txt", "a");
        dir.Write("p.toml", std::string("[build]\ntext_encoding = \"") + c.encoding +
                                "\"\n[product]\nname = \"Café\"\nversion = \"1\"\n[[files]]\nsource = \"a.txt\"\n");
        Build(dir);
        ToolResult listing = RunTool({"--dump", "setup.exe"}, dir.path());
        std::map<std::string, std::string> d = ParseDump(listing.out);
        // Passes for a flag that is absent from the listing as well as for one with an empty
        // value.
        EXPECT_EQ("", d["flags.Utf8Texts"]);
        EXPECT_EQ(c.storedName, d["productName"]);
        // Searches the listing itself because ParseDump has already undone the escapes. The text
        // stops after \x so that it fits both E9 and C3.
        EXPECT_NE(std::string::npos, listing.out.find("productName = \"Caf\\x")) << "escaped, not as characters";
        Json doc;
        std::string error;
        ASSERT_TRUE(ParseJson(RunTool({"--dump", "setup.exe", "--json"}, dir.path()).out, doc, error)) << error;
        ASSERT_TRUE(doc.Find("settings") && doc.Find("settings")->Find("productName"));
        EXPECT_EQ(c.jsonName, doc.Find("settings")->Find("productName")->text);
    }
}

// What the installer could not carry is refused, naming where it came
// from; nothing is written.
TEST(TextEncodingTest, RefusedNamesAndTexts) {
    struct Case {
        const char* what;
        std::string project;
        std::map<std::string, std::string> files;
        // Byte positions in these texts count from zero: in "bad\xFF.txt" the bytes 0 to 2 are
        // good and the bad one is byte 3.
        std::vector<std::string> messages;  // each must appear, "%" standing for the project's folder
    } cases[] = {
        {"a file name from a broken disk",
         "[[files]]\nsource = \"files\"\n",
         {{"files/ok.txt", "x"}, {"files/bad\xFF.txt", "x"}},
         {"p.toml:6: files[0].source: the name of %/files/bad\\xFF.txt is no UTF-8 text (byte 3); rename the file"}},
        {"a text file that is no UTF-8",
         "[wizard]\nlicense = [{ file = \"license.txt\" }]\n",
         {{"license.txt", "Caf\xE9 au lait"}},
         {"wizard.license.file: license.txt is no UTF-8 text (byte 3)", "text_encoding = \"windows-1252\""}},
        {"two names that differ only in the case of a Cyrillic letter",
         "[[files]]\nsource = \"files\"\n",
         {{"files/Привет.txt", "a"}, {"files/ПРИВЕТ.txt", "b"}},
         {"files[0].source: \"", "differ only in letter case: Windows takes them for one file",
          "(from %/files/Привет.txt)", "(from %/files/ПРИВЕТ.txt)"}},
        {"two names that differ only in the case of ASCII letters, from two entries",
         "[[files]]\nsource = \"Readme.txt\"\n[[files]]\nsource = \"README.TXT\"\n",
         {{"Readme.txt", "a"}, {"README.TXT", "b"}},
         {"p.toml:8: files[1].source: \"Readme.txt\" (from %/Readme.txt) and \"README.TXT\" (from %/README.TXT) "
          "differ only in letter case"}},
        {"a Greek pair in raw bytes",
         "[build]\ntext_encoding = \"raw\"\n[[files]]\nsource = \"a.txt\"\nname = \"Λ.txt\"\n[[files]]\n"
         "source = \"b.txt\"\nname = \"λ.TXT\"\n",
         {{"a.txt", "a"}, {"b.txt", "b"}},
         {"\"Λ.txt\" (from %/a.txt) and \"λ.TXT\" (from %/b.txt) differ only in letter case"}},
        {"the same file twice",
         "[[files]]\nsource = \"a.txt\"\n[[files]]\nsource = \"a.txt\"\n",
         {{"a.txt", "a"}},
         {"\"a.txt\" is already in the archive with the same destination (from %/a.txt and %/a.txt)"}},
        {"Windows-1252 letters that differ only in case",
         "[build]\ntext_encoding = \"windows-1252\"\n[[files]]\nsource = \"a.txt\"\nname = \"\xC3\x89t\xC3\xA9.txt\"\n"
         "[[files]]\nsource = \"b.txt\"\nname = \"\xC3\xA9T\xC3\x89.txt\"\n",
         {{"a.txt", "a"}, {"b.txt", "b"}},
         {"differ only in letter case"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("p.toml", "[product]\nname = \"X\"\nversion = \"1\"\n\n" + c.project);
        // The pairs that differ only in case need a file system that keeps them apart; on another,
        // the second write would replace the first file.
        for (const auto& file : c.files) dir.Write(file.first, file.second);
        ToolResult built = RunTool({"p.toml", "-o", "setup.exe", "--stub", StubFor(dir), "--quiet"}, dir.path());
        EXPECT_EQ(1, built.exitCode);
        for (std::string message : c.messages) {
            // The tool runs inside the project's folder and reports it as ".", so "%/a.txt" is
            // looked for as "./a.txt". The loop ends because the replacement holds no percent
            // sign.
            for (size_t at; (at = message.find('%')) != std::string::npos;) message.replace(at, 1, ".");
            EXPECT_NE(std::string::npos, built.err.find(message)) << message << "\n" << built.err;
        }
        EXPECT_FALSE(dir.Exists("setup.exe"));
    }

    // The same name in two destinations is two files.
    TempDir dir;
    dir.Write("a.txt", "a");
    dir.Write("p.toml", "[product]\nname = \"X\"\nversion = \"1\"\n[[files]]\nsource = \"a.txt\"\n[[files]]\n"
                        "source = \"a.txt\"\ndestination = \"%InstallDir%\\\\Привет\\\\\"\n");
    // Unlike the case of the same file twice, the second entry has its own destination. The check
    // is the exit code of 0 that Build expects.
    Build(dir);
}

}  // namespace
