// The final report and Install.LOG: what is shown at the end (question,
// summary or completion box, nothing in automatic mode), when a section is
// written and how it reads, one section per run, the hour of the install
// date, the crash routine, and the viewer that opens the log.
#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "app/common/CrashReport.h"
#include "app/common/InstallLog.h"
#include "support/TestRun.h"
#include "resources/ResourceIds.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"

namespace {

using namespace records;
using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::TemporaryFolder;

const DateTime kTime = {2024, 3, 5, 14, 7, 9};

// What a test gives the run before the final report: the uninstall folder,
// the version found installed and the log texts so far.
String g_uninstallFolder, g_existingVersion, g_logText, g_errorText;
RunContext* g_lastRun = nullptr;

// A run over the settings and options as the test left them, with those
// values.
RunContext& NewRun() {
    RunContext& run = test_support::NewRun(Options());
    run.choices.uninstallFolder = g_uninstallFolder;
    run.choices.existingVersion = g_existingVersion;
    run.log.logText = g_logText;
    run.log.errorText = g_errorText;
    g_lastRun = &run;
    return run;
}

class InstallLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        g_uninstallFolder = folder_.Path().c_str();
        g_existingVersion.Clear();
        g_logText.Clear();
        g_errorText.Clear();
        Options().installDirectory = "C:\\Program Files\\Tool";
        Settings().productName = "Tool";
        SetString(StringRow::InstallErrors, "There were errors. See %s?");
        SetInstallLogTimeForTests(&kTime);
    }
    void TearDown() override { ResetRun(); }

    std::string LogPath() const { return folder_.File("Install.LOG"); }
    std::string Log() const { return ReadWholeFile(LogPath()); }
    // The header for kTime with the settings of the test.
    static std::string Header(const char* lines) {
        return std::string("\r\nInstallation log for: Tool\r\nInstall date: 5-Mar-2024 2:07:09p\r\n") + lines +
               "Operating system: " + DescribeOs(0).CStr() + "\r\n\r\n";
    }
    // FinalReport on a thread of its own; true when it came back without
    // anything being answered (nothing was shown).
    static bool ReportsSilently(bool showMessages, const char* errors) {
        Worker worker([=] { FinalReport(NewRun(), false, showMessages, String(errors)); });
        bool returned = worker.Join(15000);
        if (!returned) {
            CloseWindows("S41");
            CloseWindows("S43");
        }
        return returned;
    }

    TemporaryFolder folder_{"records-log-"};
};

TEST_F(InstallLogTest, NoLogWithoutErrorsAndWithoutAlwaysWriteLog) {
    // Interactive: the completion box (nothing to offer: the log view offer
    // goes when no log is written).
    Settings().flags |= SettingsFlag::OfferLogView;
    Worker worker([] { FinalReport(NewRun(), false, true, String()); });
    HWND box = WaitForWindow("S43");
    ASSERT_TRUE(box != nullptr);
    EXPECT_EQ("S42", ControlText(box, 0xFFFF));
    EXPECT_TRUE(GetDlgItem(box, IDC_VIEW_LOG) == nullptr);  // a message box, not the summary
    Press(box, IDOK);
    ASSERT_TRUE(worker.Join());
    EXPECT_FALSE(g_lastRun->Has(SettingsFlag::OfferLogView));
    EXPECT_FALSE(FileExists(LogPath()));

    // Automatic, and with NoFinalMessage: nothing shown, nothing written.
    Options().automatic = true;
    EXPECT_TRUE(ReportsSilently(true, ""));
    Options().automatic = false;
    Settings().flags |= SettingsFlag::NoFinalMessage;
    EXPECT_TRUE(ReportsSilently(true, ""));
    EXPECT_FALSE(FileExists(LogPath()));
}

TEST_F(InstallLogTest, ErrorsInAutomaticModeAreWrittenAndNotShown) {
    Options().automatic = true;
    Settings().flags |= SettingsFlag::CreateUninstaller;
    Settings().productVersion = "2.1";
    g_existingVersion = "1.0";
    g_logText = "Deleted file: C:\\old.txt\r\n";
    EXPECT_TRUE(ReportsSilently(true, "S31 C:\\Tool\\a.dll\r\nAccess denied.\r\n\r\n"));
    EXPECT_EQ(Header("Install type: New\r\nInstall location: C:\\Program Files\\Tool\r\nInstaller version: 22.0\r\n"
                     "Product version: 2.1\r\nOverwriting version: 1.0\r\n") +
                  "Deleted file: C:\\old.txt\r\n\r\nS31 C:\\Tool\\a.dll\r\nAccess denied.\r\n\r\n",
              Log());
}

