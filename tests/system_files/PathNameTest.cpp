// Path name operations: splitting, joining, validity, resolution against a
// base directory. Pure text, so these run natively and under Wine alike.
#include <gtest/gtest.h>

#include "system/PathName.h"

namespace {

// A path and the one text expected for it. Tables that need a second input or a result flag
// declare their own Case instead.
struct PathCase {
    const char* path;
    const char* expected;
};

TEST(PathNameTest, DirectoryFileNameAndExtension) {
    // The separator before the name is dropped, except after a drive, where "C:" would mean
    // something else than "C:\". A path such as "\file" yields an empty text, so its root is not
    // reported. An opening quote stays in the result.
    const PathCase directories[] = {
        {"C:\\file", "C:\\"},
        {"C:file", "C:"},
        {"file", ""},
        {"C:\\dir\\sub\\file.txt", "C:\\dir\\sub"},
        {"\\\\server\\share\\x", "\\\\server\\share"},
        {"\\file", ""},
        {"C:\\", "C:\\"},
        // Only the part before an unquoted semicolon counts.
        {"C:\\a\\*.txt;D:\\b\\*.doc", "C:\\a"},
        {"\"C:\\a;b\\x\";y", "\"C:\\a;b"},
        {"", ""},
    };
    for (const PathCase& c : directories) EXPECT_STREQ(c.expected, DirectoryOf(c.path).CStr()) << c.path;

    // The name starts after the last backslash or, as in "C:file", after the drive's colon.
    const PathCase names[] = {
        {"C:\\dir\\file.txt", "file.txt"}, {"C:file", "file"}, {"file", "file"}, {"C:\\dir\\", ""}, {"", ""},
    };
    for (const PathCase& c : names) EXPECT_STREQ(c.expected, FileNameOf(c.path).CStr()) << c.path;

    // Only a dot behind the last backslash counts, and of several the last one, so "dir.d\file"
    // has no extension. A leading dot counts too.
    const PathCase extensions[] = {
        {"a.txt", "txt"}, {"a.tar.gz", "gz"}, {"dir.d\\file", ""}, {"noext", ""}, {"trailing.", ""}, {".profile", "profile"},
    };
    for (const PathCase& c : extensions) EXPECT_STREQ(c.expected, ExtensionOf(c.path).CStr()) << c.path;

    // A root needs a letter and a colon; the backslash is included only if the path has it, and
    // the letter keeps its case. Network paths have no root in this sense.
    const PathCase roots[] = {{"C:\\x", "C:\\"}, {"c:x", "c:"}, {"\\\\s\\x", ""}, {"1:\\x", ""}, {"C", ""}};
    for (const PathCase& c : roots) EXPECT_STREQ(c.expected, RootOf(c.path).CStr()) << c.path;
}

// The separator stays with the directory, so directory plus name gives back the path exactly.
// DirectoryOf, in contrast, drops it.
TEST(PathNameTest, SplitPathCutsAfterTheSeparator) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        bool result;
    } cases[] = {
        {"C:\\dir\\file", "C:\\dir\\", "file", true},
        {"C:file", "C:", "file", true},
        {"file", "", "file", true},
        {"", "", "", false},
        {"dir\\", "dir\\", "", true},
    };
    for (const Case& c : cases) {
        // Old contents show that both outputs are overwritten, also for the empty path, where the
        // result is false.
        String directory("old"), name("old");
        EXPECT_EQ(c.result, SplitPath(c.path, directory, name)) << c.path;
        EXPECT_STREQ(c.directory, directory.CStr()) << c.path;
        EXPECT_STREQ(c.name, name.CStr()) << c.path;
    }
}

// One backslash is dropped from the name and one is added if the directory lacks it. Two at the
// directory's end both stay. "C:" gets none, since "C:\x" would be a different place than "C:x",
// and an empty side adds no separator.
TEST(PathNameTest, JoinPathUsesOneBackslash) {
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C:", "x", "C:x"},         {"C:\\", "x", "C:\\x"},   {"dir\\", "\\x", "dir\\x"},
        {"dir", "x", "dir\\x"},     {"dir", "\\x", "dir\\x"}, {"", "x", "x"},
        {"dir", "", "dir"},         {"dir\\\\", "\\x", "dir\\\\x"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.expected, JoinPath(c.directory, c.name).CStr()) << c.directory << " + " << c.name;
}

