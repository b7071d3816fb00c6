// The PATH step and its undo: the Path value of an environment key (a
// scratch key for the tables, the machine's own for the whole step) and an
// autoexec.bat, each compared as raw bytes before and after. Whatever the
// install half added, the undo half takes out again; everything else stays
// byte for byte, and a folder already on the path is never added twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/install/SearchPath.h"
#include "support/WideBytes.h"
#include "system/FileSystem.h"
#include "system/RegistryKey.h"
#include "system/SearchPathText.h"
#include "system/ShellFolders.h"

using namespace files_test;

namespace {

// Takes a raw snapshot of a Path value or an autoexec.bat, lets the install half edit it, hands
// the text which that half reports as added to the undo half, and compares the result with the
// snapshot. The registry tables work on a per-process key under HKEY_CURRENT_USER that the fixture
// makes and deletes. The last test changes the machine's own Path and autoexec.bat, so it saves
// both first and puts them back at its end. Registry text stays UTF-16 bytes inside byte strings
// throughout, so lengths count bytes, not characters.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One UTF-16 terminator is two zero bytes. The count is given because a string built from a
// literal would stop at its first zero.
const std::string kZero(2, '\0');

struct RawValue {
    bool present = false;
    DWORD type = 0;
    std::string data;
    // Two missing values are equal whatever their other members hold; present ones must agree in
    // type and in every byte, terminator included.
    bool operator==(const RawValue& other) const {
        return present == other.present && (!present || (type == other.type && data == other.data));
    }
};

RawValue ReadPath(HKEY root, const std::string& keyPath) {
    RawValue value;
    HKEY key;
    // A key that cannot be opened reads the same as a missing value: present stays false.
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // The first call only asks for the type and the size in bytes, the second fetches the data.
    // The wide function is used so that no code page conversion alters characters such as the
    // Cyrillic one below.
    if (RegQueryValueExW(key, L"Path", nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.assign(size, '\0');
        value.present = RegQueryValueExW(key, L"Path", nullptr, &value.type, reinterpret_cast<BYTE*>(&value.data[0]),
                                         &size) == ERROR_SUCCESS;
        value.data.resize(size);
    }
    RegCloseKey(key);
    return value;
}

// Puts a snapshot from ReadPath back, absence included: a value that was not present is deleted
// rather than written empty.
void WritePath(HKEY root, const std::string& keyPath, const RawValue& value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_SET_VALUE, &key));
    if (value.present) {
        // The bytes go out with exactly their own size and no terminator is added here, which the
        // "no terminator" row depends on.
        RegSetValueExW(key, L"Path", 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                       DWORD(value.data.size()));
    } else {
        RegDeleteValueW(key, L"Path");
    }
    RegCloseKey(key);
}

// How many entries of the value (up to its first zero) name `folder`.
int EntriesNaming(const RawValue& value, const std::string& folder) {
    std::string text = value.data;
    // Steps by whole UTF-16 units, since a zero pair at an odd offset is no terminator: "A" and
    // its terminator are the bytes 41 00 00 00, where offsets 1 and 2 are both zero but the text
    // ends at offset 2.
    for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
        if (value.data[i] == 0 && value.data[i + 1] == 0) {
            text = value.data.substr(0, i);
            break;
        }
    }
    Array<String> entries;
    SplitPathEntries(String(text.data(), int32(text.size())), entries);
    String folderData = Utf16FromAscii(folder.c_str());
    int count = 0;
    for (const String& entry : entries) count += SamePathFolder(entry, folderData) ? 1 : 0;
    return count;
}

class SearchPathTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's keys.
        environmentKey = "Software\\LanthornPathTest" + std::to_string(GetCurrentProcessId()) + "\\Environment";
        HKEY key;
        // Creates the missing parent key as well. No Path value is written, so a test starts with
        // a missing one unless it calls Write.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, environmentKey.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
        folder = Str(scratch / "Program Files\\Lanthorn App");
        // CreateDirectoryA makes one level only, so the parent comes first. The folder has to
        // exist on disk because its short name is looked up later.
        CreateDirectoryA(Str(scratch / "Program Files").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override {
        RegistryKey key;
        // Names the parent key, which holds Environment and also the Record key that one test
        // opens beside it.
        key.DeleteKeyPath(HKEY_CURRENT_USER,
                          ("Software\\LanthornPathTest" + std::to_string(GetCurrentProcessId())).c_str(), 0);
    }
    RawValue Read() const { return ReadPath(HKEY_CURRENT_USER, environmentKey); }
    void Write(const RawValue& value) { WritePath(HKEY_CURRENT_USER, environmentKey, value); }
    // Three outcomes are told apart: true with text in added means an entry was written, true with
    // added empty means the folder was already there, and false means the addition was refused.
    bool Add(const std::string& what, String& added) {
        return AddPathValueEntry(HKEY_CURRENT_USER, environmentKey.c_str(), what.c_str(), added);
    }
    bool Remove(const String& entry) { return RemovePathValueEntry(HKEY_CURRENT_USER, environmentKey.c_str(), entry); }

    ScratchFolder scratch;
    std::string environmentKey, folder;
};

