// A DecodeThread for the tests of the archive reader: a plain thread and two
// counting signals (std::thread natively, the system's thread and
// semaphores under Windows, where the tests' runtime has no std::thread).
// The program's own one is the guarded thread of app/common.
#pragma once

#include "format/DecodeThread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace test_support {

class TestDecodeThread : public DecodeThread {
public:
    ~TestDecodeThread() override { Join(); }

    bool Start(Routine routine, void* argument) override {
        routine_ = routine;
        argument_ = argument;
        ++starts;
#ifdef _WIN32
        work_ = CreateSemaphoreA(nullptr, 0, 1, nullptr);
        done_ = CreateSemaphoreA(nullptr, 0, 1, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        return thread_ != nullptr;
#else
        thread_ = std::thread([this] { routine_(argument_); });
        return true;
#endif
    }
    void GiveWork() override {
        ++given;
        work_.Post();
    }
    bool WaitUntilDone() override {
        done_.Wait();
        return true;
    }
    void WaitForWork() override {
        if (working_) done_.Post();
        working_ = true;
        work_.Wait();
    }
    void Join() override {
#ifdef _WIN32
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
#else
        if (thread_.joinable()) thread_.join();
#endif
    }

    // How often the reader started the thread and handed it work.
    int starts = 0;
    int given = 0;

private:
#ifdef _WIN32
    struct Signal {
        HANDLE handle = nullptr;
        Signal& operator=(HANDLE h) {
            handle = h;
            return *this;
        }
        ~Signal() {
            if (handle) CloseHandle(handle);
        }
        void Post() { ReleaseSemaphore(handle, 1, nullptr); }
        void Wait() { WaitForSingleObject(handle, INFINITE); }
    };
    static DWORD WINAPI Run(void* self) {
        TestDecodeThread& t = *static_cast<TestDecodeThread*>(self);
        t.routine_(t.argument_);
        return 0;
    }
    HANDLE thread_ = nullptr;
#else
    struct Signal {
        std::mutex lock;
        std::condition_variable changed;
        int count = 0;
        void Post() {
            std::lock_guard<std::mutex> hold(lock);
            ++count;
            changed.notify_one();
        }
        void Wait() {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [this] { return count > 0; });
            --count;
        }
    };
    std::thread thread_;
#endif
    Signal work_;
    Signal done_;
    Routine routine_ = nullptr;
    void* argument_ = nullptr;
    bool working_ = false;
};

}  // namespace test_support
