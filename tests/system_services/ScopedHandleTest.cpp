// The handle owner: every handle it is given is closed exactly once, and a
// handle that was moved or released out of it is never closed by it. A
// counting handle kind shows the closes; a real event shows that the
// Windows kinds close what they hold.
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "system/ScopedHandle.h"

namespace {

std::map<int, int> g_closes;  // handle -> times closed

struct CountedTraits {
    typedef int Type;
    static int Empty() { return -1; }
    static bool IsValid(int handle) { return handle != -1; }
    static void Close(int handle) { ++g_closes[handle]; }
};
typedef ScopedHandle<CountedTraits> Counted;

class ScopedHandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_closes.clear(); }
};

TEST_F(ScopedHandleTest, EachHandleIsClosedOnceByItsLastOwner) {
    {
        Counted first(1);
        Counted second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(-1, first.Get());
        EXPECT_EQ(1, second.Get());

        Counted third(3);
        third = std::move(second);  // 3 is closed, 1 changes owner
        EXPECT_EQ((std::map<int, int>{{3, 1}}), g_closes);
        EXPECT_FALSE(second);
        Counted& same = third;
        third = std::move(same);  // moving onto itself closes nothing
        EXPECT_EQ(1, third.Get());

        third.Reset(4);  // 1 is closed
        EXPECT_EQ((std::map<int, int>{{1, 1}, {3, 1}}), g_closes);
        EXPECT_EQ(4, third.Get());
    }
    // 4 at the end of its owner's scope; the emptied owners closed nothing.
    EXPECT_EQ((std::map<int, int>{{1, 1}, {3, 1}, {4, 1}}), g_closes);
}

TEST_F(ScopedHandleTest, ReleasedHandleIsLeftOpen) {
    int released;
    {
        Counted owner(7);
        released = owner.Release();
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(7, released);
    EXPECT_TRUE(g_closes.empty());
}

TEST_F(ScopedHandleTest, WindowsKindsCloseWhatTheyHoldAndNothingElse) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, event);
    DWORD flags = 0;
    {
        KernelHandle owner(event);
        EXPECT_TRUE(GetHandleInformation(owner.Get(), &flags));
    }
    EXPECT_FALSE(GetHandleInformation(event, &flags)) << "the owner did not close the event";

    // A handle from a failed opening, or none at all, is never closed.
    EXPECT_FALSE(FileHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FileHandle());
    EXPECT_FALSE(FindHandle());
    EXPECT_FALSE(KernelHandle());
    FileHandle missing(CreateFileA("C:\\lanthorn-no-such-folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(INVALID_HANDLE_VALUE, missing.Get());
}

}  // namespace