TEST_F(InstallLogTest, SuccessSectionsOnePerRun) {
    Options().automatic = true;
    Settings().flags |= SettingsFlag::AlwaysWriteLog | SettingsFlag::CreateUninstaller;
    // Without logText the header is followed by the error section at once.
    FinalReport(NewRun(), true, true, String());
    std::string first = Header("Install type: Reinstall\r\nInstall location: C:\\Program Files\\Tool\r\n"
                               "Installer version: 22.0\r\n") +
                        "S43\r\n\r\n";
    EXPECT_EQ(first, Log());

    g_logText = "\r\nRunning Pre-Installation Batch...\r\nhello\r\n\r\n";
    Settings().flags &= ~SettingsFlag::CreateUninstaller;
    FinalReport(NewRun(), false, true, String());
    std::string second = Header("Install location: C:\\Program Files\\Tool\r\nInstaller version: 22.0\r\n") +
                         "\r\nRunning Pre-Installation Batch...\r\nhello\r\n\r\n\r\nS43\r\n\r\n";
    EXPECT_EQ(first + second, Log());
}

TEST_F(InstallLogTest, ErrorsAskWhetherToViewTheLog) {
    std::string question;
    Worker worker([] { FinalReport(NewRun(), false, true, String("Failed.\r\n\r\n")); });
    HWND box = WaitForWindow("S41");
    ASSERT_TRUE(box != nullptr);
    EXPECT_EQ("There were errors. See " + LogPath() + "?", ControlText(box, 0xFFFF));
    Press(box, IDNO);
    ASSERT_TRUE(worker.Join());
    EXPECT_NE(std::string::npos, Log().find("\r\n\r\nFailed.\r\n\r\n"));
}

TEST_F(InstallLogTest, SummaryShownWhenItHasSomethingToOffer) {
    Settings().flags |= SettingsFlag::AlwaysWriteLog | SettingsFlag::OfferLogView;
    Worker worker([] { FinalReport(NewRun(), false, true, String()); });
    HWND dialog = WaitForWindow("S43");
    ASSERT_TRUE(dialog != nullptr);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_VIEW_LOG)));
    Press(dialog, IDC_NEXT);
    ASSERT_TRUE(worker.Join());

    // A restart pending: the completion box instead of the summary.
    Settings().flags |= SettingsFlag::RestartNeeded;
    Worker again([] { FinalReport(NewRun(), false, true, String()); });
    HWND box = WaitForWindow("S43");
    ASSERT_TRUE(box != nullptr);
    EXPECT_TRUE(GetDlgItem(box, IDC_VIEW_LOG) == nullptr);
    Press(box, IDOK);
    ASSERT_TRUE(again.Join());
}

TEST_F(InstallLogTest, InstallDateHourForms) {
    struct Case {
        int32 hour, minute, second;
        const char* text;
    } cases[] = {
        {0, 5, 9, "Install date: 5-Mar-2024 12:05:09a\r\n"},
        {11, 59, 59, "Install date: 5-Mar-2024 11:59:59a\r\n"},
        {12, 0, 0, "Install date: 5-Mar-2024 12:00:00p\r\n"},
        {23, 0, 1, "Install date: 5-Mar-2024 11:00:01p\r\n"},
    };
    for (const Case& c : cases) {
        DateTime time = {2024, 3, 5, c.hour, c.minute, c.second};
        std::string header = InstallLogHeader(NewRun(), false, time).CStr();
        EXPECT_NE(std::string::npos, header.find(c.text)) << header;
    }
}