TEST_F(SearchPathTest, PathValueRoundTripsByteForByte) {
    // U+0416 in little-endian byte order, with its length given explicitly.
    std::string cyrillic = WideBytes("C:\\") + std::string("\x16\x04", 2);
    struct Case {
        const char* name;
        RawValue value;
    } cases[] = {
        {"expandable entries", {true, REG_EXPAND_SZ, WideBytes("%SystemRoot%\\system32;%SystemRoot%;C:\\Tools") + kZero}},
        {"plain text, trailing semicolon", {true, REG_SZ, WideBytes("C:\\A;") + kZero}},
        {"an entry outside the code page", {true, REG_EXPAND_SZ, WideBytes("C:\\A;") + cyrillic + WideBytes(";C:\\B") + kZero}},
        {"no terminator", {true, REG_EXPAND_SZ, WideBytes("C:\\A")}},
        {"bytes after the terminator", {true, REG_EXPAND_SZ, WideBytes("C:\\A") + kZero + WideBytes("x") + kZero}},
        {"empty", {true, REG_EXPAND_SZ, kZero}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        Write(c.value);
        // As the registry keeps it (a system may add the missing terminator).
        const RawValue before = Read();
        String added;
        // The folder goes in with a trailing backslash, and the entry reported back must come
        // without it.
        ASSERT_TRUE(Add(folder + "\\", added)) << c.name;
        EXPECT_EQ(folder, Str(added)) << c.name;
        RawValue after = Read();
        // An existing value keeps its type; a missing one is created as REG_EXPAND_SZ.
        EXPECT_EQ(c.value.present ? c.value.type : DWORD(REG_EXPAND_SZ), after.type) << c.name;
        // Counting stops at the first terminator, so in the row with bytes after the terminator
        // the new entry has to land before it.
        EXPECT_EQ(1, EntriesNaming(after, folder)) << c.name;

        String again;
        ASSERT_TRUE(Add(folder, again)) << c.name;
        EXPECT_EQ("", Str(again)) << c.name << ": never twice";
        EXPECT_TRUE(Read() == after) << c.name;

        // A value that was missing stays, empty.
        const RawValue expected = before.present ? before : RawValue{true, REG_EXPAND_SZ, kZero};
        // The reported entry is all the undo gets to work with; from it alone the earlier bytes
        // must come back, a trailing semicolon or bytes behind the terminator included.
        ASSERT_TRUE(Remove(added)) << c.name;
        EXPECT_TRUE(Read() == expected) << c.name;
        // Removing an entry that is no longer there counts as success, so an undo may be repeated.
        EXPECT_TRUE(Remove(added)) << c.name << ": nothing left to remove";
        EXPECT_TRUE(Read() == expected) << c.name;
    }
}

TEST_F(SearchPathTest, FolderAlreadyNamedIsNotAddedAgain) {
    // Set in this process's own environment, so that the row naming the variable can expand to the
    // folder.
    SetEnvironmentVariableA("LANTHORN_TEST_APP", folder.c_str());
    std::string upper = folder;
    // The cast matters for folder names with bytes above 127: toupper is undefined for negative
    // values.
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    const std::string shortName = Str(ShortPathName(folder.c_str()));
    const std::string values[] = {
        "C:\\X;" + upper,
        folder + "\\;C:\\X",
        "\"" + folder + "\"",
        "C:\\X;%LANTHORN_TEST_APP%",
        "C:\\X;" + shortName,
    };
    // On a volume that makes no short names both texts would be the same, and the short name row
    // would prove nothing.
    ASSERT_NE(folder, shortName) << "the short name is another text";
    for (const std::string& text : values) {
        RawValue value{true, REG_EXPAND_SZ, WideBytes(text) + kZero};
        Write(value);
        String added;
        ASSERT_TRUE(Add(folder, added)) << text;
        EXPECT_EQ("", Str(added)) << text;
        // Recognising the folder under another spelling must not rewrite the value in a tidier
        // form either.
        EXPECT_TRUE(Read() == value) << text;
    }
    // A longer folder's entry is another folder.
    Write({true, REG_EXPAND_SZ, WideBytes(folder + "2;" + folder.substr(0, folder.size() - 1)) + kZero});
    String added;
    // Neither "Lanthorn App2" nor "Lanthorn Ap" may pass for "Lanthorn App", so comparing only a
    // common beginning would fail here.
    ASSERT_TRUE(Add(folder, added));
    EXPECT_EQ(folder, Str(added));
}

TEST_F(SearchPathTest, WhatCannotBeAddedSafelyIsLeftAlone) {
    RawValue text{true, REG_EXPAND_SZ, WideBytes("C:\\A") + kZero};
    // Same bytes as the text value and a different type, so this row can only be refused because
    // of the type.
    RawValue binary{true, REG_BINARY, WideBytes("C:\\A") + kZero};
    struct Case {
        RawValue value;
        std::string folder;
    } cases[] = {
        {text, "C:\\Semi;colon"},  // would become two entries
        {text, "C:\\Quo\"te"},
        {text, "  "},
        {binary, folder},          // not a text value
    };
    for (const Case& c : cases) {
        Write(c.value);
        String added;
        EXPECT_FALSE(Add(c.folder, added)) << c.folder;
        EXPECT_EQ("", Str(added));
        EXPECT_TRUE(Read() == c.value) << c.folder;
    }
}

TEST_F(SearchPathTest, AutoexecLineRoundTripsByteForByte) {
    const std::string line = "PATH=%PATH%;C:\\PROGRA~1\\APP";
    // The REM row contains the whole line inside a longer one. That must not count as present, or
    // the append would be skipped.
    const std::string originals[] = {
        "",
        "@echo off\r\nSET TEMP=C:\\TEMP\r\n",
        "@echo off",  // no final line break
        "REM " + line + "\r\n",
    };
    String file = scratch / "autoexec.bat";
    for (const std::string& original : originals) {
        WriteBytes(file, original);
        String appended;
        ASSERT_TRUE(AppendAutoexecLine(file, line.c_str(), false, appended)) << original;
        std::string after = ReadBytes(file);
        // The reported text is exactly what was written, including a line break put in front when
        // the file did not end in one: "@echo off" gains a break, the line and a final break.
        EXPECT_EQ(original + Str(appended), after);
        // Accepts the line only at the start of the file or right after a line break, so the copy
        // behind "REM " does not satisfy the check.
        EXPECT_TRUE(Contains(after, "\n" + line + "\r\n") || after.find(line) == 0) << after;

        String again;
        ASSERT_TRUE(AppendAutoexecLine(file, line.c_str(), false, again));
        EXPECT_EQ("", Str(again)) << "never twice";

        // Taking out the reported text, not just the line, also removes the break put in front, so
        // "@echo off" ends without one again.
        ASSERT_TRUE(RemoveAutoexecLine(file, appended));
        EXPECT_EQ(original, ReadBytes(file));
    }

    // A missing file is created only when asked for; removing from it is no
    // failure.
    DeleteFileA(file.CStr());
    String appended;
    EXPECT_FALSE(AppendAutoexecLine(file, line.c_str(), false, appended));
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(RemoveAutoexecLine(file, ("\r\n" + line + "\r\n").c_str()));
    ASSERT_TRUE(AppendAutoexecLine(file, line.c_str(), true, appended));
    // An empty new file needs no break in front of the line.
    EXPECT_EQ(line + "\r\n", ReadBytes(file));
}

// An undo that cannot edit a recorded place asks the user to do it and
// keeps the record, so that a repeated uninstall run tries again.
TEST_F(SearchPathTest, UndoThatCannotEditKeepsTheRecordAndSaysWhatToRemove) {
    RegistryKey key;
    const std::string recordKey = "Software\\LanthornPathTest" + std::to_string(GetCurrentProcessId()) + "\\Record";
    ASSERT_NE(RegistryKey::OpenFailed, key.Open(HKEY_CURRENT_USER, recordKey.c_str(), 0, RegistryKey::ReadWriteAccess));
    const String notAFile = scratch / "Program Files";  // a folder: it cannot be opened as a file
    // Only the autoexec file and its text are filled in, so the message expected below speaks of
    // that place alone.
    WriteSearchPathRecord(key, {notAFile, "\r\nPATH=%PATH%;C:\\APP\r\n", ""});
    std::string message = Str(RemoveFromSearchPath(key));
    // The message names the bare folder, cut out of the recorded line: from "PATH=%PATH%;C:\APP"
    // between its line breaks the user is shown C:\APP.
    EXPECT_EQ("Unable to modify " + Str(notAFile) +
                  ".  You will need to manually remove C:\\APP from the PATH environment variable.\r\n\r\n",
              message);
    EXPECT_EQ(Str(notAFile), Str(ReadSearchPathRecord(key).autoexecFile));
    EXPECT_EQ("\r\nPATH=%PATH%;C:\\APP\r\n", Str(ReadSearchPathRecord(key).autoexecText));
}

// The whole step on the machine's own Path value and the boot drive's
// autoexec.bat, through the record in an uninstall key, and a second
// installation over the first.
TEST_F(SearchPathTest, InstallAndUndoOnTheMachine) {
    // Taken before anything is changed: this snapshot is both the expected result of the undo and
    // what gets written back at the end.
    const RawValue machineBefore = ReadPath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey);
    ASSERT_TRUE(machineBefore.present);
    const String autoexec = AutoexecPath();
    const bool hadAutoexec = PathExists(autoexec);
    const std::string autoexecKept = hadAutoexec ? ReadBytes(autoexec) : std::string();

    PrepareInstallation(folder.c_str(), (folder + "\\Uninstall").c_str(), "", SettingsFlag::AddToAutoexecPath);
    // The uninstall key's path ends in this name, and the second installation carries on the
    // record stored there, so the same name is set after each PrepareInstallation.
    Settings().productName = ("Lanthorn Path Test " + std::to_string(GetCurrentProcessId())).c_str();
    const std::string uninstallKey = std::string(UninstallKeyPath) + "\\" + Settings().productName.CStr();

    if (!hadAutoexec) {
        // Nothing reads autoexec.bat on this system: a missing one is not made.
        AddToSearchPath(CurrentRun());
        EXPECT_FALSE(PathExists(autoexec));
        EXPECT_EQ("", ErrorText());
        // The step has still added the folder to the machine's Path. Left there, the main pass
        // below would find it in place and have nothing to add.
        WritePath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, machineBefore);
        PrepareInstallation(folder.c_str(), (folder + "\\Uninstall").c_str(), "", SettingsFlag::AddToAutoexecPath);
        Settings().productName = ("Lanthorn Path Test " + std::to_string(GetCurrentProcessId())).c_str();
    }
    // Without a final line break the recorded text has to begin with one, which the expected
    // autoexecText below shows.
    const std::string autoexecBefore = "@echo off\r\nSET BLASTER=A220";  // no final line break
    WriteBytes(autoexec, autoexecBefore);

    AddToSearchPath(CurrentRun());
    EXPECT_EQ("", ErrorText());
    // A copy, because preparing the second installation starts another run while this record is
    // still needed for comparison.
    const SearchPathRecord first = CurrentRun().state.searchPathRecord;
    // The two places get different spellings: the registry entry is the long folder name, the
    // autoexec line the short one.
    const std::string shortLine = "PATH=%PATH%;" + Str(ShortPathName(folder.c_str()));
    EXPECT_EQ(folder, Str(first.pathEntry));
    EXPECT_EQ(Str(autoexec), Str(first.autoexecFile));
    EXPECT_EQ("\r\n" + shortLine + "\r\n", Str(first.autoexecText));
    RawValue machineAfter = ReadPath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey);
    EXPECT_EQ(machineBefore.type, machineAfter.type);
    EXPECT_EQ(1, EntriesNaming(machineAfter, folder));
    EXPECT_EQ(autoexecBefore + "\r\n" + shortLine + "\r\n", ReadBytes(autoexec));

    RegistryKey key;
    ASSERT_NE(RegistryKey::OpenFailed,
              key.Open(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, RegistryKey::ReadWriteAccess));
    // AddToSearchPath leaves its record in the run's state. Storing it in the uninstall key has to
    // happen before the second installation, which takes it over from there.
    WriteSearchPathRecord(key, first);

    // A second installation finds both in place: it adds nothing and keeps
    // the first one's record.
    PrepareInstallation(folder.c_str(), (folder + "\\Uninstall").c_str(), "", SettingsFlag::AddToAutoexecPath);
    Settings().productName = ("Lanthorn Path Test " + std::to_string(GetCurrentProcessId())).c_str();
    AddToSearchPath(CurrentRun());
    const SearchPathRecord second = CurrentRun().state.searchPathRecord;
    // If the second record came out empty because nothing was added this time, the uninstall would
    // leave the first installation's entry and line behind.
    EXPECT_EQ(Str(first.pathEntry), Str(second.pathEntry));
    EXPECT_EQ(Str(first.autoexecText), Str(second.autoexecText));
    EXPECT_TRUE(ReadPath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey) == machineAfter);
    EXPECT_EQ(autoexecBefore + "\r\n" + shortLine + "\r\n", ReadBytes(autoexec));
    WriteSearchPathRecord(key, second);

    // An empty result means that nothing is left for the user to remove by hand.
    EXPECT_EQ("", Str(RemoveFromSearchPath(key)));
    EXPECT_TRUE(ReadPath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey) == machineBefore);
    EXPECT_EQ(autoexecBefore, ReadBytes(autoexec));
    // After a successful undo the recorded values are deleted, unlike in the failing case above,
    // where they stay for another try.
    EXPECT_FALSE(key.ValueExists("PathEntry"));
    EXPECT_FALSE(key.ValueExists("PathAutoexecText"));
    EXPECT_FALSE(key.ValueExists("PathAutoexecFile"));
    // Nothing recorded: nothing to do.
    EXPECT_EQ("", Str(RemoveFromSearchPath(key)));
    // Closed before the deletion, since Windows keeps a deleted key alive until its last handle is
    // closed.
    key.CloseAll();

    RegistryKey cleanup;
    cleanup.DeleteKeyPath(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0);
    // Writes the saved value back only when the undo did not already restore it, so a failed
    // expectation above does not leave the machine's Path changed.
    if (!(ReadPath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey) == machineBefore))
        WritePath(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, machineBefore);
    // An autoexec.bat that was there gets its own bytes back; one that this test made is deleted.
    if (hadAutoexec) {
        WriteBytes(autoexec, autoexecKept);
    } else {
        DeleteFileA(autoexec.CStr());
    }
}

}  // namespace