TEST(PathNameTest, InPlaceEdits) {
    String path("C:\\dir\\file.txt");
    // The result tells whether anything was cut. A path that already ends with its separator, or
    // has none at all, is left as it is.
    EXPECT_TRUE(RemoveFileName(path));
    EXPECT_STREQ("C:\\dir\\", path.CStr());
    EXPECT_FALSE(RemoveFileName(path));  // already ends with the separator
    String bare("file");
    EXPECT_FALSE(RemoveFileName(bare));
    EXPECT_STREQ("file", bare.CStr());

    String keep("C:\\dir\\file.txt");
    KeepFileName(keep);
    EXPECT_STREQ("file.txt", keep.CStr());

    // The dot belongs to the folder, so cutting there would destroy the path.
    String noExtension("dir.d\\file");
    EXPECT_FALSE(RemoveExtension(noExtension));
    EXPECT_TRUE(RemoveExtension(keep));
    EXPECT_STREQ("file", keep.CStr());

    // The steps build on each other: keep went from "file.txt" to "file" and now becomes
    // "file.exe". The second call must not replace or double that extension.
    EXPECT_TRUE(AddExtensionIfMissing(keep, "exe"));
    EXPECT_STREQ("file.exe", keep.CStr());
    EXPECT_FALSE(AddExtensionIfMissing(keep, "txt"));
    String other("setup");
    // The extension may be given with or without its dot; the result has one dot either way.
    EXPECT_TRUE(AddExtensionIfMissing(other, ".ini"));
    EXPECT_STREQ("setup.ini", other.CStr());
    // Neither an empty path nor a null extension changes anything; both give false.
    String empty;
    EXPECT_FALSE(AddExtensionIfMissing(empty, "x"));
    EXPECT_FALSE(AddExtensionIfMissing(other, nullptr));

    // Case and the leading dot are ignored, but the whole extension has to match, so "tx" is not
    // enough. An empty extension matches a name that has none.
    EXPECT_TRUE(ExtensionEquals("A.TXT", ".txt"));
    EXPECT_TRUE(ExtensionEquals("a.Txt", "TXT"));
    EXPECT_FALSE(ExtensionEquals("a.txt", "tx"));
    EXPECT_TRUE(ExtensionEquals("noext", ""));
}

TEST(PathNameTest, AbsoluteAndValidPaths) {
    EXPECT_TRUE(IsAbsolutePath("C:\\x"));
    // Leading blanks are skipped. Otherwise a letter with ":\" or a double backslash is required:
    // "C:x" still depends on the drive's current directory and "\x" on the current drive.
    EXPECT_TRUE(IsAbsolutePath("  \\\\server\\share"));
    EXPECT_FALSE(IsAbsolutePath("C:x"));
    EXPECT_FALSE(IsAbsolutePath("\\x"));
    EXPECT_FALSE(IsAbsolutePath("1:\\x"));
    EXPECT_FALSE(IsAbsolutePath(""));

    // Quotes are fine as a pair around the whole path, and a colon directly after a drive letter,
    // so "x:y" passes.
    const char* valid[] = {"C:\\dir\\file.txt", "\"C:\\Program Files\\x\"", "relative\\x", "\\\\server\\share", "x:y"};
    for (const char* p : valid) EXPECT_TRUE(IsValidPath(p)) << p;
    // A colon further in, a doubled separator inside the path, three leading backslashes and a
    // lone or empty pair of quotes all fail, as do slashes, wildcards and semicolons.
    const char* invalid[] = {"",           "C:\\a:b",        "1:\\x",     "C:\\a\\\\b", "a/b",        "a<b",
                             "a>b",        "a|b",            "a*b",       "a?b",        "a;b",        "\"a",
                             "\"\"",       "C:\\a\"b",       "\\\\\\x"};
    for (const char* p : invalid) EXPECT_FALSE(IsValidPath(p)) << p;

    EXPECT_TRUE(IsAcceptableEntryName("file.txt"));
    // An entry name is a single component, so the rules are stricter: "a:b" fails here although
    // "x:y" is a valid path.
    const char* unacceptable[] = {"", ".", "..", "a;b", "a?b", "a:b"};
    for (const char* n : unacceptable) EXPECT_FALSE(IsAcceptableEntryName(n)) << n;
}

// At a drive root the result is true although the path stays "C:\", so a loop that climbs until
// false would not end there. A trailing separator goes with its component: "C:\A\" becomes "C:\".
// The server name is not removed, and "a\" is left alone.
TEST(PathNameTest, RemoveLastComponent) {
    struct Case {
        const char* path;
        bool result;
        const char* expected;
    } cases[] = {
        {"C:\\A\\B", true, "C:\\A"},
        {"C:\\A", true, "C:\\"},
        {"C:\\", true, "C:\\"},
        {"C:\\A\\", true, "C:\\"},
        {"\\\\server\\share", true, "\\\\server"},
        {"\\\\server", false, "\\\\server"},
        {"\\a\\b", true, "\\a"},
        {"\\a", true, "\\"},
        {"a\\b", true, "a"},
        {"a\\", false, "a\\"},
        {"a", false, "a"},
    };
    for (const Case& c : cases) {
        String path(c.path);
        EXPECT_EQ(c.result, RemoveLastComponent(path)) << c.path;
        EXPECT_STREQ(c.expected, path.CStr()) << c.path;
    }
}

// A semicolon is an ordinary character here, unlike in DirectoryOf. Where RemoveLastComponent
// would fail and keep the path, as for "file" or "\\server", the parent is empty.
TEST(PathNameTest, ParentDirectoryReadsTheWholePath) {
    const PathCase cases[] = {
        {"C:\\Users\\a;b\\Start Menu\\Programs", "C:\\Users\\a;b\\Start Menu"},
        {"C:\\a;b\\setup.exe", "C:\\a;b"},
        {"C:\\setup.exe", "C:\\"},
        {"\\\\server\\share\\x", "\\\\server\\share"},
        {"C:\\dir\\", "C:\\"},
        {"file", ""},
        {"\\\\server", ""},
        {"", ""},
    };
    for (const PathCase& c : cases) EXPECT_STREQ(c.expected, ParentDirectoryOf(c.path).CStr()) << c.path;
}

