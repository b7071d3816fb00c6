// Work on a thread of its own that a crash cannot take the whole run down
// with: the thread is created suspended, registered with the crash filter
// (AddRunningThread, CrashReport.h) and only then resumed, so that from its
// first instruction a crash on it ends that thread alone (the filter ends
// it with the exception's code as its exit code) while the rest of the run
// goes on. A crash is then the failure of the work the thread did. The
// firewall exceptions, the root shortcut and the notification request run
// this way.
#pragma once

#include "system/Windows.h"

class GuardedThread {
public:
    GuardedThread() {}
    ~GuardedThread();  // closes the handle; a thread still running runs on
    GuardedThread(const GuardedThread&) = delete;
    GuardedThread& operator=(const GuardedThread&) = delete;

    // Starts routine(argument); false (with the last error) when no thread
    // could be made.
    bool Start(LPTHREAD_START_ROUTINE routine, void* argument);
    // Waits at most `milliseconds` for the thread to end; true once it has
    // ended (it then leaves the crash filter's list), and for a thread that
    // was never started.
    bool Wait(DWORD milliseconds);
    // Once it ended: true when its routine returned 0, false when it
    // returned something else or crashed.
    bool Succeeded() const;
    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// Runs routine(argument) on a guarded thread and waits for it, dispatching
// the calling thread's window messages meanwhile. True when the routine
// returned 0; false when it returned something else or crashed. Where no
// thread can be made, the routine runs on the calling thread.
bool RunGuarded(LPTHREAD_START_ROUTINE routine, void* argument);
