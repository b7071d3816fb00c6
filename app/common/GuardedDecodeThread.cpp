// The archive reader's decoding thread (see GuardedDecodeThread.h).
#include "app/common/GuardedDecodeThread.h"

GuardedDecodeThread::~GuardedDecodeThread() {
    Join();
    if (work_) CloseHandle(work_);
    if (done_) CloseHandle(done_);
}

DWORD WINAPI GuardedDecodeThread::Run(void* self) {
    GuardedDecodeThread& thread = *static_cast<GuardedDecodeThread*>(self);
    thread.routine_(thread.argument_);
    return 0;
}

bool GuardedDecodeThread::Start(Routine routine, void* argument) {
    if (started_) return false;
    routine_ = routine;
    argument_ = argument;
    work_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    done_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    if (!work_ || !done_) return false;
    started_ = thread_.Start(Run, this);
    return started_;
}

void GuardedDecodeThread::GiveWork() { ReleaseSemaphore(work_, 1, nullptr); }

bool GuardedDecodeThread::WaitUntilDone() {
    // A thread that the crash filter ended never says it is done.
    HANDLE both[2] = {done_, thread_.Handle()};
    return WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void GuardedDecodeThread::WaitForWork() {
    if (working_) ReleaseSemaphore(done_, 1, nullptr);
    working_ = true;
    WaitForSingleObject(work_, INFINITE);
}

void GuardedDecodeThread::Join() {
    if (!started_) return;
    thread_.Wait(INFINITE);
    started_ = false;
}
