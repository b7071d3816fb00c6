// The windowing library's message pump. Everything runs on the main thread,
// so long work (listings, waits for a batch, progress reports) calls it to
// dispatch the window messages that queued up meanwhile: the program's
// windows keep painting and answering, and the work learns when the program
// is being closed.
#pragma once

#include "core/Platform.h"
#include "system/Windows.h"

// Removes and dispatches (after translation) the waiting messages of the
// calling thread, at most `limit` of them (every one when negative). True
// as soon as a WM_DESTROY or WM_QUIT message has been dispatched (the rest
// stay queued); otherwise whether such a message was seen by an earlier
// call: once seen, the program is ending.
bool PumpMessages(int32 limit = -1);

// PumpMessages() when at least PumpInterval milliseconds have passed since
// the last pass that this function made; otherwise only whether a WM_DESTROY
// or WM_QUIT was seen. For loops that report progress many times a second
// (a file step writing small files): each pass asks the window system for
// its events, which costs more than writing a small file.
bool PumpMessagesNowAndThen();
const uint32 PumpInterval = 25;

// Lets something through at most once per interval: Due is true at the
// first call and then whenever `interval` milliseconds have passed since it
// was last true.
class IntervalGate {
public:
    bool Due(uint32 interval);

private:
    DWORD last_ = 0;
    bool opened_ = false;
};

// Waits for `object` (a process, a thread) to be signalled, dispatching
// every message that reaches the calling thread meanwhile.
void WaitPumping(HANDLE object);

// The most messages one pass of a background pump dispatches.
const int32 BackgroundPumpLimit = 100;

// PumpMessages(BackgroundPumpLimit): the routine that start-up hands to the
// system library for its directory listings and its waits for processes.
void PumpSomeMessages();

// The modeless dialog whose keyboard messages (Tab, Enter, Escape) the pump
// hands to IsDialogMessage first; null for none.
void SetPumpDialog(HWND dialog);
