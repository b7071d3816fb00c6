// The installation's journal on its own: the changes of a run, recorded by
// the helpers the steps use and by the registry's observer, are undone by
// the rollback - from the records in memory, and from the journal's file as
// a run ended from outside leaves it - so that the scratch folder (contents,
// attributes, times), the registry and the pending rename list are as they
// were. The commit's clean-up deletes the backups and the journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/common/RunContext.h"
#include "app/install/ProductFiles.h"
#include "app/journal/Journal.h"
#include "app/journal/Rollback.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/PendingRenameList.h"
#include "system/RegistryKey.h"
#include "system/Windows.h"

using namespace files_test;

namespace {

std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// Every file and folder below a folder with its bytes, attributes and
// last-write time.
void FilesBelow(const String& folder, std::vector<std::string>& out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Str(folder) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const String path = JoinPath(folder, name.c_str());
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.push_back(Str(path) + " attributes " + std::to_string(found.dwFileAttributes) +
                      (isFolder ? std::string() : " time " + std::to_string(found.ftLastWriteTime.dwLowDateTime) +
                                                      " bytes " + ReadBytes(path)));
        if (isFolder) FilesBelow(path, out);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Every key and value below HKCU\path.
void ValuesBelow(const std::string& path, std::vector<std::string>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out.push_back(path);
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[1024];
        DWORD nameSize = sizeof(name), dataSize = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        out.push_back(path + "|" + name + "|" + std::to_string(type) + "|" +
                      std::string(reinterpret_cast<char*>(data), dataSize));
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& sub : subKeys) ValuesBelow(path + "\\" + sub, out);
}

std::vector<std::string> PendingEntries() {
    std::vector<std::string> entries;
    PendingRenameList list;
    list.Load();
    for (int32 pair = 0; pair < list.Count(); ++pair) {
        entries.push_back(Str(list.SourceData(pair)) + "|" + Str(list.DestinationData(pair)));
    }
    return entries;
}

class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch.MakeDirectory("App");
        uninstall = scratch.MakeDirectory("App\\Uninstall");
        key = "Software\\LanthornJournalTest" + std::to_string(GetCurrentProcessId());
        PrepareInstallation(app, uninstall, String(), SettingsFlag::OverwriteReadOnly);
        journalPath = JoinPath(uninstall, JournalFileName("Lanthorn Test Product"));
    }
    void TearDown() override {
        CurrentRun().journal = nullptr;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }

    void Begin(Journal& journal) {
        ASSERT_TRUE(journal.Begin(journalPath, nullptr, Settings(), Array<AutoCloseEntry>(), app, uninstall,
                                  S("HKEY_CURRENT_USER\\" + key + "\\Product")));
        CurrentRun().journal = &journal;
    }

    static String S(const std::string& s) { return String(s.c_str()); }
    std::vector<std::string> State() {
        std::vector<std::string> state;
        FilesBelow(app, state);
        ValuesBelow(key, state);
        std::vector<std::string> pending = PendingEntries();
        state.insert(state.end(), pending.begin(), pending.end());
        std::sort(state.begin(), state.end());
        return state;
    }

    // One change of every kind the steps make, each recorded first.
    void ChangeEverything(const Journal& journal) {
        RunContext& run = CurrentRun();
        ASSERT_TRUE(MakeFolders(run, app + "\\new\\deeper"));
        ASSERT_TRUE(KeepBeforeWriting(run, app + "\\new\\deeper\\made.txt"));
        WriteBytes(app + "\\new\\deeper\\made.txt", "made by the run");
        // Replaced through the file step's own path: read-only and hidden,
        // with a time of its own; it must come back with all of them.
        bool replacedAtRestart = false;
        const DateTime time = {2022, 3, 4, 5, 6, 7};
        ASSERT_TRUE(WriteProductFile(run, app + "\\kept.txt", "new bytes", 9, time, run.log.errorText, 0xFFFFFFFF,
                                     true, replacedAtRestart));
        EXPECT_EQ("new bytes", ReadBytes(app + "\\kept.txt"));
        // A new file through the same path, made in its place, then written
        // once more (a second record of that name): the second bytes replace
        // the first, dated, and nothing is left beside it.
        const String fresh = app + "\\new\\deeper\\fresh.txt";
        ASSERT_TRUE(WriteProductFile(run, fresh, "first", 5, time, run.log.errorText, 0xFFFFFFFF, false,
                                     replacedAtRestart));
        ASSERT_TRUE(WriteProductFile(run, fresh, "second", 6, time, run.log.errorText, 0xFFFFFFFF, false,
                                     replacedAtRestart));
        EXPECT_EQ("second", ReadBytes(fresh));
        const DateTime freshTime = LastWrite(fresh);
        EXPECT_TRUE(freshTime.year == time.year && freshTime.month == time.month && freshTime.day == time.day &&
                    freshTime.hour == time.hour && freshTime.minute == time.minute && freshTime.second == time.second);
        std::vector<std::string> deeper = FilesIn(app + "\\new\\deeper");
        std::sort(deeper.begin(), deeper.end());
        EXPECT_EQ((std::vector<std::string>{"fresh.txt", "made.txt"}), deeper);
        ASSERT_TRUE(DeleteUntilCommit(run, app + "\\deleted.txt"));
        EXPECT_FALSE(PathExists(app + "\\deleted.txt"));
        // Edited in place (as Desktop.ini and autoexec.bat are).
        ASSERT_TRUE(KeepBeforeWriting(run, app + "\\edited.ini", true));
        ASSERT_TRUE(AppendToFile(app + "\\edited.ini", "added=1\r\n"));
        // The registry, through the observer: a key made with a value below
        // it, a value changed, one deleted, one added.
        RegistryKey made;
        ASSERT_NE(RegistryKey::OpenFailed,
                  made.Open(HKEY_CURRENT_USER, (key + "\\Made\\Sub").c_str(), 0, RegistryKey::ReadWriteAccess));
        made.WriteString("Inside", "x", 0);
        RegistryKey existing;
        ASSERT_NE(RegistryKey::OpenFailed,
                  existing.Open(HKEY_CURRENT_USER, key.c_str(), RegistryKey::OpenOnly, RegistryKey::ReadWriteAccess));
        existing.WriteString("Existing", "new", 0);
        existing.WriteString("Existing", "newer", 0);  // the earlier form is recorded once
        existing.DeleteValue("Number");
        existing.WriteInteger("Added", 7, 0);
        // For the restart: a replacement and a deletion.
        String source;
        ASSERT_TRUE(WriteTempFileBeside(app + "\\busy.dll", "new dll", 7, &source));
        ASSERT_TRUE(RecordChange(run, RestartMoveRecord, ShortPathName(source), app + "\\busy.dll"));
        ASSERT_TRUE(ReplaceFileAtRestart(ShortPathName(source), app + "\\busy.dll"));
        ASSERT_TRUE(RecordChange(run, RestartDeleteRecord, app + "\\gone.dll"));
        ASSERT_TRUE(RemoveFile(app + "\\gone.dll", AtRestart));
        // What a run ended from outside left beside a target.
        String stray;
        ASSERT_TRUE(WriteTempFileBeside(app + "\\kept.txt", "half", 4, &stray));
        EXPECT_FALSE(journal.Failed());
    }

    // What the run finds.
    void MakeMachine() {
        WriteBytes(app + "\\kept.txt", "the user's old bytes");
        SetLastWrite(app + "\\kept.txt", DateTime{2020, 1, 1, 0, 0, 0});
        SetFileAttributesA((app + "\\kept.txt").CStr(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        WriteBytes(app + "\\deleted.txt", "deleted by a rule");
        WriteBytes(app + "\\edited.ini", "[section]\r\n");
        WriteBytes(app + "\\busy.dll", "old dll");
        WriteBytes(app + "\\gone.dll", "old");
        HKEY handle = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                                 &handle, nullptr));
        RegSetValueExA(handle, "Existing", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
        DWORD five = 5;
        RegSetValueExA(handle, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof(five));
        RegCloseKey(handle);
    }

    PendingRenamesKept keep;
    ScratchFolder scratch;
    String app, uninstall, journalPath;
    std::string key;
};

