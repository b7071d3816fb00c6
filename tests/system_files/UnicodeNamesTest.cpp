// Names of every script through the file services: files and folders made,
// written, read, moved, listed and removed under names in Polish, Greek,
// Russian, Japanese, Arabic and with an emoji, and a path of 259 characters
// of three-byte letters. What reaches the disk is checked with the wide
// calls and Windows's own UTF-8 conversion, so a name that the program
// passed through a code page (this test program's is Windows-1252) shows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ScratchFolder.h"
#include "support/UnicodeNames.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"

namespace {

using test_support::UnicodeNames;
using test_support::Utf8Of;
using test_support::WideOf;

std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }
String Str(const std::string& s) { return String(s.data(), static_cast<int32>(s.size())); }

// The entry as the file system names it, asked by its wide name.
DWORD WideAttributes(const std::string& path) { return GetFileAttributesW(WideOf(path).c_str()); }

std::string WideRead(const std::string& path) {
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD n = 0;
    ReadFile(file, buffer, sizeof(buffer), &n, nullptr);
    CloseHandle(file);
    return std::string(buffer, n);
}

void WideWrite(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    DWORD n = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(file);
}

// The names of one folder, as the wide listing gives them.
std::set<std::string> WideListing(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideOf(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = Utf8Of(found.cFileName);
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST(UnicodeNames, FilesAndFoldersCarryTheirNames) {
    ScratchFolder scratch;
    for (const auto& name : UnicodeNames()) {
        SCOPED_TRACE(name.script);
        const std::string folder = Text(scratch.Path()) + "\\" + name.text;
        const std::string inner = folder + "\\" + name.text;
        const std::string file = inner + "\\" + name.text + ".txt";

        ASSERT_TRUE(CreateDirectories(Str(inner)));
        EXPECT_TRUE(DirectoryExists(Str(inner)));
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, WideAttributes(inner));
        EXPECT_TRUE(WideAttributes(inner) & FILE_ATTRIBUTE_DIRECTORY);

        ASSERT_EQ(FileErrorCode::Success, WriteFileFromString(Str(file), Str(name.text)));
        EXPECT_EQ(name.text, WideRead(file));
        EXPECT_EQ((std::set<std::string>{name.text + ".txt"}), WideListing(inner));
        EXPECT_TRUE(FileExists(Str(file)));
        String read;
        ASSERT_EQ(FileErrorCode::Success, ReadFileToString(Str(file), read));
        EXPECT_EQ(name.text, Text(read));
        EXPECT_TRUE(AppendToFile(Str(file), "+"));
        EXPECT_EQ(name.text + "+", WideRead(file));

        // Replaced in one step through a file beside it.
        ASSERT_TRUE(WriteFileReplacing(Str(file), Str("new " + name.text)));
        EXPECT_EQ("new " + name.text, WideRead(file));
        EXPECT_EQ(1u, WideListing(inner).size()) << "nothing left beside it";

        // Attributes, the long form and the short form.
        ASSERT_TRUE(SetReadOnly(Str(file), true));
        EXPECT_TRUE(WideAttributes(file) & FILE_ATTRIBUTE_READONLY);
        EXPECT_TRUE(IsReadOnly(Str(file)));
        EXPECT_EQ(file, Text(CanonicalPath(Str(file))));
        EXPECT_EQ(file, Text(CanonicalPath(ShortPathName(Str(file)))));

        // The current folder, set and read.
        String previous = CurrentDirectory();
        ASSERT_TRUE(ChangeCurrentFolder(Str(inner)));
        EXPECT_EQ(inner, Text(CurrentDirectory()));
        ASSERT_TRUE(ChangeCurrentFolder(previous));

        // A read-only file is deleted, and so are the folders once empty.
        EXPECT_TRUE(RemoveFile(Str(file), DeleteNow));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, WideAttributes(file));
        ASSERT_TRUE(RemoveFolder(Str(inner)));
        ASSERT_TRUE(RemoveFolder(Str(folder)));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, WideAttributes(folder));
    }
}

