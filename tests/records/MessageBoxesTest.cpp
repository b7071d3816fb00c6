// Message boxes as the user sees them: their owner (progress dialog, else
// background window), the small icon and the Yes/No/Cancel texts the hook
// puts in, the hook gone after the box, and which error boxes automatic
// mode keeps away.
#include <gtest/gtest.h>

#include "RecordsTestSupport.h"
#include "app/common/MessageBoxes.h"
#include "app/common/ProgressDialog.h"
#include "app/program/Startup.h"
#include "system/WideText.h"

namespace {

using namespace records;

// The box calls block in a modal loop, so each test runs them on a Worker while its own thread
// finds the box by caption, reads its controls and answers with Press. Window handles the worker
// stores before showing a box are read once the box is found, the answers only after Join. The
// reset on both sides keeps strings, flags and run mode from reaching the next test.
class MessageBoxesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRun(); }
    void TearDown() override { ResetRun(); }
};

// This test program carries the program's manifest, which asks for UTF-8
// as the process's ANSI code page: an ANSI entry point that remains takes
// the program's UTF-8 texts (Wine 8 and Windows 10 1903 and later honour
// it; the system's own code page stays what the system locale says).
TEST_F(MessageBoxesTest, UnderTheProgramsManifestTheAnsiCodePageIsUtf8) {
    EXPECT_EQ(static_cast<UINT>(CP_UTF8), GetACP());
    // What payloads of the older kind are read in.
    EXPECT_NE(static_cast<uint32>(CP_UTF8), SystemAnsiCodePage());
}

TEST_F(MessageBoxesTest, BoxCarriesIconAndButtonTextsAndIsOwnedByTheBackground) {
    HWND owner = nullptr;
    int answer = 0;
    int rawAnswer = 0;
    Worker worker([&] {
        // A window can be destroyed only by the thread that created it, so the worker both creates
        // and destroys the background window.
        owner = CreateBackgroundWindow();
        answer = ShowMessage("Question text", "Box One", MB_YESNOCANCEL | MB_ICONQUESTION);
        // A box shown without ShowMessage afterwards is left alone.
        rawAnswer = MessageBoxA(owner, "Raw", "Box Two", MB_YESNO);
        DestroyBackgroundWindow();
    });
    // Finding the box also means that owner has been set, since the worker assigns it before
    // calling ShowMessage.
    HWND box = WaitForWindow("Box One");
    ASSERT_TRUE(box != nullptr);
    EXPECT_EQ(owner, GetWindow(box, GW_OWNER));
    // ResetRun gives each row the text "S" plus its number, so "S79" on the button shows that row
    // 79 was used.
    EXPECT_EQ("S79", ControlText(box, IDYES));
    EXPECT_EQ("S80", ControlText(box, IDNO));
    EXPECT_EQ("S49", ControlText(box, IDCANCEL));
    EXPECT_EQ(reinterpret_cast<LRESULT>(Handles().messageBoxIcon), SendMessageA(box, WM_GETICON, ICON_SMALL, 0));
    Press(box, IDNO);

    // Box Two comes up only after Box One is answered, and its different caption keeps the search
    // from finding the first box while it closes.
    HWND raw = WaitForWindow("Box Two");
    ASSERT_TRUE(raw != nullptr);
    // Only the difference is checked, because the system's own label depends on the language of
    // Windows.
    EXPECT_NE("S79", ControlText(raw, IDYES));
    EXPECT_NE("S80", ControlText(raw, IDNO));
    Press(raw, IDYES);
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(IDNO, answer);
    EXPECT_EQ(IDYES, rawAnswer);
}

TEST_F(MessageBoxesTest, ProgressDialogOwnsTheBoxWhileItIsOpen) {
    // Must be set before the worker opens the dialog; without the flag none is created and
    // Handles().progressDialog stays null.
    Settings().flags |= SettingsFlag::ShowProgressDialog;
    HWND dialog = nullptr;
    // Starts as true, so the final false can only come from the answer No.
    bool yes = true;
    Worker worker([&] {
        CreateBackgroundWindow();
        OpenProgressDialog(Settings(), false, false);
        dialog = Handles().progressDialog;
        yes = AskYesNo("Go on?", nullptr);
        CloseProgressDialog();
        DestroyBackgroundWindow();
    });
    // A null caption is the application caption.
    HWND box = WaitForWindow("Lanthorn Setup");
    ASSERT_TRUE(box != nullptr);
    ASSERT_TRUE(dialog != nullptr);
    EXPECT_EQ(dialog, GetWindow(box, GW_OWNER));
    Press(box, IDNO);
    ASSERT_TRUE(worker.Join());
    EXPECT_FALSE(yes);
}

