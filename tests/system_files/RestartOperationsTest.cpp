// Operations for the next restart: deletions and replacements land in the
// system's pending rename list with the exact entries, the list is read and
// written back without harm to anything else in it, and the "wininit.ini"
// section is written the way the restart rename file wants it. The list and
// the file are restored to what they were before each test.
#include <gtest/gtest.h>

#include <string>

#include "ScratchFolder.h"
#include "support/UnicodeNames.h"
#include "support/WideBytes.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/PendingRenameList.h"

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

// The raw value, or nothing when it does not exist.
bool ReadRawValue(std::string& data, DWORD& type) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data.assign(size, '\0');
        status = RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
        data.resize(size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void WriteRawValue(const std::string& data, DWORD type) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, kPendingValue, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                            static_cast<DWORD>(data.size())));
    RegCloseKey(key);
}

void DeleteRawValue() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kPendingValue);
    RegCloseKey(key);
}

std::string Bytes(const String& data) { return std::string(data.CStr(), static_cast<size_t>(data.Length())); }

// Keeps the pending rename list (and the Windows directory's wininit.ini)
// as they were: the restart that would carry them out must not find this
// test's entries.
class RestartOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadValue_ = ReadRawValue(savedValue_, savedType_);
        wininit_ = JoinPath(WindowsDirectory(), "wininit.ini");
        hadWininit_ = PathExists(wininit_);
        if (hadWininit_) savedWininit_ = ReadBytes(wininit_);
    }
    void TearDown() override {
        if (hadValue_) WriteRawValue(savedValue_, savedType_);
        else DeleteRawValue();
        if (hadWininit_) WriteBytes(wininit_, savedWininit_);
        else DeleteFileA(wininit_.CStr());
    }

    // The list's entries as they are now.
    PendingRenameList Current() {
        PendingRenameList list;
        EXPECT_TRUE(list.Load());
        return list;
    }

    bool hadValue_ = false;
    std::string savedValue_;
    DWORD savedType_ = REG_MULTI_SZ;
    String wininit_;
    bool hadWininit_ = false;
    std::string savedWininit_;
};

TEST_F(RestartOperationsTest, DeletionAtRestartIsOneEntryWithAnEmptyDestination) {
    ScratchFolder scratch;
    String path = scratch.MakeFile("locked.dll", "old");
    int32 before = Current().Count();
    ASSERT_TRUE(RemoveFile(path, AtRestart));
    EXPECT_EQ("old", ReadBytes(path));  // nothing happens before the restart

    PendingRenameList list = Current();
    ASSERT_EQ(before + 1, list.Count());
    int32 last = list.Count() - 1;
    EXPECT_EQ(WideBytes(std::string("\\??\\") + path.CStr()), Bytes(list.SourceData(last)));
    EXPECT_TRUE(list.IsDeletion(last));
    EXPECT_EQ(0, list.DestinationData(last).Length());
    EXPECT_STREQ((String("\\??\\") + path).CStr(), list.Source(last).CStr());
}

TEST_F(RestartOperationsTest, ReplacementAtRestartKeepsTheTargetUntilThen) {
    ScratchFolder scratch;
    String target = scratch.MakeFile("app\\program.dll", "old program");
    String source;
    ASSERT_TRUE(WriteTempFileBeside(target, "new program", 11, &source));
    int32 before = Current().Count();

    SetLastError(0);
    ASSERT_TRUE(ReplaceFileAtRestart(source, target));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BUSY), GetLastError());
    EXPECT_EQ("old program", ReadBytes(target));
    EXPECT_EQ("new program", ReadBytes(source));

    PendingRenameList list = Current();
    ASSERT_EQ(before + 1, list.Count());
    int32 last = list.Count() - 1;
    EXPECT_EQ(WideBytes(std::string("\\??\\") + source.CStr()), Bytes(list.SourceData(last)));
    EXPECT_EQ(WideBytes(std::string("!\\??\\") + target.CStr()), Bytes(list.DestinationData(last)));
    EXPECT_FALSE(list.IsDeletion(last));

    // A target that does not exist yet is fine as well.
    String fresh = scratch / "app\\new.dll";
    ASSERT_TRUE(ReplaceFileAtRestart(source, fresh));
    EXPECT_EQ(before + 2, Current().Count());
}

