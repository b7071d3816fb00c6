// The progress dialog: only when the settings ask for it; its texts for an
// installation and an uninstallation, the Cancel button's state, its
// place on the screen, the bar and the status line, the answer to a
// shutdown query, Cancel asking whether to abort, and the minimum time a
// status message stays.
#include <gtest/gtest.h>

#include <commctrl.h>

#include "RecordsTestSupport.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgressDialog.h"
#include "app/program/Startup.h"
#include "resources/ResourceIds.h"
#include "ui/MessagePump.h"

namespace {

using namespace records;

// The dialog lives on the test's own thread here, so the tests handle its messages themselves and
// need a Worker only to answer a modal question. The flag is set after ResetRun, which replaces
// the settings as a whole. TearDown closes the dialog before the background window, because
// destroying an owner also destroys the windows it owns.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRun();
        CreateBackgroundWindow();
        Settings().flags |= SettingsFlag::ShowProgressDialog;
    }
    void TearDown() override {
        CloseProgressDialog();
        DestroyBackgroundWindow();
        ResetRun();
    }
    static int BarPosition() {
        // Handles what is still queued for this thread first, so the position read is the current
        // one.
        PumpMessages();
        return static_cast<int>(SendMessageA(GetDlgItem(Handles().progressDialog, IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0));
    }
};

TEST_F(ProgressDialogTest, OnlyWhenTheSettingsAskForIt) {
    // Takes back the flag that SetUp has set.
    Settings().flags &= ~SettingsFlag::ShowProgressDialog;
    OpenProgressDialog(Settings(), false, false);
    EXPECT_TRUE(Handles().progressDialog == nullptr);
    // Reports without a dialog do nothing harmful.
    SetProgress(50);
    SetProgressMessage(StringRow::ProgressPreparing);
    SetProgressText("%s", "file.txt");
    CloseProgressDialog();
}

TEST_F(ProgressDialogTest, TextsAndCancelButton) {
    // The last row leaves noCancel off and still expects a disabled button: an uninstallation
    // cannot be cancelled whatever that flag says.
    struct Case {
        bool uninstalling;
        bool noCancel;
        const char* title;
        const char* heading;
        bool cancelEnabled;
    } cases[] = {
        {false, false, "S54", "S39", true},
        {false, true, "S54", "S39", false},
        {true, false, "S55", "S71", false},
    };
    for (const Case& c : cases) {
        // The settings are not reset between cases, so the flag is set or cleared each time
        // instead of being left from the case before.
        if (c.noCancel) Settings().flags |= SettingsFlag::NoCancelDuringInstall;
        else Settings().flags &= ~SettingsFlag::NoCancelDuringInstall;
        OpenProgressDialog(Settings(), false, c.uninstalling);
        ASSERT_TRUE(Handles().progressDialog != nullptr);
        EXPECT_EQ(c.title, WindowText(Handles().progressDialog));
        EXPECT_EQ(c.heading, ControlText(Handles().progressDialog, IDC_PROMPT));
        EXPECT_EQ("S49", ControlText(Handles().progressDialog, IDC_CANCEL));
        // IsWindowEnabled returns some nonzero value for true, so it is turned into a bool before
        // the comparison.
        EXPECT_EQ(c.cancelEnabled, IsWindowEnabled(GetDlgItem(Handles().progressDialog, IDC_CANCEL)) != FALSE);
        EXPECT_EQ(Handles().backgroundWindow, GetWindow(Handles().progressDialog, GW_OWNER));
        EXPECT_TRUE(IsWindowVisible(Handles().progressDialog));
        CloseProgressDialog();
        EXPECT_TRUE(Handles().progressDialog == nullptr);
    }
}

TEST_F(ProgressDialogTest, PlacedByItsPositionCode) {
    RECT work;
    // The work area leaves out the taskbar. It is the reference for a normal run; the whole screen
    // is the reference when the background fills the screen.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Code 0 is the centre, 1 to 3 run left to right along the top, 4 to 6 along the bottom, and 7
    // and 8 are the middle of the left and right edges. The last two rows repeat codes 6 and 1
    // against the whole screen.
    struct Case {
        int32 code;
        bool fullScreen;
        char x, y;  // l/c/r, t/c/b
    } cases[] = {
        {0, false, 'c', 'c'}, {1, false, 'l', 't'}, {2, false, 'c', 't'}, {3, false, 'r', 't'},
        {4, false, 'l', 'b'}, {5, false, 'c', 'b'}, {6, false, 'r', 'b'}, {7, false, 'l', 'c'},
        {8, false, 'r', 'c'}, {6, true, 'r', 'b'},  {1, true, 'l', 't'},
    };
    for (const Case& c : cases) {
        // Position and flag are set before the dialog opens, and it is closed after each case, so
        // each code is applied to a new window.
        Settings().progressDialogPosition = c.code;
        if (c.fullScreen) Settings().flags |= SettingsFlag::FullScreenBackground;
        else Settings().flags &= ~SettingsFlag::FullScreenBackground;
        OpenProgressDialog(Settings(), false, false);
        ASSERT_TRUE(Handles().progressDialog != nullptr);
        RECT box;
        GetWindowRect(Handles().progressDialog, &box);
        const RECT& area = c.fullScreen ? screen : work;
        int width = box.right - box.left, height = box.bottom - box.top;
        // Centring halves the space left over: an area from 0 to 1920 and a width of 400 give
        // (1920 - 400) / 2 = 760. An odd remainder rounds down, so 1519 gives 759, and the dialog
        // must round the same way.
        int x = c.x == 'l' ? area.left : c.x == 'r' ? area.right - width : area.left + (area.right - area.left - width) / 2;
        int y = c.y == 't' ? area.top : c.y == 'b' ? area.bottom - height : area.top + (area.bottom - area.top - height) / 2;
        EXPECT_EQ(x, box.left) << "code " << c.code << (c.fullScreen ? " full screen" : "");
        EXPECT_EQ(y, box.top) << "code " << c.code << (c.fullScreen ? " full screen" : "");
        CloseProgressDialog();
    }
}

