// File-system operations against a scratch folder: directories, tree
// deletion with its guards and links, deleting files, attributes, disks and
// drives, program paths, version texts, short names, the environment and
// the command interpreter.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "system/DirectoryListing.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"

namespace {

// A drive letter that names no drive on this machine; 0 when all are used.
char MissingDriveLetter() {
    // Bit 0 of the mask stands for A, so Z is bit 25. The search runs downwards and stops at D,
    // leaving out A to C.
    DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        if (!(drives & (1u << (letter - 'A')))) return letter;
    }
    return 0;
}

TEST(FileSystemTest, DirectoriesAreCreatedWithTheirParents) {
    ScratchFolder scratch;
    // Kept for the comparison after the existence checks: asking whether a directory exists must
    // not change the current directory, which the whole process shares.
    String before = CurrentDirectory();
    EXPECT_TRUE(DirectoryExists(scratch.Path()));
    EXPECT_TRUE(DirectoryExists(scratch.Path() + "\\"));
    EXPECT_FALSE(DirectoryExists(scratch / "missing"));
    EXPECT_FALSE(DirectoryExists(scratch.MakeFile("file", "x")));
    EXPECT_FALSE(DirectoryExists(" \t"));
    EXPECT_STREQ(before.CStr(), CurrentDirectory().CStr());

    String deep = scratch / "one\\two\\three";
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectories(deep));  // already there
    // Only the folders above the last component are made; the file named at the end must not
    // appear, either as a file or as a directory.
    EXPECT_TRUE(CreateParentDirectory(scratch / "p\\q\\file.txt"));
    EXPECT_TRUE(DirectoryExists(scratch / "p\\q"));
    EXPECT_FALSE(PathExists(scratch / "p\\q\\file.txt"));

    EXPECT_TRUE(CreateDirectories("C:\\"));
    char missing = MissingDriveLetter();
    if (missing) {
        // Builds a root such as "Z:\" for a drive that does not exist. The root itself counts as
        // done because there is nothing to create, while a folder below it must fail.
        String root(missing);
        root.Append(":\\");
        EXPECT_TRUE(CreateDirectories(root));  // a root is never created
        EXPECT_FALSE(CreateDirectories(root + "sub\\dir"));
    }
    // A semicolon is an ordinary character of a folder name.
    String semicolons = scratch / "a;b\\c;d\\e";
    EXPECT_TRUE(CreateDirectories(semicolons));
    EXPECT_TRUE(DirectoryExists(semicolons));
    SetLastError(0);
    EXPECT_FALSE(CreateDirectories("  "));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // A file in the way.
    EXPECT_FALSE(CreateDirectories(scratch / "file\\sub"));
}

TEST(FileSystemTest, LongPathsNearTheLimit) {
    ScratchFolder scratch;
    // Directories up to 240 characters, a file name up to 259: the longest
    // the ANSI calls take.
    String directory(scratch.Path());
    while (directory.Length() < 240) directory.Append("\\abcdefghij");
    // Each appended component has 11 characters, so the loop may overshoot and the path is cut to
    // exactly 240. If the cut falls just after a backslash, that last character, at index 239,
    // becomes an ordinary one, so the name does not end in a separator.
    directory.SetLength(240);
    if (directory.EndsWithChar('\\')) directory.CharRef(239) = 'x';
    ASSERT_TRUE(CreateDirectories(directory)) << directory.CStr();
    String file = directory + "\\";
    while (file.Length() < 259) file.Append('f');
    EXPECT_EQ(FileErrorCode::Success, WriteFileFromString(file, "deep"));
    EXPECT_TRUE(FileExists(file));
    Array<String> names;
    // The 4 is the number of bytes in "deep", not a number of files: the list holds one name.
    EXPECT_EQ(4, ListFiles(scratch / "*.* /s", names, false));
    ASSERT_EQ(1, names.Count());
    EXPECT_STREQ(file.CStr(), names[0].CStr());
    String shortName = ShortPathName(file);
    // Only an upper bound, because a volume without short names gives the long path back
    // unchanged.
    EXPECT_LE(shortName.Length(), file.Length());
    EXPECT_TRUE(FileExists(shortName));
}

