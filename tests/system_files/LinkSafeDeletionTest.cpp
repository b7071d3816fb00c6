// Deletions below a base folder that a link cannot redirect: files and empty
// folders go, what a link leads to stays (a junction on Windows is seen as
// a link; Wine follows its Unix links even through a handle opened not to,
// and the system's final path then names the link's target, which is
// refused as well), the base cannot be renamed while the object holds it,
// and a base reached through a drive letter of its own (SUBST) or a short
// name is compared by its own final path.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "system/FileSystem.h"
#include "system/LinkSafeDeletion.h"
#include "system/PathName.h"

namespace {

// Entries below a folder (folders with a trailing backslash), relative and
// sorted; a link is listed, never entered.
void ListInto(const String& folder, const std::string& prefix, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").CStr(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            names.push_back(prefix + name + "\\");
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                ListInto(folder + "\\" + name.c_str(), prefix + name + "\\", names);
            }
        } else {
            names.push_back(prefix + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> Listing(const String& folder) {
    std::vector<std::string> names;
    ListInto(folder, "", names);
    std::sort(names.begin(), names.end());
    return names;
}

const char* NameOf(DeletionOutcome outcome) {
    switch (outcome) {
        case DeletionOutcome::Done:
            return "done";
        case DeletionOutcome::Failed:
            return "failed";
        case DeletionOutcome::Refused:
            return "refused";
    }
    return "?";
}

TEST(LinkSafeDeletionTest, RemovesFilesAndEmptyFoldersBelowItsBaseOnly) {
    ScratchFolder scratch;
    const String base = CanonicalPath(scratch.MakeDirectory("base"));
    const String plain = scratch.MakeFile("base\\plain.txt", "x");
    const String readOnly = scratch.MakeFile("base\\sub\\read-only.txt", "x");
    ASSERT_TRUE(SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_READONLY));
    const String empty = scratch.MakeDirectory("base\\empty");
    const String full = scratch.MakeDirectory("base\\full");
    scratch.MakeFile("base\\full\\stays.txt", "x");
    const String held = scratch.MakeFile("base\\held.txt", "x");
    const String outside = scratch.MakeFile("outside.txt", "x");
    FileHolder holder(held);
    ASSERT_TRUE(holder.IsHeld());

    LinkSafeDeletion deletion(base);
    struct Case {
        const char* name;
        String path;
        DeletionOutcome outcome;
        bool gone;
    } cases[] = {
        {"a file", plain, DeletionOutcome::Done, true},
        {"a read-only file in a sub-folder", readOnly, DeletionOutcome::Done, true},
        {"an empty folder", empty, DeletionOutcome::Done, true},
        {"a folder that holds a file", full, DeletionOutcome::Failed, false},
        {"a file another program holds open", held, DeletionOutcome::Failed, false},
        {"a file that is not there", base + "\\missing.txt", DeletionOutcome::Failed, false},
        {"a file outside the base", outside, DeletionOutcome::Refused, false},
        {"the base itself", base, DeletionOutcome::Refused, false},
        {"a folder beside the base with its name as prefix", base + "-other\\x.txt", DeletionOutcome::Refused, false},
        {"a path that climbs out", base + "\\..\\outside.txt", DeletionOutcome::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = PathExists(c.path);
        EXPECT_STREQ(NameOf(c.outcome), NameOf(deletion.Remove(c.path)));
        EXPECT_EQ(existed && !c.gone, PathExists(c.path));
    }
    EXPECT_TRUE(PathExists(outside));
    EXPECT_TRUE(PathExists(scratch / "base\\sub"));  // only what was named goes
}

// The base is held without delete sharing: it cannot be renamed (and so not
// replaced by a link) while the object lives.
TEST(LinkSafeDeletionTest, HoldsItsBaseAgainstRenaming) {
    ScratchFolder scratch;
    const String base = CanonicalPath(scratch.MakeDirectory("base"));
    {
        LinkSafeDeletion deletion(base);
        EXPECT_FALSE(MoveFileA(base.CStr(), (scratch / "moved").CStr()));
    }
    EXPECT_TRUE(MoveFileA(base.CStr(), (scratch / "moved").CStr()));
}

// A folder on the way replaced by a link after the object was made (as a
// swap after the records were checked), a target that is a link, and a
// base that is one (for the whole tree): all are refused, and what the
// link leads to stays.
TEST(LinkSafeDeletionTest, RefusesWhatALinkLeadsTo) {
    ScratchFolder scratch;
    const String base = CanonicalPath(scratch.MakeDirectory("base"));
    const String target = scratch.MakeFile("outside\\file.txt", "not the product's");
    scratch.MakeFile("base\\swapped\\file.txt", "the product's");
    LinkSafeDeletion deletion(base);

    RemoveTreeForTest(scratch / "base\\swapped");
    std::string why;
    if (!MakeDirectoryLink(scratch / "base\\swapped", scratch / "outside", why)) GTEST_SKIP() << why;
    if (!MakeDirectoryLink(scratch / "base\\link", scratch / "outside", why)) GTEST_SKIP() << why;
    EXPECT_STREQ("refused", NameOf(deletion.Remove(base + "\\swapped\\file.txt")));
    EXPECT_STREQ("refused", NameOf(deletion.Remove(base + "\\link")));
    EXPECT_EQ("not the product's", ReadBytes(target));
    EXPECT_TRUE(PathExists(scratch / "base\\link"));

    // A base that is a link is never cleared as a whole.
    LinkSafeDeletion throughLink(base + "\\link");
    EXPECT_FALSE(throughLink.RemoveContents(nullptr, 0));
    EXPECT_EQ("not the product's", ReadBytes(target));
}

// Everything below the base goes but the kept files and the folders that
// hold them; a read-only file goes too, a file held open stays (and the
// outcome says so), and a link inside goes as a link or is refused (under
// Wine, which cannot remove a Unix link this way), never followed.
TEST(LinkSafeDeletionTest, RemoveContentsKeepsTheNamedFilesAndTheirFolders) {
    struct Case {
        const char* name;
        bool holdOne;
        bool withLink;
    } cases[] = {
        {"plain tree", false, false},
        {"a file held open", true, false},
        {"a link inside", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const String base = CanonicalPath(scratch.MakeDirectory("base"));
        scratch.MakeFile("base\\a.txt", "x");
        scratch.MakeFile("base\\sub\\deep\\b.txt", "x");
        scratch.MakeDirectory("base\\empty");
        const String readOnly = scratch.MakeFile("base\\sub\\read-only.txt", "x");
        ASSERT_TRUE(SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_READONLY));
        scratch.MakeFile("base\\Uninstall\\Uninstall.DAT", "kept");
        scratch.MakeFile("base\\Uninstall\\other.txt", "x");
        scratch.MakeFile("base\\program.exe", "kept");
        const String outsideFile = scratch.MakeFile("outside\\keep.txt", "not the product's");
        const String held = scratch.MakeFile("base\\sub\\held.txt", "x");
        std::string why;
        if (c.withLink && !MakeDirectoryLink(scratch / "base\\sub\\link", scratch / "outside", why)) {
            GTEST_SKIP() << why;
        }
        FileHolder holder(held);
        if (!c.holdOne) holder.Release();

        const String keep[] = {base + "\\Uninstall\\Uninstall.DAT", base + "\\program.exe"};
        bool removed;
        {
            LinkSafeDeletion deletion(base);
            removed = deletion.RemoveContents(keep, 2);
        }
        holder.Release();
        std::vector<std::string> left = Listing(base);
        std::vector<std::string> expected = {"Uninstall\\", "Uninstall\\Uninstall.DAT", "program.exe"};
        if (c.holdOne) {
            EXPECT_FALSE(removed);
            expected = {"Uninstall\\", "Uninstall\\Uninstall.DAT", "program.exe", "sub\\", "sub\\held.txt"};
        } else if (c.withLink && PathExists(scratch / "base\\sub\\link")) {
            EXPECT_FALSE(removed);
            expected = {"Uninstall\\", "Uninstall\\Uninstall.DAT", "program.exe", "sub\\", "sub\\link\\"};
        } else {
            EXPECT_TRUE(removed);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, left);
        EXPECT_EQ("not the product's", ReadBytes(outsideFile));
        EXPECT_EQ("kept", ReadBytes(base + "\\Uninstall\\Uninstall.DAT"));
    }
}

// The system's final path of a target is compared with the base's own, so
// a base reached through a drive letter of its own or through its short
// name is no refusal.
TEST(LinkSafeDeletionTest, ABaseThroughASubstDriveOrAShortNameIsNoRefusal) {
    ScratchFolder scratch;
    const String folder = scratch.MakeDirectory("A Long Folder Name");
    scratch.MakeFile("A Long Folder Name\\base\\short.txt", "x");
    scratch.MakeFile("A Long Folder Name\\base\\subst.txt", "x");

    const String shortFolder = ShortPathName(folder);
    if (shortFolder.Equals(folder)) {
        std::cout << "no short name here\n";
    } else {
        std::cout << "short name " << shortFolder.CStr() << "\n";
        LinkSafeDeletion deletion(shortFolder + "\\base");
        EXPECT_STREQ("done", NameOf(deletion.Remove(shortFolder + "\\base\\short.txt")));
    }

    char letter = 0;
    DWORD drives = GetLogicalDrives();
    for (char c = 'Y'; c >= 'M' && !letter; --c) {
        if (!(drives & (1u << (c - 'A')))) letter = c;
    }
    if (!letter) GTEST_SKIP() << "no free drive letter";
    std::string why;
    if (!MapDriveLetter(letter, folder, why)) GTEST_SKIP() << why;
    const String drive = String(letter) + ":";
    {
        LinkSafeDeletion deletion(drive + "\\base");
        EXPECT_STREQ("done", NameOf(deletion.Remove(drive + "\\base\\subst.txt")));
    }
    UnmapDriveLetter(letter, folder);
    EXPECT_FALSE(PathExists(scratch / "A Long Folder Name\\base\\subst.txt"));
}

}  // namespace
