// The thread on which the archive reader decodes the next block while its
// caller writes the files of the current one (ArchiveReader::DecodeAhead).
// The reader and the thread take turns on one piece of work at a time: the
// reader hands it over (GiveWork), the thread does it and says so
// (WaitForWork again), and only then does the reader look at the result or touch
// the buffers again. The two signals carry the memory order between them.
//
// The program's thread is a guarded one (app/common/GuardedDecodeThread):
// a crash on it ends that thread alone, and WaitUntilDone then answers
// false. The tests bring a thread of their own. Nothing on the thread may
// end the process or report damage: the reader hands every finding back to
// the thread that reads.
#pragma once

#include "core/Platform.h"

class DecodeThread {
public:
    typedef void (*Routine)(void* argument);

    virtual ~DecodeThread() {}
    // Starts routine(argument) on the thread; false when no thread can be
    // had (the reader then decodes on its own thread).
    virtual bool Start(Routine routine, void* argument) = 0;
    // The reader's side: hands over one piece of work; waits until the
    // thread has done it, false when the thread ended before (it crashed).
    virtual void GiveWork() = 0;
    virtual bool WaitUntilDone() = 0;
    // The thread's side: says that the piece of work is done (unless it is
    // the first call), then waits for the next one.
    virtual void WaitForWork() = 0;
    // Waits for the thread to end, once its routine has been told to
    // return.
    virtual void Join() = 0;
};