// Removal takes a single directory, with or without a final backslash, and only when it is empty.
// Drive roots are refused in both spellings.
TEST(FileSystemTest, RemoveDirectoryTakesOneEmptyDirectory) {
    ScratchFolder scratch;
    String empty = scratch.MakeDirectory("empty");
    String full = scratch.MakeDirectory("full");
    scratch.MakeFile("full\\x", "x");
    EXPECT_TRUE(RemoveFolder(empty + "\\"));
    EXPECT_FALSE(PathExists(empty));
    EXPECT_FALSE(RemoveFolder(full));
    EXPECT_TRUE(PathExists(full));
    EXPECT_FALSE(RemoveFolder("C:\\"));
    EXPECT_FALSE(RemoveFolder("C:"));
}

TEST(FileSystemTest, ListingsLeaveLinkTargetsAlone) {
    ScratchFolder scratch;
    scratch.MakeFile("outside\\keep.txt", "keep");
    scratch.MakeFile("tree\\own.txt", "own");
    std::string why;
    // Whether a link can be made depends on the system and the user's rights, so a refusal skips
    // the test with its reason.
    if (!MakeDirectoryLink(scratch / "tree\\link", scratch / "outside", why)) GTEST_SKIP() << why;
    FileInfo link;
    ASSERT_TRUE(link.Load(scratch / "tree\\link"));
    // Loading the link must describe the link itself. The listings need that mark to know where
    // not to descend.
    ASSERT_TRUE(link.IsReparsePoint());

    Array<String> names;
    ListFiles(scratch / "tree\\*.*", names, true);
    // The link leads to keep.txt, so a listing that followed it would give two names. The same
    // holds for the "/s" form below, after the list has been cleared.
    ASSERT_EQ(1, names.Count());
    EXPECT_STREQ((scratch / "tree\\own.txt").CStr(), names[0].CStr());
    names.Clear();
    ExpandFileSpecList(scratch / "tree\\*.txt /s", names, "");
    EXPECT_EQ(1, names.Count());
}

