// The summary dialog: only the offers the settings make are shown, stacked
// from the top of the column with their starting ticks; OK stores the
// ticks, leaving the dialog otherwise stores nothing.
#include <gtest/gtest.h>

#include <vector>

#include "RecordsTestSupport.h"
#include "app/common/SummaryDialog.h"
#include "app/program/Startup.h"
#include "resources/ResourceIds.h"

namespace {

using namespace records;

// Runs ShowSummary on a worker thread while the test thread finds the window by its caption "S43",
// checks the boxes, presses a button and joins the worker. The settings must be filled in before
// the worker starts, since they decide which boxes appear. The stored choices are read after the
// join, when the dialog's thread has finished with them. Settings and run are shared between
// tests, so the fixture resets them on both sides of a test.
class SummaryDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRun(); }
    void TearDown() override { ResetRun(); }
};

struct Box {
    int id;
    const char* text;
    bool checked;
};

// The visible check boxes from top to bottom must be `expected`, each at its
// place in the column; the others hidden and unticked.
void ExpectBoxes(HWND dialog, const std::vector<Box>& expected) {
    // The whole set of offer boxes, so that a box missing from `expected` is checked as hidden
    // rather than overlooked.
    const int ids[] = {IDC_RUN_PROGRAM, IDC_OPEN_ITEM, IDC_OPEN_PAGE, IDC_VIEW_LOG};
    for (int id : ids) {
        bool listed = false;
        for (const Box& b : expected) listed = listed || b.id == id;
        if (!listed) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
            EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(dialog, id)) << id;
        }
    }
    for (size_t row = 0; row < expected.size(); ++row) {
        const Box& b = expected[row];
        HWND box = GetDlgItem(dialog, b.id);
        EXPECT_TRUE(IsWindowVisible(box)) << b.id;
        EXPECT_EQ(b.text, WindowText(box));
        EXPECT_EQ(b.checked ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(dialog, b.id)) << b.id;
        // The place is in dialog units with a row pitch of 14: row 0 spans 42 to 51, row 3 spans
        // 84 to 93. MapDialogRect turns it into pixels by the dialog's own font, so the comparison
        // does not depend on screen settings.
        RECT place = {102, 42 + 14 * static_cast<int>(row), 275, 42 + 14 * static_cast<int>(row) + 9};
        MapDialogRect(dialog, &place);
        RECT actual;
        GetWindowRect(box, &actual);
        // GetWindowRect answers in screen coordinates; the rectangle is passed as its two corner
        // points to bring it into the dialog's client area, where `place` lies.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(place.left, actual.left) << b.id;
        EXPECT_EQ(place.top, actual.top) << b.id;
        EXPECT_EQ(place.right, actual.right) << b.id;
        EXPECT_EQ(place.bottom, actual.bottom) << b.id;
    }
}

TEST_F(SummaryDialogTest, OnlyTheLogOfferAtTheTop) {
    Settings().flags |= SettingsFlag::OfferLogView;
    CurrentRun().choices.viewLogChosen = true;  // a value from before is not kept
    Worker worker([] { ShowSummary(CurrentRun()); });
    HWND dialog = WaitForWindow("S43");
    ASSERT_TRUE(dialog != nullptr);
    EXPECT_EQ("S42", ControlText(dialog, IDC_PROMPT));
    ExpectBoxes(dialog, {{IDC_VIEW_LOG, "S85", false}});
    Press(dialog, IDC_NEXT);
    ASSERT_TRUE(worker.Join());
    EXPECT_FALSE(CurrentRun().choices.viewLogChosen);
}

TEST_F(SummaryDialogTest, AllOffersInTheirOrderAndTheTicksStored) {
    Settings().flags |= SettingsFlag::OfferLogView;
    Settings().summaryRunProgram = "%InstallDir%\\tool.exe";
    Settings().summaryOpenItem = "%InstallDir%\\readme.txt";
    Settings().summaryOpenPage = "http://example.com/";
    Worker worker([] { ShowSummary(CurrentRun()); });
    HWND dialog = WaitForWindow("S43");
    ASSERT_TRUE(dialog != nullptr);
    ExpectBoxes(dialog, {{IDC_RUN_PROGRAM, "S84", true},
                         {IDC_OPEN_ITEM, "S83", true},
                         {IDC_OPEN_PAGE, "S87", false},
                         {IDC_VIEW_LOG, "S85", false}});
    // The user unticks running the program and ticks the log.
    SendMessageA(GetDlgItem(dialog, IDC_RUN_PROGRAM), BM_SETCHECK, BST_UNCHECKED, 0);
    // BM_SETCHECK changes the box without a click notification, so the new state can reach the
    // choices only if OK reads the boxes themselves.
    SendMessageA(GetDlgItem(dialog, IDC_VIEW_LOG), BM_SETCHECK, BST_CHECKED, 0);
    Press(dialog, IDC_NEXT);
    ASSERT_TRUE(worker.Join());
    // The four results cover a tick removed, a tick kept, a box left empty and a tick added;
    // storing the starting ticks unchanged would fail here.
    EXPECT_FALSE(CurrentRun().choices.runProgramChosen);
    EXPECT_TRUE(CurrentRun().choices.openItemChosen);
    EXPECT_FALSE(CurrentRun().choices.openPageChosen);
    EXPECT_TRUE(CurrentRun().choices.viewLogChosen);
}

TEST_F(SummaryDialogTest, LeftWithoutOkNothingIsChosen) {
    Settings().summaryOpenItem = "readme.txt";
    Worker worker([] { ShowSummary(CurrentRun()); });
    HWND dialog = WaitForWindow("S43");
    ASSERT_TRUE(dialog != nullptr);
    ExpectBoxes(dialog, {{IDC_OPEN_ITEM, "S83", true}});
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(worker.Join());
    // The box was still ticked when Cancel was pressed, so false shows that the tick was not
    // carried over.
    EXPECT_FALSE(CurrentRun().choices.openItemChosen);
}

}  // namespace
