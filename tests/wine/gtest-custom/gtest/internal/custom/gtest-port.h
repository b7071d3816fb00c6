// GoogleTest customisation for the mingw builds. Debian's mingw-w64 uses
// the win32 thread model, which has no std::mutex; GoogleTest needs one only
// for its Notification helper, given here on a Win32 event instead.
#ifndef LANTHORN_GTEST_CUSTOM_PORT_H
#define LANTHORN_GTEST_CUSTOM_PORT_H

#if defined(_WIN32)
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1
namespace testing {
namespace internal {
class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};
}  // namespace internal
}  // namespace testing
#endif

#endif