TEST(FileSystemTest, RemoveFile) {
    ScratchFolder scratch;
    String plain = scratch.MakeFile("plain.txt", "x");
    String readOnly = scratch.MakeFile("ro.txt", "x");
    SetFileAttributesA(readOnly.CStr(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(RemoveFile(plain, DeleteNow));
    EXPECT_FALSE(PathExists(plain));
    // The system's own delete refuses a read-only file, so RemoveFile has to deal with the
    // attribute before or during the deletion.
    EXPECT_TRUE(RemoveFile(readOnly, DeleteNow));
    EXPECT_FALSE(PathExists(readOnly));
    // The file went in the first deletion. The second must fail and leave the reason in the last
    // error, where the next line reads it.
    EXPECT_FALSE(RemoveFile(plain, DeleteNow));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(RemoveFile(" ", DeleteNow));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    String held = scratch.MakeFile("held.txt", "x");
    {
        FileHolder holder(held);
        // A file in use cannot be deleted. The holder's block ends right after this, so the handle
        // does not outlast the check.
        EXPECT_FALSE(RemoveFile(held, DeleteNow));
    }
    String binned = scratch.MakeFile("binned.txt", "x");
    EXPECT_TRUE(RemoveFile(binned, ToRecycleBin));
    EXPECT_FALSE(PathExists(binned));
    EXPECT_FALSE(RemoveFile(scratch / "missing.txt", ToRecycleBin));
}

// A record written over: the earlier file is whole until the new one is
// complete. A write that fails (here: the file beside it cannot be made, as
// on a full disk) keeps the earlier file byte for byte and leaves nothing
// beside it; an empty text is a complete, empty file.
std::vector<std::string> Names(const String& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").CStr(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The order in which the system lists files depends on the file system. Sorting makes the
    // result comparable with a fixed list; it goes by byte value, so "Uninstall.DAT" comes before
    // "new.txt".
    std::sort(names.begin(), names.end());
    return names;
}

HANDLE RefuseFilesBeside(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                         SECURITY_ATTRIBUTES* security) {
    // The whole path is searched for the prefix of the files written beside a target. Only those
    // opens fail, and opens of the target itself still reach the system.
    if (strstr(name, kTempBesidePrefix)) {
        SetLastError(ERROR_DISK_FULL);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(name, access, share, security, disposition, attributes, nullptr);
}

TEST(FileSystemTest, WriteFileReplacingKeepsTheEarlierFileWhole) {
    ScratchFolder scratch;
    const std::string earlier = "[Files]\r\nC:\\App\\a.exe\r\n";
    String path = scratch.MakeFile("Uninstall.DAT", earlier.c_str());

    SetFileOpenFunction(RefuseFilesBeside);
    EXPECT_FALSE(WriteFileReplacing(path, "the new text"));
    // The disk-full code set by the replaced open function must survive any tidying up inside
    // WriteFileReplacing, so that the caller learns the real reason.
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
    SetFileOpenFunction(nullptr);
    EXPECT_EQ(earlier, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"Uninstall.DAT"}, Names(scratch.Path()));

    // A target that cannot be replaced (read-only) keeps its bytes too.
    ASSERT_TRUE(SetFileAttributesA(path.CStr(), FILE_ATTRIBUTE_READONLY));
    // The replaced open function is gone by now, so the file beside the target can be made, and it
    // is the replacement that fails. The listing below then shows that no such file was left over.
    EXPECT_FALSE(WriteFileReplacing(path, "the new text"));
    SetFileAttributesA(path.CStr(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(earlier, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"Uninstall.DAT"}, Names(scratch.Path()));

    EXPECT_TRUE(WriteFileReplacing(path, "the new text"));
    EXPECT_EQ("the new text", ReadBytes(path));
    EXPECT_TRUE(WriteFileReplacing(path, ""));
    EXPECT_EQ("", ReadBytes(path));
    // Nothing exists under this name yet, so there is no earlier file to replace and the call
    // simply makes one.
    EXPECT_TRUE(WriteFileReplacing(scratch / "new.txt", "made"));
    EXPECT_EQ("made", ReadBytes(scratch / "new.txt"));
    EXPECT_EQ((std::vector<std::string>{"Uninstall.DAT", "new.txt"}), Names(scratch.Path()));
}

TEST(FileSystemTest, Attributes) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("a.txt", "x");
    // All bits set is the value the Windows call itself returns for failure; it is not a possible
    // combination of attributes.
    EXPECT_EQ(0xFFFFFFFFu, GetAttributes(""));
    EXPECT_EQ(0xFFFFFFFFu, GetAttributes(scratch / "missing"));
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_TRUE(SetReadOnly(path, true));
    EXPECT_TRUE(IsReadOnly(path));
    // Setting what is already set counts as a success, so callers need not ask first.
    EXPECT_TRUE(SetReadOnly(path, true));
    EXPECT_TRUE(SetReadOnly(path, false));
    EXPECT_FALSE(IsReadOnly(path));
    EXPECT_FALSE(SetReadOnly(scratch / "missing", false));

    // The second argument selects the bits to change and the third gives their new values. Hidden
    // is in both and is set; read-only is only in the first and is cleared. With both zero,
    // nothing changes and the call still succeeds.
    EXPECT_TRUE(ChangeAttributes(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(GetAttributes(path) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(GetAttributes(path) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ChangeAttributes(path, 0, 0));
    EXPECT_TRUE(ClearAttributes(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_FALSE(GetAttributes(path) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(ClearAttributes(path, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(ClearAttributes(scratch / "missing", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(ChangeAttributes(scratch / "missing", 0, 1));
    SetLastError(0);
    EXPECT_FALSE(SetAttributes("", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_TRUE(SetAttributes(path, FILE_ATTRIBUTE_ARCHIVE));
}

TEST(FileSystemTest, DisksAndDrives) {
    String windows = WindowsDirectory();
    // Starting at -1 makes the checks below fail if the call reports success without filling in
    // the values.
    int64 freeBytes = -1, totalBytes = -1;
    ASSERT_TRUE(GetDiskSpace(windows, &freeBytes, &totalBytes));
    EXPECT_GE(freeBytes, 0);
    EXPECT_GT(totalBytes, 0);
    EXPECT_LE(freeBytes, totalBytes);
    // Both results are optional, so a caller may pass null for what it does not need.
    EXPECT_TRUE(GetDiskSpace(windows, nullptr, nullptr));
    EXPECT_GE(FreeDiskSpace(windows), 0);
    EXPECT_GT(ClusterSize(windows), 0);

    // A network path has no drive letter, and these functions need one. They answer with false, 0
    // or -1; the -1 keeps an unknown size apart from a full disk's 0.
    EXPECT_FALSE(GetDiskSpace("\\\\server\\share\\x", &freeBytes, &totalBytes));
    EXPECT_EQ(-1, FreeDiskSpace("\\relative"));
    EXPECT_EQ(-1, ClusterSize("\\\\server\\share"));
    EXPECT_EQ(0u, GetDriveKind("\\\\server\\share"));
    EXPECT_FALSE(IsDrivePresent(""));

    uint32 kind = GetDriveKind(windows);
    // Compared as a whole, so no further bit, such as one for a remote or removable drive, may be
    // set. This expects Windows to be installed on a fixed disk.
    EXPECT_EQ(static_cast<uint32>(DrivePresent | DriveFixed), kind);
    EXPECT_TRUE(IsDrivePresent(windows));
    EXPECT_FALSE(IsRemoteDrive(windows));
    EXPECT_FALSE(IsRemovableDrive(windows));
    EXPECT_FALSE(IsUsbDrive(windows.CharAt(0)));
    EXPECT_FALSE(IsUsbDrive('A'));

    char missing = MissingDriveLetter();
    if (missing) {
        String drive(missing);
        drive.Append(":\\x");
        EXPECT_FALSE(IsDrivePresent(drive));
        EXPECT_EQ(0u, GetDriveKind(drive));
        EXPECT_FALSE(GetDiskSpace(drive, &freeBytes, &totalBytes));
        EXPECT_EQ(-1, ClusterSize(drive));
        EXPECT_FALSE(IsUsbDrive(missing));
    }
}

TEST(FileSystemTest, ProgramAndWindowsPaths) {
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    EXPECT_STREQ(module, ProgramPath().CStr());
    // This ties the test to the name of its own executable: renaming the build target means
    // changing this line too.
    EXPECT_TRUE(ProgramFileName().CompareNoCase("system_files_tests.exe") == 0) << ProgramFileName().CStr();
    // Folder and file name must join up again into exactly the path the system reports, with no
    // separator lost or doubled.
    EXPECT_STREQ(module, JoinPath(ProgramDirectory(), ProgramFileName()).CStr());
    EXPECT_STREQ((ProgramDirectory() + "\\x.ini").CStr(), InProgramDirectory("x.ini").CStr());
    EXPECT_EQ(DriveLetterOf(module), ProgramDriveLetter());

    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    EXPECT_STREQ(windows, WindowsDirectory().CStr());

    EXPECT_STREQ("C:\\", CanonicalPath("C:\\.").CStr());
    EXPECT_TRUE(SamePath("C:\\", CanonicalPath("c:\\windows\\..\\")));
    EXPECT_STREQ("", CanonicalPath(" ").CStr());
}

// When this program is started with LANTHORN_PROGRAM_PATH_REPORT set, it
// writes what ProgramPath() says, what the system says and its folder and
// name as ProgramDirectory() and ProgramFileName() give them into that file
// and ends before any test runs: the long-location test below starts a copy
// of it that way.
const bool programPathReport = [] {
    // Initialisers at namespace scope run before main, so the copy gets here before the test
    // framework starts.
    char report[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableA("LANTHORN_PROGRAM_PATH_REPORT", report, MAX_PATH);
    // The call returns 0 when the variable is not set, which is the normal run, and the size
    // needed when the value does not fit. In both cases the program goes on as usual.
    if (n == 0 || n >= MAX_PATH) return false;
    // This buffer is large enough for the longest path Windows can report, so the system's answer
    // serves as the yardstick for ProgramPath().
    std::string system(32768, '\0');
    system.resize(GetModuleFileNameA(nullptr, &system[0], 32768));
    WriteBytes(report, std::string(ProgramPath().CStr()) + "\n" + system + "\n" + ProgramDirectory().CStr() + "\n" +
                           ProgramFileName().CStr());
    ExitProcess(0);
}();

// Starts a copy of this program with the report variable naming `report`
// and waits for it; false when it could not be started.
bool RunReportingCopy(const std::wstring& program, std::wstring commandLine, const String& report) {
    // Set in this process because the child inherits its environment. It is removed again right
    // after the start, so that no process started later takes itself for a reporting copy.
    SetEnvironmentVariableA("LANTHORN_PROGRAM_PATH_REPORT", report.CStr());
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    // CreateProcessW may write into the command line, which is why the string is taken by value
    // and passed as a writable buffer.
    BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process);
    // Saved at once, because the call that removes the variable could change the last error, which
    // the callers print in their messages.
    DWORD error = GetLastError();
    SetEnvironmentVariableA("LANTHORN_PROGRAM_PATH_REPORT", nullptr);
    if (!started) {
        SetLastError(error);
        return false;
    }
    // The report can be read only after the copy has written it, hence the wait, limited to 60
    // seconds.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The lines of a program path report.
std::vector<std::string> ReportLines(const String& report) {
    std::string text = ReadBytes(report);
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        // The last line has no line break after it, so it runs to the end of the text. Three
        // breaks give four lines, and an empty report gives one empty line.
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(FileSystemTest, ProgramFolderWithASemicolonInItsName) {
    ScratchFolder scratch;
    String folder = scratch.MakeDirectory("semi;colon");
    String copy = folder + "\\copy.exe";
    ASSERT_TRUE(CopyFileA(ProgramPath().CStr(), copy.CStr(), FALSE));
    std::wstring program;
    // Widens byte by byte, which gives the right characters only for an ASCII path.
    for (const char* p = copy.CStr(); *p; ++p) program += static_cast<wchar_t>(*p);
    String report = scratch / "report.txt";
    ASSERT_TRUE(RunReportingCopy(program, L"\"" + program + L"\"", report)) << GetLastError();

    std::vector<std::string> lines = ReportLines(report);
    // An ASSERT, because the lines are used by index below and a missing report would give fewer.
    ASSERT_EQ(4u, lines.size());
    const std::string& system = lines[1];
    EXPECT_EQ(system, lines[0]);
    // The expected folder is cut from the system's own answer at the last backslash, so the check
    // does not depend on the code under test.
    EXPECT_EQ(system.substr(0, system.rfind('\\')), lines[2]) << "the folder is not cut at the semicolon";
    EXPECT_EQ("copy.exe", lines[3]);
}

TEST(FileSystemTest, ProgramPathOfALocationLongerThanAnyFixedBuffer) {
    ScratchFolder scratch;
    // A folder chain that puts the program's path well beyond 500
    // characters, made with the wide calls that take such paths.
    std::wstring folder = L"\\\\?\\";
    for (const char* p = scratch.Path().CStr(); *p; ++p) folder += static_cast<wchar_t>(*p);
    // Each step adds 41 characters and creates one level, since the system call does not make
    // missing parents. The loop ends at 560 or more, and even without the four characters of the
    // prefix the program's path stays above the 500 required below.
    while (folder.size() < 560) {
        folder += L"\\a-folder-name-of-forty-characters-length";
        if (!CreateDirectoryW(folder.c_str(), nullptr)) GTEST_SKIP() << "no folder chain this deep can be made here";
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy = folder + L"\\copy.exe";
    if (!CopyFileW(self, copy.c_str(), FALSE)) GTEST_SKIP() << "the program cannot be copied that deep";

    // Started by its plain name first, by its "\\?\" name where only that works.
    String report = scratch / "report.txt";
    // Drops the four characters of the "\\?\" prefix to get the ordinary spelling of the path.
    std::wstring plain = copy.substr(4);
    if (!RunReportingCopy(plain, L"\"" + plain + L"\"", report) && !RunReportingCopy(copy, L"copy.exe", report)) {
        GTEST_SKIP() << "a program this deep cannot be started here (error " << GetLastError() << ")";
    }

    std::vector<std::string> lines = ReportLines(report);
    ASSERT_EQ(4u, lines.size());
    const std::string& programPath = lines[0];
    const std::string& system = lines[1];
    // Checks the setup, not the result: if the system gave a short path here, the comparison below
    // would pass without testing a long one.
    ASSERT_GT(system.size(), 500u) << "the system reports a short name: " << system;
    EXPECT_EQ(system, programPath);
    EXPECT_EQ(system.substr(0, system.rfind('\\')), lines[2]);
    EXPECT_EQ("copy.exe", lines[3]);
}

TEST(FileSystemTest, FileVersionTextComesFromTheVersionResource) {
    // This program carries a version resource whose translation is German
    // (0407) with code page 1200, "FileVersion" "3, 14, 0, 27 ".
    EXPECT_STREQ("3.14.0.27", FileVersionText(ProgramPath(), false).CStr());
    // Each part is padded to ten digits, enough for any 32-bit number, so that comparing the texts
    // as strings orders them like the numbers: 3 sorts before 14.
    EXPECT_STREQ("0000000003.0000000014.0000000000.0000000027", FileVersionText(ProgramPath(), true).CStr());
    ScratchFolder scratch;
    EXPECT_STREQ("", FileVersionText(scratch.MakeFile("plain.txt", "no resource"), false).CStr());
    EXPECT_STREQ("", FileVersionText(scratch / "missing.dll", true).CStr());
    EXPECT_STREQ("", FileVersionText("", true).CStr());

    // version.dll came from the system folder.
    HMODULE version = GetModuleHandleA("version.dll");
    // GetModuleHandleA only finds a library that is already loaded and does not load it. The
    // version calls above must therefore come first.
    ASSERT_NE(nullptr, version);
    char loaded[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameA(version, loaded, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    // Compared as paths, not as texts, since the two calls may spell the same folder differently.
    EXPECT_TRUE(SamePath(DirectoryOf(loaded), system)) << loaded;
}

TEST(FileSystemTest, ShortPathNames) {
    ScratchFolder scratch;
    String longName = scratch.MakeFile("A Long File Name.text", "x");
    String shortName = ShortPathName(longName);
    EXPECT_FALSE(shortName.ContainsAnyOf(" "));
    EXPECT_TRUE(FileExists(shortName));
    // Reading through the short name shows that it leads to the same file, not merely to one that
    // exists.
    EXPECT_EQ("x", ReadBytes(shortName));
    String missing = scratch / "Missing Long Name.text";
    // A file that does not exist has no short name, so the path comes back as it was given.
    EXPECT_STREQ(missing.CStr(), ShortPathName(missing).CStr());
    EXPECT_STREQ("", ShortPathName("").CStr());
}

// Sets an environment variable for the length of a test.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        // Asked with no buffer, the call returns the size including the final zero. A variable
        // that is set but empty therefore gives 1 and still counts as present, apart from one that
        // is not defined.
        DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
        had_ = n > 0;
        if (had_) {
            old_.resize(n);
            GetEnvironmentVariableA(name, &old_[0], n);
            // The call also wrote the final zero into the string, and the string must not count it
            // as part of the value.
            old_.resize(n - 1);
        }
        SetEnvironmentVariableA(name, value);
    }
    // A null value removes the variable, so one that did not exist before is gone again and not
    // left behind empty.
    ~EnvironmentVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool had_;
    std::string old_;
};

TEST(FileSystemTest, ExpandEnvironmentGrowsToTheSizeAsked) {
    // 32,003 characters: more than the first buffer, within the 32 KiB the
    // system expands at all.
    std::string big(16000, 'v');
    EnvironmentVariable variable("LANTHORN_BIG", big.c_str());
    String text("<%LANTHORN_BIG%|%LANTHORN_BIG%>");
    ASSERT_TRUE(ExpandEnvironment(text));
    // Two values of 16,000 characters and the three characters "<", "|" and ">".
    EXPECT_EQ(32003, text.Length());
    EXPECT_TRUE("<" + big + "|" + big + ">" == std::string(text.CStr()));

    String undefined("%LANTHORN_UNDEFINED_VARIABLE%\\x");
    EXPECT_TRUE(ExpandEnvironment(undefined));
    EXPECT_STREQ("%LANTHORN_UNDEFINED_VARIABLE%\\x", undefined.CStr());
    String empty;
    ExpandEnvironment(empty);
    EXPECT_STREQ("", empty.CStr());
}

// The interpreter comes from COMSPEC when that has a value, and otherwise from the system folder.
// It must be ready for use in a command line, which means in quotes when the path contains spaces.
TEST(FileSystemTest, CommandInterpreter) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    String systemCmd = JoinPath(system, "cmd.exe");
    {
        EnvironmentVariable comspec("COMSPEC", "C:\\Tools\\shell.exe");
        EXPECT_STREQ("C:\\Tools\\shell.exe", CommandInterpreter().CStr());
    }
    {
        EnvironmentVariable comspec("COMSPEC", "C:\\Program Files\\Shell\\cmd.exe");
        EXPECT_STREQ("\"C:\\Program Files\\Shell\\cmd.exe\"", CommandInterpreter().CStr());
    }
    {
        // Not defined: the system leaves "%comspec%" as it is.
        EnvironmentVariable comspec("COMSPEC", nullptr);
        String interpreter = CommandInterpreter();
        // The expected path follows the same quoting rule, because the system folder need not be
        // free of spaces. The change stays in effect for the last block, which uses the same
        // expectation.
        if (systemCmd.ContainsWhiteSpace()) systemCmd.Quote();
        EXPECT_STREQ(systemCmd.CStr(), interpreter.CStr());
        EXPECT_TRUE(IsAbsolutePath(interpreter));
    }
    {
        // Defined but empty is a different state from not defined, yet it must lead to the same
        // fallback and not to an empty command.
        EnvironmentVariable comspec("COMSPEC", "");
        EXPECT_STREQ(systemCmd.CStr(), CommandInterpreter().CStr());
    }
}

}  // namespace
