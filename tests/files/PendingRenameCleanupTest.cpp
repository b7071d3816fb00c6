// The clean-up of the pending restart operations after the file step: the
// list is written as raw UTF-16 by the test, cleaned against a set of
// installed files, and read back as raw bytes. Only the pairs that name an
// installed file go; every other pair stays byte for byte, and the source
// of a cancelled move goes to the recycle bin only when it is a plain full
// path to a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/install/PendingRenameCleanup.h"
#include "app/install/ProductFiles.h"
#include "support/WideBytes.h"
#include "system/DirectoryListing.h"
#include "system/FileSystem.h"

using namespace files_test;

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Pair {
    std::string source;       // UTF-16LE bytes
    std::string destination;  // UTF-16LE bytes; empty: a deletion
};

std::string ListBytes(const std::vector<Pair>& pairs) {
    std::string data;
    for (const Pair& pair : pairs) {
        data += pair.source + std::string(2, '\0');
        data += pair.destination + std::string(2, '\0');
    }
    return data + std::string(2, '\0');
}

void WriteList(const std::string& data) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key));
    RegSetValueExW(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
    RegCloseKey(key);
}

std::string ReadList() {
    std::string data;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return data;
    DWORD size = 0, type = 0;
    if (RegQueryValueExW(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.assign(size, '\0');
        RegQueryValueExW(key, kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
        data.resize(size);
    }
    RegCloseKey(key);
    return data;
}

class PendingRenameCleanupTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch / "App";
        CreateDirectoryA(app.CStr(), nullptr);
    }
    std::string In(const char* name) const { return Str(app) + "\\" + name; }
    std::string Nt(const char* name) const { return "\\??\\" + In(name); }

    PendingRenamesKept keep;
    ScratchFolder scratch;
    String app;
};

TEST_F(PendingRenameCleanupTest, OnlyPairsNamingInstalledFilesGoAndTheRestStaysByteForByte) {
    // The temporary sources of cancelled moves, and files a careless delete
    // would take with them.
    scratch.MakeFile("App\\a.tmp", "temp");
    scratch.MakeFile("App\\other.tmp", "someone else's");
    scratch.MakeFile("App\\sub\\inner.txt", "inside a folder");
    scratch.MakeFile("relative.tmp", "in the current folder");
    String previousFolder = CurrentDirectory();
    ASSERT_TRUE(ChangeCurrentFolder(scratch.Path()));

    std::string cyrillic = WideBytes("\\??\\C:\\Other\\") + std::string("\x16\x04", 2) + WideBytes(".tmp");
    std::vector<Pair> kept = {
        {WideBytes("\\??\\C:\\Other\\gone.txt"), ""},                         // another program's deletion
        {cyrillic, WideBytes("!\\??\\C:\\Other\\lib.dll")},                   // a name outside the code page
        {WideBytes(Nt("other.txt")), ""},                                     // not installed by us
        {WideBytes("\\??\\"), ""},                                            // an empty name: not ours to judge
        {WideBytes(Nt("a.tmp")), WideBytes("!" + Nt("kept.dll"))},                 // onto a file we did not write
        {WideBytes("\\??\\C:\\Other\\late.txt"), ""},                         // a deletion at the very end
    };
    std::vector<Pair> dropped = {
        {WideBytes(Nt("INSTALLED.txt")), ""},                  // deletion of an installed file (letter case)
        {WideBytes(Nt("a.tmp")), WideBytes("!" + Nt("a.dll"))},     // a move onto one: a.tmp is recycled
        {WideBytes(Nt("*.tmp")), WideBytes("!" + Nt("b.dll"))},     // a pattern as source: nothing is deleted
        {WideBytes("\\??\\relative.tmp"), WideBytes(Nt("c.dll"))},  // a relative source: nothing is deleted
        {WideBytes(Nt("sub")), WideBytes(Nt("d.dll"))},             // a folder as source: nothing is deleted
    };
    std::vector<Pair> list = {kept[0], kept[1], dropped[0], kept[2], dropped[1], kept[3],
                              dropped[2], dropped[3], kept[4], dropped[4], kept[5]};
    WriteList(ListBytes(list));

    PathSet installed;
    for (const char* name : {"installed.txt", "a.dll", "b.dll", "c.dll", "d.dll"}) installed.Add(In(name).c_str());
    String log;
    CleanPendingRenames(installed, &log);
    ChangeCurrentFolder(previousFolder);

    EXPECT_EQ(ListBytes(kept), ReadList());
    EXPECT_FALSE(PathExists(scratch / "App\\a.tmp")) << "the cancelled move's temporary file";
    EXPECT_TRUE(PathExists(scratch / "App\\other.tmp"));
    EXPECT_TRUE(PathExists(scratch / "App\\sub\\inner.txt"));
    EXPECT_TRUE(PathExists(scratch / "relative.tmp"));

    std::string text = Str(log);
    EXPECT_EQ(0u, text.find("\r\n")) << text;
    EXPECT_TRUE(Contains(text, "File \"" + In("INSTALLED.txt") +
                                   "\" was removed from the list of pending deletions.\r\n"))
        << text;
    EXPECT_TRUE(Contains(text, "File \"" + In("a.dll") + "\" was removed from the list of pending moves.\r\n")) << text;
    EXPECT_TRUE(Contains(text, "Ignoring delayed deletion: C:\\Other\\gone.txt\r\n")) << text;
    EXPECT_TRUE(Contains(text, "Ignoring delayed move: " + In("kept.dll") + "\r\n")) << text;
}

TEST_F(PendingRenameCleanupTest, ListWithoutInstalledFilesIsNotWritten) {
    // An odd number of strings: written back, it would gain an empty one.
    std::string data = WideBytes("\\??\\C:\\Other\\x.tmp") + std::string(2, '\0') + WideBytes("\\??\\C:\\Other\\x.dll") +
                       std::string(2, '\0') + WideBytes("\\??\\C:\\Other\\odd") + std::string(4, '\0');
    WriteList(data);
    PathSet installed;
    installed.Add(In("a.dll").c_str());
    CleanPendingRenames(installed, nullptr);
    EXPECT_EQ(data, ReadList());
}

// A file of this run that another program holds is replaced at the restart:
// the clean-up that follows the file step keeps that move.
TEST_F(PendingRenameCleanupTest, TheRunsOwnReplacementAtRestartStays) {
    PrepareInstallation(app, app + "\\Uninstall", scratch / "Shared", 0);
    String target = scratch.MakeFile("App\\busy.dll", "old bytes");
    SetLastWrite(target, DateTime{2020, 1, 1, 0, 0, 0});
    FileHolder holder(target);
    ASSERT_TRUE(holder.IsHeld());
    Install(BuildArchive({File("busy.dll", "new bytes", 9), File("free.txt", "free")}));
    holder.Release();
    ASSERT_TRUE(CurrentRun().Has(SettingsFlag::RestartNeeded));
    ASSERT_TRUE(Installed(app + "\\free.txt"));

    CleanPendingRenames(CurrentRun().state.installedFiles, &CurrentRun().log.logText);
    bool scheduled = false;
    for (const auto& pair : PendingRenames()) {
        if (Contains(pair.second, Str(target))) scheduled = true;
    }
    EXPECT_TRUE(scheduled) << LogText();
    for (const std::string& name : FilesIn(app)) {
        if (name != "busy.dll" && name != "free.txt") DeleteFileA((Str(app) + "\\" + name).c_str());
    }
}

}  // namespace