// Names of any script reach the list as the UTF-16 they are.
TEST_F(RestartOperationsTest, NamesOfEveryScriptAtRestart) {
    ScratchFolder scratch;
    for (const auto& name : test_support::UnicodeNames()) {
        SCOPED_TRACE(name.script);
        String folder = scratch / name.text.c_str();
        ASSERT_TRUE(CreateDirectories(folder));
        String target = JoinPath(folder, String(name.text.c_str()) + ".dll");
        ASSERT_EQ(FileErrorCode::Success, WriteFileFromString(target, "old"));
        String source;
        ASSERT_TRUE(WriteTempFileBeside(target, "new", 3, &source));
        ASSERT_TRUE(ReplaceFileAtRestart(source, target));
        ASSERT_TRUE(RemoveFile(source, AtRestart));

        PendingRenameList list = Current();
        ASSERT_GE(list.Count(), 2);
        const int32 replacement = list.Count() - 2, deletion = list.Count() - 1;
        std::wstring wideTarget = test_support::WideOf(std::string("!\\??\\") + target.CStr());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(wideTarget.data()), 2 * wideTarget.size()),
                  Bytes(list.DestinationData(replacement)));
        EXPECT_STREQ((String("!\\??\\") + target).CStr(), list.Destination(replacement).CStr());
        EXPECT_STREQ((String("\\??\\") + source).CStr(), list.Source(deletion).CStr());
        EXPECT_TRUE(list.IsDeletion(deletion));
    }
}

TEST_F(RestartOperationsTest, ReplacementRefusals) {
    ScratchFolder scratch;
    String source = scratch.MakeFile("new.dll", "new");
    String target = scratch.MakeFile("old.dll", "old");
    int32 before = Current().Count();

    SetLastError(0);
    EXPECT_FALSE(ReplaceFileAtRestart(scratch / "missing.tmp", target));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(ReplaceFileAtRestart("", target));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(ReplaceFileAtRestart(source, " "));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_TRUE(ReplaceFileAtRestart(source, source));  // nothing to do
    // A restart-time move cannot cross volumes: never registered.
    String otherDrive = target;
    otherDrive.CharRef(0) = target.CharAt(0) == 'Q' ? 'R' : 'Q';
    EXPECT_FALSE(ReplaceFileAtRestart(source, otherDrive));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SAME_DEVICE), GetLastError());

    EXPECT_EQ(before, Current().Count());
    EXPECT_EQ("old", ReadBytes(target));
}

TEST_F(RestartOperationsTest, ListKeepsOtherEntriesByteForByte) {
    // Another program's entries: a deletion, a move, a name outside every
    // single code page (U+0416, U+4E2D) and a deletion as the last pair.
    std::string foreign = WideBytes("\\??\\C:\\Other\\gone.dll") + std::string(4, '\0') + WideBytes("\\??\\C:\\Other\\new.tmp") +
                          std::string(2, '\0') + WideBytes("!\\??\\C:\\Other\\app.exe") + std::string(2, '\0') +
                          WideBytes("\\??\\C:\\") + std::string("\x16\x04\x2d\x4e", 4) + std::string(6, '\0');
    WriteRawValue(foreign, REG_MULTI_SZ);

    PendingRenameList list = Current();
    ASSERT_EQ(3, list.Count());
    EXPECT_TRUE(list.IsDeletion(0));
    EXPECT_STREQ("!\\??\\C:\\Other\\app.exe", list.Destination(1).CStr());
    EXPECT_TRUE(list.IsDeletion(2));
    EXPECT_STREQ("\\??\\C:\\Ж中", list.Source(2).CStr());

    // Written back unchanged: the same bytes.
    ASSERT_TRUE(list.Save());
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(ReadRawValue(data, type));
    EXPECT_EQ(foreign, data);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);

    // The system adds our deletion; taking it out again leaves the other
    // program's bytes exactly as they were.
    ScratchFolder scratch;
    String path = scratch.MakeFile("ours.dll", "x");
    ASSERT_TRUE(RemoveFile(path, AtRestart));
    list = Current();
    ASSERT_EQ(4, list.Count());
    list.Remove(3);
    ASSERT_TRUE(list.Save());
    ASSERT_TRUE(ReadRawValue(data, type));
    EXPECT_EQ(foreign, data);

    // Removing a pair in the middle keeps the rest, deletions included.
    list.Remove(1);
    ASSERT_TRUE(list.Save());
    ASSERT_TRUE(ReadRawValue(data, type));
    std::string expected = WideBytes("\\??\\C:\\Other\\gone.dll") + std::string(4, '\0') + WideBytes("\\??\\C:\\") +
                           std::string("\x16\x04\x2d\x4e", 4) + std::string(6, '\0');
    EXPECT_EQ(expected, data);

    // A missing value is an empty list.
    DeleteRawValue();
    list = Current();
    EXPECT_EQ(0, list.Count());
}