TEST_F(InstallLogTest, CrashIsWrittenWithoutAnyBox) {
    g_errorText = "Earlier failure.\r\n\r\n";
    CrashRecord record;
    record.code = 0xC0000005;
    record.isWrite = true;
    int answer = 0;
    Worker worker([&] { answer = RecordCrash(NewRun(), record); });
    ASSERT_TRUE(worker.Join(15000)) << "a box was shown";
    EXPECT_EQ(1, answer);
    std::string log = Log();
    EXPECT_EQ(0u, log.find("\r\nInstallation log for: Tool\r\n"));
    EXPECT_NE(std::string::npos, log.find("Earlier failure.\r\n\r\n\r\nINSTALLER CRASHED!\r\nDescription: Illegal memory access."));
    EXPECT_NE(std::string::npos, log.find("Read/write: write"));
}

// Install.LOG always lands somewhere: when the uninstall folder is not
// known, was never made or cannot take the file, the section goes to a new
// file in the temporary folder, after a line that says why; the question
// about the errors names that file. Never a relative Install.LOG in the
// current folder.
TEST_F(InstallLogTest, LogThatCannotGoToTheUninstallFolderGoesToTheTemporaryFolder) {
    char saved[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA(folder_.Path().c_str());
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    struct Case {
        const char* what;
        String uninstallFolder;
        const char* line;
    } cases[] = {
        {"not known", String(), "Install.LOG could not be written: the uninstall folder is not known\r\n"},
        {"never made", String((folder_.Path() + "\\Missing\\Uninstall").c_str()),
         "Install.LOG could not be written to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_uninstallFolder = c.uninstallFolder;
        Options().automatic = true;
        EXPECT_TRUE(ReportsSilently(true, "Failed.\r\n"));
        EXPECT_FALSE(FileExists(LogPath()));
        EXPECT_FALSE(FileExists(folder_.File("Install.LOG")));
        const std::string written = g_lastRun->log.writtenPath.CStr();
        ASSERT_EQ(0, _strnicmp(written.c_str(), temp, strlen(temp))) << written;
        EXPECT_NE(std::string::npos, written.find("Tool Install ")) << written;
        const std::string log = ReadWholeFile(written);
        EXPECT_EQ(0u, log.find(c.line)) << log;
        EXPECT_NE(std::string::npos, log.find("This log was written to the temporary folder instead.\r\n")) << log;
        EXPECT_NE(std::string::npos, log.find("Installation log for: Tool\r\n")) << log;
        EXPECT_EQ(log.size() - 9, log.rfind("Failed.\r\n")) << log;
        DeleteFileA(written.c_str());
    }

    // Interactive: the question names the file the log went to.
    Options().automatic = false;
    g_uninstallFolder = (folder_.Path() + "\\Missing\\Uninstall").c_str();
    Worker worker([] { FinalReport(NewRun(), false, true, String("Failed.\r\n\r\n")); });
    HWND box = WaitForWindow("S41");
    ASSERT_TRUE(box != nullptr);
    const std::string question = ControlText(box, 0xFFFF);
    Press(box, IDNO);
    ASSERT_TRUE(worker.Join());
    const std::string written = g_lastRun->log.writtenPath.CStr();
    EXPECT_EQ("There were errors. See " + written + "?", question);
    EXPECT_TRUE(FileExists(written));
    DeleteFileA(written.c_str());
    SetCurrentDirectoryA(saved);
}

// A notepad.exe that this test program started, by id; 0 when none runs.
DWORD NotepadChild() {
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() && lstrcmpiA(entry.szExeFile, "notepad.exe") == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

TEST_F(InstallLogTest, ViewerFallsBackToTheSystemNotepad) {
    // No log file: the shell has nothing to open, so notepad is started.
    ASSERT_EQ(0u, NotepadChild());
    ViewInstallLog(NewRun());
    DWORD started = 0;
    for (int i = 0; i < 100 && !started; ++i) {
        started = NotepadChild();
        if (!started) Sleep(100);
    }
    ASSERT_NE(0u, started) << "notepad was not started";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, started);
    ASSERT_TRUE(process != nullptr);
    char image[MAX_PATH * 2] = "";
    DWORD size = sizeof(image);
    QueryFullProcessImageNameA(process, 0, image, &size);
    TerminateProcess(process, 0);
    CloseHandle(process);
    EXPECT_EQ(0, lstrcmpiA(SystemProgramPath("notepad.exe").CStr(), image)) << image;
}

}  // namespace
