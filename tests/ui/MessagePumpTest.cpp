// The message pump: how many waiting messages one call dispatches, that a
// destroy message stops it with the rest left queued, and that the program
// is ending from then on.
#include <gtest/gtest.h>

#include "system/Windows.h"
#include "ui/MessagePump.h"

namespace {

// Posts counted messages to a hidden window and compares the count after each pump call. The
// window procedure raises the shared counter, which the test resets between its two halves. The
// ending state lasts, so the checks expecting false must come before the destroy message.
int appMessages = 0;

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++appMessages;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateCountingWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LanthornMessagePumpTestWindow";
    RegisterClassA(&windowClass);
    return CreateWindowA(windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                         nullptr);
}

// ASSERT_TRUE needs a void function, and its failure leaves only this helper, not the calling
// test.
void Post(HWND window, UINT message, int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(PostMessageA(window, message, 0, 0));
}

TEST(MessagePump, DispatchesWaitingMessagesUntilTheProgramEnds) {
    HWND window = CreateCountingWindow();
    ASSERT_NE(nullptr, window);

    Post(window, WM_APP, BackgroundPumpLimit + 50);
    PumpSomeMessages();
    EXPECT_EQ(BackgroundPumpLimit, appMessages) << "one background pass dispatches at most its limit";
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(BackgroundPumpLimit + 50, appMessages) << "without a limit every waiting message goes";
    EXPECT_FALSE(PumpMessages()) << "an empty queue: nothing has ended";

    appMessages = 0;
    Post(window, WM_APP, 2);
    // Posted rather than sent, so it waits in order between the application messages and the
    // window stays alive for the later ones.
    Post(window, WM_DESTROY, 1);
    Post(window, WM_APP, 3);
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(2, appMessages) << "the messages behind the destroy message stay queued";
    // The limit of 1 lets one of the three remaining messages through, 2 to 3; the next call
    // dispatches the last two, reaching 5.
    EXPECT_TRUE(PumpMessages(1)) << "once seen, the program is ending";
    EXPECT_EQ(3, appMessages);
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(5, appMessages);

    DestroyWindow(window);
}

}  // namespace
