// The per-product run lock in the test process: the name that installer
// and uninstaller share, and who may take the lock while someone holds it,
// after its holder ended without letting go, and when it is free.
#include <gtest/gtest.h>

#include <string>

#include "app/common/RunLock.h"
#include "system/Windows.h"

namespace {

TEST(RunLockTest, NameIsTheKeyNameIgnoringLetterCaseInTheGlobalNamespace) {
    const std::string name = RunLockName("Lanthorn Lock Test").CStr();
    EXPECT_EQ(0u, name.find("Global\\Lanthorn Setup ")) << name;
    EXPECT_EQ(name.size(), std::string("Global\\Lanthorn Setup ").size() + 16) << name;
    EXPECT_EQ(name, RunLockName("LANTHORN lock test").CStr());
    EXPECT_NE(name, RunLockName("Lanthorn Lock Test 2").CStr());
    EXPECT_NE(name, RunLockName("").CStr());
}

// A thread that takes the mutex of a name and holds it until told to let
// go, or ends while it holds it (the mutex is then abandoned).
struct Holder {
    std::string name;
    bool releaseAtEnd;
    HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;

    Holder(const std::string& lockName, bool release) : name(lockName), releaseAtEnd(release) {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(taken, 10000);
    }
    ~Holder() {
        SetEvent(letGo);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(taken);
        CloseHandle(letGo);
    }
    void End() {
        SetEvent(letGo);
        WaitForSingleObject(thread, 10000);
    }
    static DWORD WINAPI Run(void* self) {
        Holder& holder = *static_cast<Holder*>(self);
        HANDLE mutex = CreateMutexA(nullptr, TRUE, holder.name.c_str());
        SetEvent(holder.taken);
        WaitForSingleObject(holder.letGo, INFINITE);
        if (holder.releaseAtEnd) ReleaseMutex(mutex);
        CloseHandle(mutex);
        return 0;
    }
};

bool Take(const std::string& keyName, std::string* said = nullptr) {
    String message;
    bool taken = TakeRunLock(keyName.c_str(), "Lock Test Product", message);
    if (said) *said = message.CStr();
    return taken;
}

TEST(RunLockTest, TakenUnlessAnotherRunHoldsIt) {
    const std::string base = "Lanthorn Lock Test " + std::to_string(GetCurrentProcessId());
    // Free: taken, and kept by this process (a second take by the same
    // thread is the holder asking again).
    std::string said = "untouched";
    EXPECT_TRUE(Take(base + " free", &said));
    EXPECT_EQ("", said);
    EXPECT_TRUE(Take(base + " FREE"));

    {
        Holder holder(RunLockName((base + " held").c_str()).CStr(), true);
        EXPECT_FALSE(Take(base + " held", &said));
        EXPECT_EQ("Another installation or removal of Lock Test Product is running.", said);
        EXPECT_FALSE(Take(base + " Held")) << "the key name's letter case does not matter";
    }
    // Let go by its holder: free again.
    EXPECT_TRUE(Take(base + " held"));

    // A holder that ended without letting go (a run that was killed).
    Holder abandoning(RunLockName((base + " abandoned").c_str()).CStr(), false);
    abandoning.End();
    EXPECT_TRUE(Take(base + " abandoned"));
}

}  // namespace
