// Directory reading against a scratch folder: the iterator and its entry
// filter, FileInfo, the current directory, pattern listings and file
// specification lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "system/DirectoryListing.h"
#include "system/PathName.h"

namespace {

// Builds small folder trees in a ScratchFolder and compares what DirectoryIterator, FileInfo,
// ListFiles and ExpandFileSpecList report about them. The two listing functions add to an Array
// the caller owns, so the tests clear it between calls. The current directory and the listing pump
// routine belong to the whole process, so tests that set them must mind what they leave for
// others.
std::vector<std::string> Strings(const Array<String>& names) {
    std::vector<std::string> result;
    for (const String& name : names) result.push_back(name.CStr());
    return result;
}

// Folds case with String's own rule, so that names differing in case alone count as one file.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return String::LowerChar(c); });
    return text;
}

TEST(DirectoryListingTest, IteratorSkipsDotsAndNamesThatAreNoPathComponent) {
    ScratchFolder scratch;
    scratch.MakeFile("a.txt", "aa");
    scratch.MakeFile("b.TXT", "b");
    scratch.MakeFile("c.doc", "c");
    scratch.MakeDirectory("sub");
    // Created directly so that a refusal can be seen: without this file the later check of its
    // name is skipped.
    HANDLE h = CreateFileA((scratch / "x;y.txt").CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool semicolonFile = h != INVALID_HANDLE_VALUE;
    if (semicolonFile) CloseHandle(h);

    std::set<std::string> seen;
    DirectoryIterator iterator;
    FileInfo info;
    // First opens the search and yields the first acceptable entry, Next the following ones; both
    // answer false when none is left, which ends the loop.
    for (bool more = iterator.First(scratch / "*", &info); more; more = iterator.Next(&info)) {
        seen.insert(info.name.CStr());
        if (info.name.Equals("sub")) {
            EXPECT_TRUE(info.IsDirectory());
        }
        if (info.name.Equals("a.txt")) {
            EXPECT_EQ(2, info.size);
            EXPECT_FALSE(info.IsDirectory());
            EXPECT_GT(info.lastWrite.year, 2000);
            EXPECT_GT(info.creation.year, 2000);
            EXPECT_GT(info.lastAccess.year, 2000);
        }
    }
    // Compared as a set because the file system promises no order. ".", ".." and "x;y.txt" must be
    // absent, the last because a semicolon separates patterns in specification lists.
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.TXT", "c.doc", "sub"}), seen);
    EXPECT_STREQ(scratch.Path().CStr(), iterator.Directory().CStr());
    EXPECT_FALSE(iterator.Next(&info));  // closed after the last entry

    // A pattern whose only match is unacceptable yields nothing.
    if (semicolonFile) {
        EXPECT_FALSE(iterator.First(scratch / "x;y.txt", &info));
    }
    EXPECT_FALSE(iterator.First(scratch / "missing\\*", &info));
    EXPECT_FALSE(iterator.First(scratch / "none*.zzz", nullptr));
    // Without a FileInfo the call just tells whether something matches. The search is open after a
    // match, so Close follows.
    EXPECT_TRUE(iterator.First(scratch / "*.doc", nullptr));
    iterator.Close();

    FileInfo single;
    ASSERT_TRUE(single.Load(scratch / "c.doc"));
    EXPECT_STREQ("c.doc", single.name.CStr());
    EXPECT_FALSE(single.Load(scratch / "missing"));
}

TEST(DirectoryListingTest, CurrentDirectoryOfAnyLength) {
    ScratchFolder scratch;
    String deep(scratch.Path());
    while (deep.Length() < 150) deep.Append("\\directory");
    // MakeDirectory takes a name relative to the scratch folder, so the pointer skips the folder's
    // path and the backslash after it.
    scratch.MakeDirectory(deep.CStr() + scratch.Path().Length() + 1);
    ASSERT_TRUE(PathExists(deep));
    ASSERT_TRUE(ChangeCurrentFolder(deep));
    EXPECT_STREQ(deep.CStr(), CurrentDirectory().CStr());
    // Also leaves the deep folder again, as Windows does not remove a directory that is a
    // process's current one.
    ASSERT_TRUE(ChangeCurrentFolder(scratch.Path()));
    EXPECT_STREQ(scratch.Path().CStr(), CurrentDirectory().CStr());
    EXPECT_FALSE(ChangeCurrentFolder(" \r\n"));
    EXPECT_FALSE(ChangeCurrentFolder(scratch / "missing"));
    // Neither of the two refused changes, a blank name and a missing folder, may move the current
    // directory.
    EXPECT_STREQ(scratch.Path().CStr(), CurrentDirectory().CStr());
}

TEST(DirectoryListingTest, ListFilesGoesDirectoryByDirectory) {
    ScratchFolder scratch;
    scratch.MakeFile("top.txt", "12345");
    scratch.MakeFile("skip.doc", "x");
    scratch.MakeFile("d1\\one.txt", "1");
    scratch.MakeFile("d1\\d2\\two.txt", "22");
    scratch.MakeFile("d3\\three.TXT", "333");
    scratch.MakeDirectory("dir.txt");  // a directory that matches is not listed

    Array<String> names;
    // The result is the total size in bytes, not the number of files: "12345" gives 5.
    EXPECT_EQ(5, ListFiles(scratch / "*.txt", names, false));
    EXPECT_EQ(std::vector<std::string>{(scratch / "top.txt").CStr()}, Strings(names));

    names.Clear();
    // "/S" after the pattern turns on the subdirectories although the argument is false: 5 + 1 + 2
    // + 3 = 11 bytes, with "three.TXT" matching in spite of its case.
    EXPECT_EQ(11, ListFiles(scratch / "*.txt /S", names, false));
    std::vector<std::string> listed = Strings(names);
    ASSERT_EQ(4u, listed.size());
    EXPECT_EQ((scratch / "top.txt").CStr(), listed[0]);
    // A directory's files come before those of its subdirectories.
    auto position = [&](const char* name) {
        return std::find(listed.begin(), listed.end(), std::string((scratch / name).CStr())) - listed.begin();
    };
    EXPECT_LT(position("d1\\one.txt"), position("d1\\d2\\two.txt"));
    // A name that was not found has the position listed.size(), so the order check above would
    // also pass if "two.txt" were missing; this one rules that out.
    EXPECT_LT(position("d1\\d2\\two.txt"), static_cast<long>(listed.size()));
    EXPECT_LT(position("d3\\three.TXT"), static_cast<long>(listed.size()));

    names.Clear();
    EXPECT_EQ(0, ListFiles(scratch / "missing\\*.txt", names, true));
    EXPECT_EQ(0, names.Count());
    names.Clear();
    EXPECT_EQ(3, ListFiles(scratch / "d3\\*.*", names, true));
}

TEST(DirectoryListingTest, ExpandFileSpecListListsEachFileOnce) {
    ScratchFolder scratch;
    scratch.MakeFile("app\\a.txt", "a");
    scratch.MakeFile("app\\b.log", "b");
    scratch.MakeFile("app\\c.dat", "c");
    scratch.MakeFile("app\\sub\\d.txt", "d");
    scratch.MakeFile("other\\e.ini", "e");

    // Relative lines against the default directory; two lines and two
    // patterns that match a.txt; a second pattern with its own folder; a
    // pattern that matches nothing.
    String text = String("*.txt\r\nA.TXT;*.log\n\rsub\\*.txt;") + scratch.Path() + "\\other\\*.ini\n" +
                  "*.none\r\r" + "*.txt /s";
    Array<String> names;
    // "A.TXT" and the final "*.txt /s" meet a.txt again, and the latter also d.txt, but a file
    // stays at the place of its first match. "c.dat" fits no pattern, and the empty line between
    // the two CRs adds nothing.
    ExpandFileSpecList(text, names, scratch / "app");
    std::vector<std::string> listed = Strings(names);
    std::vector<std::string> expected = {
        (scratch / "app\\a.txt").CStr(),
        (scratch / "app\\b.log").CStr(),
        (scratch / "app\\sub\\d.txt").CStr(),
        (scratch / "other\\e.ini").CStr(),
    };
    EXPECT_EQ(expected, listed);
    std::set<std::string> unique;
    for (const std::string& name : listed) unique.insert(Lower(name));
    EXPECT_EQ(listed.size(), unique.size());

    // Without a default directory the current directory is the base; a
    // relative default directory is taken against it.
    ASSERT_TRUE(ChangeCurrentFolder(scratch.Path()));
    names.Clear();
    ExpandFileSpecList("app\\*.dat", names, "");
    EXPECT_EQ(std::vector<std::string>{(scratch / "app\\c.dat").CStr()}, Strings(names));
    names.Clear();
    ExpandFileSpecList("*.ini", names, "other");
    EXPECT_EQ(std::vector<std::string>{(scratch / "other\\e.ini").CStr()}, Strings(names));
    names.Clear();
    // The base is "other" under the current directory, and ".." is resolved against it, so the
    // listed path is the plain one without "..".
    ExpandFileSpecList("..\\app\\*.log", names, "other");
    EXPECT_EQ(std::vector<std::string>{(scratch / "app\\b.log").CStr()}, Strings(names));
}

// Kept outside the test because the pump routine is a plain function without arguments and has
// nowhere else to count.
int pumpCalls = 0;
void CountingPump() { ++pumpCalls; }

TEST(DirectoryListingTest, ListingRunsThePumpBeforeEachDirectory) {
    ScratchFolder scratch;
    scratch.MakeFile("a\\x.txt", "x");
    scratch.MakeFile("b\\c\\y.txt", "y");
    pumpCalls = 0;
    SetListingPumpRoutine(CountingPump);
    Array<String> names;
    ListFiles(scratch / "*.txt", names, true);
    // The routine stays set for later listings in the process, so it is taken out again.
    SetListingPumpRoutine(nullptr);
    // Folder b counts although it holds no matching file itself: the pump runs per directory
    // visited, not per file found.
    EXPECT_EQ(4, pumpCalls);  // the folder, a, b and c
    EXPECT_EQ(2, names.Count());
}

}  // namespace
