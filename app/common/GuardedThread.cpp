// Guarded worker threads (see GuardedThread.h).
#include "app/common/GuardedThread.h"

#include "app/common/CrashReport.h"
#include "ui/MessagePump.h"

GuardedThread::~GuardedThread() {
    if (handle_) CloseHandle(handle_);
}

bool GuardedThread::Start(LPTHREAD_START_ROUTINE routine, void* argument) {
    handle_ = CreateThread(nullptr, 0, routine, argument, CREATE_SUSPENDED, &id_);
    if (!handle_) return false;
    AddRunningThread(id_);
    ResumeThread(handle_);
    return true;
}

bool GuardedThread::Wait(DWORD milliseconds) {
    if (handle_ && WaitForSingleObject(handle_, milliseconds) != WAIT_OBJECT_0) return false;
    // The crash filter took a crashed thread off its list already.
    RemoveRunningThread(id_);
    return true;
}

bool GuardedThread::Succeeded() const {
    DWORD code = 1;
    return handle_ && GetExitCodeThread(handle_, &code) && code == 0;
}

bool RunGuarded(LPTHREAD_START_ROUTINE routine, void* argument) {
    GuardedThread thread;
    if (!thread.Start(routine, argument)) return routine(argument) == 0;
    WaitPumping(thread.Handle());
    thread.Wait(0);
    return thread.Succeeded();
}