TEST_F(RestartOperationsTest, WininitRenameSection) {
    DeleteFileA(wininit_.CStr());
    ASSERT_TRUE(ScheduleRestartRename("NUL", "C:\\OLD.DLL"));
    EXPECT_EQ("\r\n[rename]\r\nNUL=C:\\OLD.DLL", ReadBytes(wininit_));
    ASSERT_TRUE(ScheduleRestartRename("C:\\APP.DLL", "C:\\QVT1.TMP"));
    EXPECT_EQ("\r\n[rename]\r\nC:\\APP.DLL=C:\\QVT1.TMP\r\nNUL=C:\\OLD.DLL", ReadBytes(wininit_));

    WriteBytes(wininit_, "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\A\r\n[other]\r\ny=1");
    ASSERT_TRUE(ScheduleRestartRename("NUL", "C:\\B"));
    EXPECT_EQ("[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\B\r\nNUL=C:\\A\r\n[other]\r\ny=1", ReadBytes(wininit_));

    SetLastError(5);
    EXPECT_FALSE(ScheduleRestartRename("", "C:\\B"));
    EXPECT_EQ(0u, GetLastError());
    EXPECT_FALSE(ScheduleRestartRename("NUL", " "));

    // Held by another program: nothing is scheduled, nothing is lost.
    FileHolder holder(wininit_);
    ASSERT_TRUE(holder.IsHeld());
    EXPECT_FALSE(ScheduleRestartRename("NUL", "C:\\C"));
    holder.Release();
    EXPECT_EQ("[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\B\r\nNUL=C:\\A\r\n[other]\r\ny=1", ReadBytes(wininit_));
}

// What a run registered for the restart is taken back whole: the list and
// "wininit.ini" are as they were, another program's entries included.
TEST_F(RestartOperationsTest, CancelledOperationsLeaveTheListAsItWas) {
    std::string foreign = WideBytes("\\??\\C:\\Other\\gone.dll") + std::string(4, '\0') +
                          WideBytes("\\??\\C:\\Other\\new.tmp") + std::string(2, '\0') +
                          WideBytes("!\\??\\C:\\Other\\app.exe") + std::string(4, '\0');
    WriteRawValue(foreign, REG_MULTI_SZ);
    const std::string ini = "[boot]\r\nshell=x\r\n[rename]\r\nNUL=C:\\OTHER.DLL\r\n";
    WriteBytes(wininit_, ini);

    ScratchFolder scratch;
    String gone = scratch.MakeFile("gone.dll", "old");
    String target = scratch.MakeFile("app.dll", "old");
    String source;
    ASSERT_TRUE(WriteTempFileBeside(target, "new", 3, &source));
    ASSERT_TRUE(RemoveFile(gone, AtRestart));
    ASSERT_TRUE(ReplaceFileAtRestart(source, target));
    // Where only wininit.ini works, the same operations land there.
    ASSERT_TRUE(ScheduleRestartRename("NUL", ShortPathName(gone)));
    ASSERT_TRUE(ScheduleRestartRename(ShortPathName(target), ShortPathName(source)));
    ASSERT_EQ(4, Current().Count());
    EXPECT_TRUE(IsPendingRestartSource(source));

    EXPECT_TRUE(CancelRestartOperation(source, target));
    EXPECT_TRUE(CancelRestartOperation(gone, ""));
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(ReadRawValue(data, type));
    EXPECT_EQ(foreign, data);
    EXPECT_EQ(ini, ReadBytes(wininit_));
    EXPECT_FALSE(IsPendingRestartSource(source));
}

// The sweep of stray files beside targets keeps the one that waits to
// replace its target at the restart: without it the restart would keep the
// old file.
TEST_F(RestartOperationsTest, SweepKeepsTheSourceOfAPendingReplacement) {
    ScratchFolder scratch;
    String target = scratch.MakeFile("app.dll", "old");
    String pending, stray;
    ASSERT_TRUE(WriteTempFileBeside(target, "new", 3, &pending));
    ASSERT_TRUE(WriteTempFileBeside(target, "left by a killed run", 20, &stray));
    ASSERT_TRUE(ReplaceFileAtRestart(ShortPathName(pending), target));
    String backup = BackupNameBeside(target);
    ASSERT_FALSE(IsTempFileBesideName(FileNameOf(backup).CStr()));
    WriteBytes(backup, "the old file, kept until the commit");

    EXPECT_EQ(1, RemoveStaleTempFiles(scratch.Path()));
    EXPECT_FALSE(PathExists(stray));
    EXPECT_EQ("new", ReadBytes(pending));
    EXPECT_TRUE(PathExists(backup));
}

}  // namespace