// A listing pattern's folder: a semicolon in a folder name never cuts it
// short (the listing would otherwise read the drive's root).
TEST(PathNameTest, PatternFolderReadsTheWholePattern) {
    // A drive root keeps its backslash and "C:*.tmp" keeps only "C:", so the two remain different
    // folders.
    const PathCase cases[] = {
        {"C:\\Apps;Old\\*.tmp", "C:\\Apps;Old"},
        {"C:\\Apps;Old\\sub\\*.tmp", "C:\\Apps;Old\\sub"},
        {"C:\\*.tmp", "C:\\"},
        {"\\\\server\\share\\*.x", "\\\\server\\share"},
        {"C:*.tmp", "C:"},
        {"*.tmp", ""},
    };
    for (const PathCase& c : cases) EXPECT_STREQ(c.expected, PatternFolder(c.path).CStr()) << c.path;
}

// True means that the path was rewritten. False covers both a path that was already absolute and
// one that cannot be resolved, such as "x" against a relative base; either way the text stays as
// it was. "E:x" takes its drive from the path and its folder from the base, giving E:\y\x.
TEST(PathNameTest, MakeAbsoluteAgainstABase) {
    struct Case {
        const char* path;
        const char* base;
        bool result;
        const char* expected;
    } cases[] = {
        {"..\\..\\x", "C:\\a\\b\\c", true, "C:\\a\\x"},
        {"\\x", "D:\\y", true, "D:\\x"},
        {"E:x", "D:\\y", true, "E:\\y\\x"},
        {"E:x", "D:\\", true, "E:\\x"},
        {"C:\\x", "D:\\y", false, "C:\\x"},
        {"x", "C:\\a", true, "C:\\a\\x"},
        {"x", "C:\\", true, "C:\\x"},
        {"  x  ", "C:\\a", true, "C:\\a\\x"},
        {"x", "\\\\server\\share", true, "\\\\server\\share\\x"},
        {"\\x", "\\\\server\\share", false, "\\x"},
        {"\\\\server\\x", "C:\\a", false, "\\\\server\\x"},
        {"x", "relative", false, "x"},
        {"x", "", false, "x"},
        {"", "C:\\", false, ""},
        // Climbing stops at the root; the rest of the path stays.
        {"..\\..\\..\\x", "C:\\a", true, "C:\\x"},
        {"..\\..\\x", "\\\\server\\share", true, "\\\\server\\..\\x"},
    };
    // For "..\..\x" against C:\a\b\c, each ".." removes one folder, c and then b, which leaves
    // C:\a\x. A drive root absorbs further steps; behind a bare server name the surplus ".." stays
    // in the text.
    for (const Case& c : cases) {
        String path(c.path);
        EXPECT_EQ(c.result, MakeAbsolute(path, c.base)) << c.path << " against " << c.base;
        EXPECT_STREQ(c.expected, path.CStr()) << c.path << " against " << c.base;
    }
}

TEST(PathNameTest, MakeRelativeToAndSamePath) {
    String path("C:\\Program Files\\App\\bin\\x.exe");
    // The prefix is compared without case, and the separator behind it is removed too, so the
    // result does not start with a backslash.
    EXPECT_TRUE(MakeRelativeTo(path, "c:\\program files\\app"));
    EXPECT_STREQ("bin\\x.exe", path.CStr());
    // The base has to end at a component boundary: "App" is also a text prefix of "Application"
    // but not its parent folder.
    String other("C:\\Program Files\\Application\\x");
    EXPECT_FALSE(MakeRelativeTo(other, "C:\\Program Files\\App"));
    String withSlash("C:\\App\\x");
    // A base that already ends with a backslash works like one without. An empty base is refused.
    EXPECT_TRUE(MakeRelativeTo(withSlash, "C:\\App\\"));
    EXPECT_STREQ("x", withSlash.CStr());
    EXPECT_FALSE(MakeRelativeTo(withSlash, ""));

    // Case and trailing separators, even two, make no difference, but a folder never equals one
    // inside it.
    EXPECT_TRUE(SamePath("C:\\Windows\\", "c:\\windows"));
    EXPECT_TRUE(SamePath("C:\\Windows\\\\", "C:\\WINDOWS"));
    EXPECT_FALSE(SamePath("C:\\Windows", "C:\\Windows\\System32"));

    // The letter comes back in upper case, with 0 for no drive, whereas DriveSpec keeps the case
    // as written and returns an empty text.
    EXPECT_EQ('C', DriveLetterOf("c:\\x"));
    EXPECT_EQ(0, DriveLetterOf("\\\\server\\x"));
    EXPECT_STREQ("c:", DriveSpec("c:\\x").CStr());
    EXPECT_STREQ("", DriveSpec("x").CStr());
}

}  // namespace