TEST(UnicodeNames, ListingsGiveTheRealNames) {
    ScratchFolder scratch;
    const std::string root = Text(scratch.Path());
    std::set<std::string> expected, expectedPaths;
    for (const auto& name : UnicodeNames()) {
        WideWrite(root + "\\" + name.text + ".txt", name.text);
        expected.insert(name.text + ".txt");
        expectedPaths.insert(root + "\\" + name.text + ".txt");
        ASSERT_TRUE(CreateDirectoryW(WideOf(root + "\\" + name.text).c_str(), nullptr));
        WideWrite(root + "\\" + name.text + "\\" + name.text + ".txt", "below");
        expectedPaths.insert(root + "\\" + name.text + "\\" + name.text + ".txt");
    }

    std::set<std::string> seen;
    DirectoryIterator iterator;
    FileInfo info;
    for (bool more = iterator.First(Str(root + "\\*.txt"), &info); more; more = iterator.Next(&info)) {
        seen.insert(Text(info.name));
        EXPECT_EQ(static_cast<int64>(WideRead(root + "\\" + Text(info.name)).size()), info.size);
    }
    EXPECT_EQ(expected, seen);

    Array<String> names;
    ListFiles(Str(root + "\\*.txt"), names, true);
    std::set<std::string> listed;
    for (const String& path : names) listed.insert(Text(path));
    EXPECT_EQ(expectedPaths, listed);

    // A specification list in a folder of Cyrillic letters, written in
    // the other letter case: each file once.
    Array<String> specified;
    ExpandFileSpecList(Str("Привет\\*.TXT\r\nпривет\\ПРИВЕТ.txt"), specified, Str(root));
    ASSERT_EQ(1, specified.Count());
    EXPECT_TRUE(EqualIgnoringCase(specified[0], Str(root + "\\Привет\\Привет.txt")));
}

TEST(UnicodeNames, LongestPathOfThreeByteLetters) {
    ScratchFolder scratch;
    const std::string path = test_support::ThreeByteLetterPath(Text(scratch.Path()));
    ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1), WideOf(path).size());
    ASSERT_TRUE(CreateParentDirectory(Str(path)));
    ASSERT_EQ(FileErrorCode::Success, WriteFileFromString(Str(path), "long"));
    EXPECT_EQ("long", WideRead(path));
    EXPECT_EQ(path, Text(CanonicalPath(Str(path))));
    EXPECT_EQ(path, Text(CanonicalPath(ShortPathName(Str(path)))));
    Array<String> names;
    EXPECT_EQ(4, ListFiles(JoinPath(ParentDirectoryOf(Str(path)), "*"), names, false));
    ASSERT_EQ(1, names.Count());
    EXPECT_EQ(path, Text(names[0]));
    ASSERT_TRUE(ChangeCurrentFolder(ParentDirectoryOf(Str(path))));
    EXPECT_EQ(Text(ParentDirectoryOf(Str(path))), Text(CurrentDirectory()));
    ChangeCurrentFolder(scratch.Path());
    EXPECT_TRUE(RemoveFile(Str(path), DeleteNow));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, WideAttributes(path));
}

// Temporary files in a folder of any name.
TEST(UnicodeNames, TemporaryFilesBesideAndIn) {
    ScratchFolder scratch;
    const std::string folder = Text(scratch.Path()) + "\\説明書";
    ASSERT_TRUE(CreateDirectories(Str(folder)));
    String temp = NewTempFileName(Str(folder));
    EXPECT_EQ(folder, Text(ParentDirectoryOf(temp)));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, WideAttributes(Text(temp)));
    String beside;
    ASSERT_TRUE(WriteTempFileBeside(Str(folder + "\\ملف.exe"), "abc", 3, &beside));
    EXPECT_EQ("abc", WideRead(Text(beside)));
    EXPECT_EQ(1, RemoveStaleTempFiles(Str(folder)));
}

// Letter case is ignored in every script, as the file system ignores it.
TEST(UnicodeNames, CaseIsIgnoredInEveryScript) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"ПРИВЕТ", "привет", true},
        {"ZAŻÓŁĆ GĘŚLĄ", "zażółć gęślą", true},
        {"ΕΛΛΗΝΙΚΆ", "ελληνικά", true},
        {"説明書", "説明書", true},
        {"Привет", "Прівет", false},
        {"ملف", "ملفا", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(c.same, EqualIgnoringCase(c.a, c.b));
        EXPECT_EQ(c.same, CaseKey(c.a).Equals(CaseKey(c.b)));
        EXPECT_EQ(c.same, SamePath(String("C:\\") + c.a + "\\", String("c:\\") + c.b));
    }
    String relative("C:\\ПРИВЕТ\\файл.txt");
    EXPECT_TRUE(MakeRelativeTo(relative, "c:\\привет"));
    EXPECT_STREQ("файл.txt", relative.CStr());

    // The file system takes the two for one name.
    ScratchFolder scratch;
    WideWrite(Text(scratch.Path()) + "\\привет.txt", "x");
    EXPECT_TRUE(FileExists(scratch / "ПРИВЕТ.TXT"));
}

}  // namespace