TEST_F(MessageBoxesTest, EmptyButtonTextKeepsTheSystemLabel) {
    SetString(StringRow::YesButton, "");
    bool ok = false;
    Worker worker([&] { ok = AskOkCancel("Sure?", "Box Three"); });
    HWND box = WaitForWindow("Box Three");
    ASSERT_TRUE(box != nullptr);
    // The empty row affects no other button: Cancel still gets its own text.
    EXPECT_EQ("S49", ControlText(box, IDCANCEL));
    EXPECT_FALSE(ControlText(box, IDOK).empty());
    Press(box, IDOK);
    ASSERT_TRUE(worker.Join());
    EXPECT_TRUE(ok);

    SetString(StringRow::YesButton, "");
    Worker yesNo([&] { ok = AskYesNo("Sure?", "Box Four"); });
    box = WaitForWindow("Box Four");
    ASSERT_TRUE(box != nullptr);
    EXPECT_FALSE(ControlText(box, IDYES).empty());
    EXPECT_EQ("S80", ControlText(box, IDNO));
    Press(box, IDYES);
    ASSERT_TRUE(yesNo.Join());
    EXPECT_TRUE(ok);
}

TEST_F(MessageBoxesTest, ErrorBoxesAndAutomaticMode) {
    // One run mode and error string with the box they should give. An empty caption string falls
    // back to "Error", while an empty message text gives no box at all.
    struct Case {
        const char* name;
        bool automatic;
        bool showErrorsInAutomaticMode;
        const char* errorCaption;  // null: keep "S21"
        const char* text;
        const char* expectedCaption;  // null: no box
    } cases[] = {
        {"interactive", false, false, nullptr, "Broken.", "S21"},
        {"empty caption string", false, false, "", "Broken.", "Error"},
        {"empty text", false, false, nullptr, "", nullptr},
        {"automatic", true, false, nullptr, "Broken.", nullptr},
        {"automatic, errors asked for", true, true, nullptr, "Broken.", "S21"},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each case needs its own reset. Flags, options and
        // caption must be in place before CurrentRun, which makes the run from them once and then
        // keeps it.
        ResetRun();
        Options().automatic = c.automatic;
        if (c.showErrorsInAutomaticMode) Settings().flags |= SettingsFlag::ShowErrorsInAutomaticMode;
        if (c.errorCaption) SetString(StringRow::ErrorCaption, c.errorCaption);
        // The run's mode decides whether error boxes are shown.
        CurrentRun();
        Worker worker([&] { ShowError(c.text); });
        if (!c.expectedCaption) {
            // Nothing is shown: the call comes back by itself.
            bool returned = worker.Join(10000);
            EXPECT_TRUE(returned) << c.name << ": a box was shown";
            // An unexpected box must be closed here, or the Worker's destructor would wait up to
            // 30 seconds for a thread still blocked in it.
            if (!returned) CloseWindows("S21");
            continue;
        }
        HWND box = WaitForWindow(c.expectedCaption);
        ASSERT_TRUE(box != nullptr) << c.name;
        EXPECT_EQ(c.text, ControlText(box, 0xFFFF)) << c.name;
        Press(box, IDOK);
        EXPECT_TRUE(worker.Join()) << c.name;
    }
}

TEST_F(MessageBoxesTest, FormattedErrorAndDeclinedAbort) {
    // The argument holds a percent sign on purpose: if the finished text were used as a format
    // again, "% s" in "100% sure" would be taken as a conversion.
    Worker worker([&] { ShowErrorFormatted("%s\r\n\r\n%s", "S14", "C:\\100% sure"); });
    HWND box = WaitForWindow("S21");
    ASSERT_TRUE(box != nullptr);
    EXPECT_EQ("S14\r\n\r\nC:\\100% sure", ControlText(box, 0xFFFF));
    Press(box, IDOK);
    ASSERT_TRUE(worker.Join());

    // Starts as true, so the check fails unless ConfirmAbort returns false for No.
    bool aborted = true;
    Worker abort([&] { aborted = ConfirmAbort(); });
    box = WaitForWindow("S20");
    ASSERT_TRUE(box != nullptr);
    EXPECT_EQ("S28", ControlText(box, 0xFFFF));
    Press(box, IDNO);
    ASSERT_TRUE(abort.Join());
    EXPECT_FALSE(aborted);
}

}  // namespace