TEST_F(JournalTest, RollbackPutsBackEveryKindOfChange) {
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from the journal's file" : "from the records in memory");
        MakeMachine();
        const std::vector<std::string> before = State();
        Journal journal;
        Begin(journal);
        ChangeEverything(journal);
        Array<JournalRecord> records = journal.Records();
        if (fromFile) {
            // As a run ended from outside leaves it: written, never flushed
            // or closed.
            ASSERT_TRUE(LoadJournal(journalPath, records));
            EXPECT_EQ(journal.Records().Count(), records.Count());
        }
        journal.Stop();
        String log;
        EXPECT_EQ(0, RollBack(records, journalPath, String(), log)) << log.CStr();
        EXPECT_FALSE(PathExists(journalPath));
        EXPECT_EQ(before, State()) << log.CStr();
    }
}

// After the commit point the backups go and the journal with them; what the
// run wrote stays.
TEST_F(JournalTest, CommitDeletesTheBackupsAndTheJournal) {
    MakeMachine();
    Journal journal;
    Begin(journal);
    ChangeEverything(journal);
    ASSERT_TRUE(journal.Commit());
    Array<JournalRecord> records;
    ASSERT_TRUE(LoadJournal(journalPath, records));
    EXPECT_TRUE(IsCommitted(records));
    FinishCommit(journal.Records(), journalPath);
    for (const std::string& name : FilesIn(app)) EXPECT_EQ(std::string::npos, name.find(".bak")) << name;
    EXPECT_FALSE(PathExists(journalPath));
    EXPECT_EQ("new bytes", ReadBytes(app + "\\kept.txt"));
    EXPECT_FALSE(PathExists(app + "\\deleted.txt"));
    EXPECT_EQ("made by the run", ReadBytes(app + "\\new\\deeper\\made.txt"));
    EXPECT_EQ("second", ReadBytes(app + "\\new\\deeper\\fresh.txt"));
}

// The program that runs is never removed nor replaced by the rollback (its
// own removal takes it): its backup goes instead.
TEST_F(JournalTest, RollbackLeavesTheProgramThatRuns) {
    WriteBytes(app + "\\Uninstall\\Uninstall.exe", "previous uninstaller");
    Journal journal;
    Begin(journal);
    RunContext& run = CurrentRun();
    ASSERT_TRUE(KeepBeforeWriting(run, app + "\\Uninstall\\Uninstall.exe"));
    WriteBytes(app + "\\Uninstall\\Uninstall.exe", "this run's uninstaller");
    ASSERT_TRUE(KeepBeforeWriting(run, app + "\\made.exe"));
    WriteBytes(app + "\\made.exe", "made");
    journal.Stop();
    String log;
    EXPECT_EQ(0, RollBack(journal.Records(), journalPath, app + "\\Uninstall\\Uninstall.exe", log)) << log.CStr();
    EXPECT_EQ("this run's uninstaller", ReadBytes(app + "\\Uninstall\\Uninstall.exe"));
    EXPECT_EQ((std::vector<std::string>{"Uninstall.exe"}), FilesIn(app + "\\Uninstall"));
    EXPECT_FALSE(PathExists(app + "\\made.exe"));
}

}  // namespace
