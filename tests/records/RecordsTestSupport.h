// Helpers of the records tests: a fresh run state (settings with a string
// table whose texts are "S<number>", options, wizard state, log texts), a
// background window, finding this process's windows by caption, and a
// worker thread for the calls that block in a modal loop while the test
// answers from its own thread.
#pragma once

#include <functional>
#include <string>

#include "format/InstallerSettings.h"
#include "system/Windows.h"

namespace records {

// Settings with strings "S0" ... "S99" in one language, every global of the
// run back to its start, instanceHandle and messageBoxIcon of this program.
void ResetRun();
void SetString(StringRow row, const char* text);

// A plain top-level window standing in for the background window, created
// on the calling thread; it becomes backgroundWindow.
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
