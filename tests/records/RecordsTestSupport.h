// Helpers of the records tests: a fresh run (settings with a string table
// whose texts are "S<number>", options, a run context made from them), a
// background window, finding this process's windows by caption, and a
// worker thread for the calls that block in a modal loop while the test
// answers from its own thread.
#pragma once

#include <functional>
#include <string>

#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"
#include "system/Windows.h"

namespace records {

// Settings with strings "S0" ... "S99" in one language, options back to
// their start, no run yet, the instance and message-box icon of this
// program.
void ResetRun();
// The options of the test's run; set them before its first CurrentRun().
CommandLineOptions& Options();
// The test's run: made at the first call after ResetRun from the settings
// and options as they are then (error boxes follow its mode, as at
// start-up); the same run until the next ResetRun.
RunContext& CurrentRun();
void SetString(StringRow row, const char* text);

// A plain top-level window standing in for the background window, created
// on the calling thread; it becomes the background window of Handles().
HWND CreateBackgroundWindow();
void DestroyBackgroundWindow();

// The visible top-level window of this process whose caption is exactly
// caption; null when none appeared within the time.
HWND WaitForWindow(const char* caption, DWORD timeoutMs = 10000);
// Whether such a window appears within the time (without waiting longer).
HWND FindWindowNow(const char* caption);
std::string WindowText(HWND window);
std::string ControlText(HWND window, int id);
// Presses a button of a dialog or message box.
void Press(HWND window, int id);

// Runs a function on its own thread.
class Worker {
public:
    explicit Worker(std::function<void()> body);
    ~Worker();
    // True when the thread ended within the time.
    bool Join(DWORD timeoutMs = 10000);

private:
    static DWORD WINAPI Run(void* self);
    std::function<void()> body_;
    HANDLE thread_ = nullptr;
};

// Closes every visible window of this process with the caption (used to
// clean up after a failed expectation).
void CloseWindows(const char* caption);

}  // namespace records
