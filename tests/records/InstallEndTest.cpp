// The end of an installation run, after the final report: the restart
// decision with its question, the Installation-Exit Batch, the removal of
// the uninstall folder left empty, and what is started afterwards. The
// restart request goes to a recording stand-in set through
// SetExitWindowsFunction (a real request under Wine ends every program of
// the prefix, this test included). The /r program and the summary program
// are command interpreters that leave a marker file each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordsTestSupport.h"
#include "WindowsTestSupport.h"
#include "app/common/FolderVariables.h"
#include "app/common/InstallLog.h"
#include "app/install/InstallSequence.h"
#include "app/program/Startup.h"
#include "system/Process.h"

namespace {

using namespace records;
using testsupport::FileExists;
using testsupport::TemporaryFolder;

struct RestartRequests {
    int count = 0;
    DWORD reason = 0;
    bool exitBatchHadRun = false;  // at the moment of the request
};
RestartRequests g_requests;
std::string g_exitMarker;

BOOL WINAPI RecordRestart(UINT, DWORD reason) {
    ++g_requests.count;
    g_requests.reason = reason;
    g_requests.exitBatchHadRun = FileExists(g_exitMarker);
    return TRUE;
}

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool AppearsWithin(const std::string& file, DWORD timeoutMs) {
    for (DWORD waited = 0; !FileExists(file); waited += 100) {
        if (waited >= timeoutMs) return false;
        Sleep(100);
    }
    return true;
}

std::string MarkerCommand(const std::string& file) { return "cmd.exe /c echo ran>\"" + file + "\""; }

class InstallEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        previous_ = SetExitWindowsFunction(RecordRestart);
    }
    void TearDown() override {
        SetExitWindowsFunction(previous_);
        FolderVariables::SetSources(nullptr, nullptr, nullptr, nullptr);
        ResetRun();
    }
    ExitWindowsFunction previous_ = nullptr;
};

// Each case ends a run in a folder of its own: 0 as the answer means no
// question may be asked. The exit batch runs on every path; the summary
// program runs exactly when no restart was requested, the /r program only
// when, besides, no step failed.
TEST_F(InstallEndTest, RestartDecisionAndWhatRunsAfterIt) {
    struct Case {
        const char* name;
        bool restartNeeded;
        bool automatic;
        bool askBeforeRestart;
        int answer;
        bool errors;
        bool restart;
        bool runAfterInstall;
    } cases[] = {
        {"nothing pending, automatic", false, true, false, 0, false, false, true},
        {"nothing pending, interactive with AskBeforeRestart", false, false, true, 0, false, false, true},
        {"pending, automatic: restart without a question", true, true, false, 0, false, true, false},
        {"pending, automatic with AskBeforeRestart, Yes", true, true, true, IDYES, false, true, false},
        {"pending, automatic with AskBeforeRestart, No", true, true, true, IDNO, false, false, true},
        {"pending, interactive, Yes", true, false, false, IDYES, false, true, false},
        {"pending, interactive, No", true, false, false, IDNO, false, false, true},
        {"errors, nothing pending", false, true, false, 0, true, false, false},
        {"errors, pending, No", true, false, false, IDNO, true, false, false},
    };

    // The programs started without waiting are checked after every case
    // ran: the ones expected to appear are waited for first, so that any
    // started by mistake has had as long to leave its marker.
    struct Started {
        std::string file;
        bool expected;
        std::string what;
    };
    std::vector<Started> started;
    std::vector<std::unique_ptr<TemporaryFolder>> folders;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRun();
        folders.emplace_back(new TemporaryFolder("records-end-"));
        const TemporaryFolder& folder = *folders.back();
        std::string uninstallFolder = folder.File("Uninstall");
        ASSERT_TRUE(CreateDirectoryA(uninstallFolder.c_str(), nullptr));

        InstallerSettings& settings = Settings();
        settings.flags |= SettingsFlag::HideExitBatch;
        if (c.restartNeeded) settings.flags |= SettingsFlag::RestartNeeded;
        if (c.askBeforeRestart) settings.flags |= SettingsFlag::AskBeforeRestart;
        settings.exitBatch = "echo exit>exit.txt";
        settings.summaryRunProgram = MarkerCommand(folder.File("summary.txt")).c_str();
        Options().automatic = c.automatic;
        Options().installDirectory = folder.Path().c_str();
        Options().runAfterInstall = MarkerCommand(folder.File("after.txt")).c_str();
        RunContext& run = CurrentRun();
        run.choices.uninstallFolder = uninstallFolder.c_str();
        run.choices.runProgramChosen = true;
        if (c.errors) run.log.errorText = "Failed to write the file C:\\x\r\nAccess denied\r\n\r\n";
        g_requests = RestartRequests();
        g_exitMarker = folder.File("exit.txt");

        Worker worker([&run] { FinishInstallation(run); });
        if (c.answer) {
            HWND box = WaitForWindow("S20", 20000);
            ASSERT_TRUE(box != nullptr) << "no restart question";
            EXPECT_EQ("S37", ControlText(box, 0xFFFF));
            Press(box, c.answer);
        }
        if (!worker.Join(30000)) {
            ADD_FAILURE() << "the run did not end; a question was asked: " << (FindWindowNow("S20") != nullptr);
            HWND box = FindWindowNow("S20");
            if (box) Press(box, IDNO);
            ASSERT_TRUE(worker.Join(30000));
        }

        EXPECT_EQ(c.restart ? 1 : 0, g_requests.count);
        if (c.restart) {
            EXPECT_EQ(RestartReasonInstallation, g_requests.reason);
            EXPECT_TRUE(g_requests.exitBatchHadRun) << "the exit batch runs before the restart request";
        }
        EXPECT_TRUE(FileExists(folder.File("exit.txt"))) << "the exit batch runs on every path";
        EXPECT_FALSE(FolderExists(uninstallFolder)) << "the empty uninstall folder is removed";
        EXPECT_TRUE(FolderExists(folder.Path())) << "the installation folder holds the exit batch's file";

        started.push_back({folder.File("after.txt"), c.runAfterInstall, std::string(c.name) + ": /r program"});
        started.push_back({folder.File("summary.txt"), !c.restart, std::string(c.name) + ": summary program"});
    }

    for (const Started& s : started) {
        if (s.expected) {
            EXPECT_TRUE(AppearsWithin(s.file, 20000)) << s.what << " did not run";
        }
    }
    for (const Started& s : started) {
        if (!s.expected) {
            EXPECT_FALSE(FileExists(s.file)) << s.what << " ran";
        }
    }
}

}  // namespace