TEST_F(ProgressDialogTest, BarStatusLineAndShutdownQuery) {
    SetString(StringRow::ProgressPreparing, "Copying %d files, 100%% safe");
    OpenProgressDialog(Settings(), false, false);
    ASSERT_TRUE(Handles().progressDialog != nullptr);
    SetProgress(40);
    EXPECT_EQ(40, BarPosition());
    // Values outside 0 to 100 end at the nearer limit: 150 reads back as 100 and -5 as 0.
    SetProgress(150);
    EXPECT_EQ(100, BarPosition());
    SetProgress(-5);
    EXPECT_EQ(0, BarPosition());

    // A string-table text used without arguments: conversions stay, "%%"
    // is one percent sign.
    SetProgressMessage(StringRow::ProgressPreparing);
    EXPECT_EQ("Copying %d files, 100% safe", ControlText(Handles().progressDialog, IDC_STATUS));
    // Only the format is expanded; the percent sign in the file name comes through unchanged.
    SetProgressText("Installing %s", "C:\\Tool\\100%.txt");
    EXPECT_EQ("Installing C:\\Tool\\100%.txt", ControlText(Handles().progressDialog, IDC_STATUS));

    // Zero is the answer that refuses to let the Windows session end while the dialog is open.
    EXPECT_EQ(0, SendMessageA(Handles().progressDialog, WM_QUERYENDSESSION, 0, 0));
}

TEST_F(ProgressDialogTest, CancelAsksWhetherToAbortAndIsARequest) {
    OpenProgressDialog(Settings(), false, false);
    ASSERT_TRUE(Handles().progressDialog != nullptr);
    std::string question;
    Worker answer([&] {
        HWND box = WaitForWindow("S20");
        if (!box) return;
        question = ControlText(box, 0xFFFF);
        Press(box, IDNO);
    });
    // The click runs the question's modal loop on this thread.
    SendMessageA(Handles().progressDialog, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Handles().progressDialog, IDC_CANCEL)));
    ASSERT_TRUE(answer.Join());
    EXPECT_EQ("S28", question);
    EXPECT_TRUE(Handles().progressDialog != nullptr);
    EXPECT_FALSE(CancelRequested());

    // Yes is a request: the installation's sequence rolls back when it next
    // looks. Nothing ends inside the dialog's window procedure.
    Worker yes([&] {
        HWND box = WaitForWindow("S20");
        if (box) Press(box, IDYES);
    });
    SendMessageA(Handles().progressDialog, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Handles().progressDialog, IDC_CANCEL)));
    ASSERT_TRUE(yes.Join());
    EXPECT_TRUE(CancelRequested());
    EXPECT_TRUE(Handles().progressDialog != nullptr);
    // From the commit on there is nothing to cancel.
    DisableCancel();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Handles().progressDialog, IDC_CANCEL)));
}

TEST_F(ProgressDialogTest, MinimumMessageTime) {
    Settings().minimumMessageTime = 400;
    OpenProgressDialog(Settings(), false, false);
    SetProgressMessage(StringRow::ProgressPreparing);
    // The clock starts after the message was set, so the measured wait can fall slightly short of
    // 400 ms. The 20 ms added below cover that and the coarse steps of GetTickCount: 390 measured
    // counts as 410 and passes.
    DWORD start = GetTickCount();
    WaitMinimumMessageTime();
    EXPECT_GE(GetTickCount() - start + 20, 400u);

    // In automatic mode there is no wait at all.
    CloseProgressDialog();
    // Far longer than the wait above, so a wait wrongly made in automatic mode would pass the 9000
    // ms limit. The dialog is opened again because the mode is handed over at opening.
    Settings().minimumMessageTime = 9999;
    OpenProgressDialog(Settings(), true, false);
    SetProgressMessage(StringRow::ProgressPreparing);
    start = GetTickCount();
    WaitMinimumMessageTime();
    EXPECT_LT(GetTickCount() - start, 9000u);
}

}  // namespace
