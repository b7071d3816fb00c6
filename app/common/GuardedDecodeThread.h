// The archive reader's decoding thread in the installer (format/
// DecodeThread.h): a guarded thread (GuardedThread.h), so that a crash
// while a block is decoded ends that thread alone; the reader then finds the
// block undecoded and ends the run with that block's corrupt-installer
// code, on the thread that reads. Two semaphores carry the turns. Where no
// thread or semaphore can be had, Start fails and the reader decodes on its
// own thread.
#pragma once

#include "app/common/GuardedThread.h"
#include "format/DecodeThread.h"

class GuardedDecodeThread : public DecodeThread {
public:
    GuardedDecodeThread() {}
    ~GuardedDecodeThread() override;
    GuardedDecodeThread(const GuardedDecodeThread&) = delete;
    GuardedDecodeThread& operator=(const GuardedDecodeThread&) = delete;

    bool Start(Routine routine, void* argument) override;
    void GiveWork() override;
    bool WaitUntilDone() override;
    void WaitForWork() override;
    void Join() override;

private:
    static DWORD WINAPI Run(void* self);

    GuardedThread thread_;
    HANDLE work_ = nullptr;
    HANDLE done_ = nullptr;
    Routine routine_ = nullptr;
    void* argument_ = nullptr;
    bool started_ = false;
    bool working_ = false;  // on the thread: it has had work before
};
