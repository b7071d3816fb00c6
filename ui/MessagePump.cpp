// The message pump (see MessagePump.h).
#include "ui/MessagePump.h"

#include "system/Windows.h"

namespace {

// A destroy or quit message was dispatched. Main thread only.
bool g_quitSeen = false;
HWND g_dialog = nullptr;

}  // namespace

bool PumpMessages(int32 limit) {
    MSG message;
    for (int32 count = 0; limit < 0 || count < limit; ++count) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        if (!(g_dialog && IsDialogMessageW(g_dialog, &message))) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (message.message == WM_DESTROY || message.message == WM_QUIT) {
            g_quitSeen = true;
            return true;
        }
    }
    return g_quitSeen;
}

void PumpSomeMessages() { PumpMessages(BackgroundPumpLimit); }

void WaitPumping(HANDLE object) {
    while (MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) PumpMessages();
}

bool IntervalGate::Due(uint32 interval) {
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: last_ 0xFFFFFFF0 and now 0x10
    // are 32 milliseconds apart. opened_ lets the first call through whatever the tick count is.
    if (opened_ && now - last_ < interval) return false;
    opened_ = true;
    last_ = now;
    return true;
}

bool PumpMessagesNowAndThen() {
    // One gate for the whole program, so all callers share the same interval.
    static IntervalGate gate;
    return gate.Due(PumpInterval) ? PumpMessages() : g_quitSeen;
}

void SetPumpDialog(HWND dialog) { g_dialog = dialog; }
