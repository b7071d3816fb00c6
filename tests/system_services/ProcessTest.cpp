// Processes: started, waited for (with and without dispatching window
// messages) and their exit codes read; show states and working folders
// handed over; programs with blanks in their paths started by full path and
// quoted; shell opening; and the privilege handling around a restart.
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/Process.h"
#include "system/Security.h"
#include "system/ShellFolders.h"
#include "ui/MessagePump.h"

namespace {

// Starts a small child program through the process functions and reads the outcome from its exit
// code or from a file it writes. Child and Quoted build the command lines; the child answers with
// a number it was told to return, with its show state, or with its working folder. The waiting
// case counts messages that reach a window of its own, and the restart case puts a recording
// function in place of the real request, so nothing restarts.
std::string Child() { return TestProgramFolder() + "\\process_child.exe"; }
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

TEST(RunProcess, ExitCodesAndFailures) {
    EXPECT_EQ(7u, RunProcess((Quoted(Child()) + " exit 7").c_str(), RunProcessFlags::Wait, nullptr));
    EXPECT_EQ(0u, RunProcess((Quoted(Child()) + " exit 0").c_str(), RunProcessFlags::Wait, ""));
    // Without the wait flag there is no exit code to report, so the 3 must not come back.
    EXPECT_EQ(ProcessExitUnknown, RunProcess((Quoted(Child()) + " exit 3").c_str(), 0, nullptr))
        << "not waited for";

    // Clearing the last error first makes sure the code checked below was set by the call and is
    // not left over from earlier.
    SetLastError(0);
    EXPECT_EQ(ProcessNotStarted, RunProcess("", RunProcessFlags::Wait, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(ProcessNotStarted, RunProcess(nullptr, RunProcessFlags::Wait, nullptr));
    SetLastError(0);
    EXPECT_EQ(ProcessNotStarted, RunProcess("C:\\lanthorn\\no-such-program.exe", RunProcessFlags::Wait, nullptr));
    EXPECT_NE(0u, GetLastError());
}

TEST(RunProcess, FailureBoxOnlyWhenAskedFor) {
    const char* line = "C:\\lanthorn\\no-such-program.exe /x";
    // The watcher has to exist before the call, because a message box holds the calling thread
    // until it is closed.
    MessageBoxWatcher watcher("Error");
    EXPECT_EQ(ProcessNotStarted, RunProcess(line, RunProcessFlags::ReportFailure, nullptr));
    ASSERT_TRUE(watcher.Wait());
    EXPECT_EQ(std::string("Unable to create process:\r\n") + line, watcher.Text());
}

TEST(RunProcess, ShowStates) {
    // The child exits with the show state it received, or 100 when the start-up data carried none.
    // When several flags are set, maximized wins over minimized and minimized over hidden, so the
    // last row gives 3.
    struct Case {
        uint32 flags;
        int expected;
    } cases[] = {
        {0, 100},
        {RunProcessFlags::Hidden, SW_HIDE},
        {RunProcessFlags::Minimized | RunProcessFlags::Hidden, 6},
        {RunProcessFlags::Maximized | RunProcessFlags::Minimized | RunProcessFlags::Hidden, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint32>(c.expected),
                  RunProcess((Quoted(Child()) + " show").c_str(), RunProcessFlags::Wait | c.flags, nullptr))
            << std::hex << c.flags;
    }
}

TEST(RunProcess, WorkingFolder) {
    ScratchFolder folder;
    std::string out = folder.Join("cwd.txt");
    // The output file is given by its full path, so it lands in the same place whichever folder
    // the child runs in. Exit code 0 also shows that the child could open it.
    EXPECT_EQ(0u, RunProcess((Quoted(Child()) + " cwd " + Quoted(out)).c_str(), RunProcessFlags::Wait,
                             folder.Path().c_str()));
    EXPECT_TRUE(SamePathText(folder.Path(), ReadWholeFile(out)));
}

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        // The counter's address sits in the window's user data, which is null until the test sets
        // it. WM_APP must therefore not be dispatched before that.
        ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(RunProcess, KeepsDispatchingMessagesWhileWaiting) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LanthornProcessTestWindow";
    RegisterClassA(&windowClass);
    // A message-only window is never shown and receives no broadcasts, so only the messages posted
    // here can raise the count.
    HWND window = CreateWindowA(windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    int dispatched = 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dispatched));

    // A batch is run with wait, keep-alive and hidden (0x111), with the
    // program's message pump plugged in as start-up does it.
    SetWaitPumpRoutine(PumpSomeMessages);
    // The message is already queued when the child starts, and the child sleeps 400 ms, which
    // leaves the waiting loop time to dispatch it.
    PostMessageA(window, WM_APP, 0, 0);
    EXPECT_EQ(5u, RunProcess((Quoted(Child()) + " sleep 400 5").c_str(),
                             RunProcessFlags::Wait | RunProcessFlags::KeepUiAlive | RunProcessFlags::Hidden, nullptr));
    SetWaitPumpRoutine(nullptr);
    EXPECT_EQ(1, dispatched) << "the message posted before the wait was dispatched during it";

    // Without keep-alive the message waits in the queue.
    PostMessageA(window, WM_APP, 0, 0);
    EXPECT_EQ(5u, RunProcess((Quoted(Child()) + " sleep 100 5").c_str(), RunProcessFlags::Wait, nullptr));
    EXPECT_EQ(1, dispatched);
    MSG message;
    // Taking the message straight from the queue proves it was still there, and removes it without
    // calling the window procedure, so the counter stays at 1.
    EXPECT_TRUE(PeekMessageA(&message, window, WM_APP, WM_APP, PM_REMOVE));
    DestroyWindow(window);
}

TEST(RunProgram, FullPathsWithBlanksAreQuotedAndNeverSearched) {
    ScratchFolder folder;
    std::string blanks = folder.Join("dir with blanks");
    ASSERT_TRUE(CreateDirectoryA(blanks.c_str(), nullptr));
    std::string program = blanks + "\\child.exe";
    ASSERT_TRUE(CopyFileA(Child().c_str(), program.c_str(), FALSE));
    // The program an unquoted command line would start first.
    std::string planted = folder.Join("dir.exe");
    ASSERT_TRUE(CopyFileA(Child().c_str(), planted.c_str(), FALSE));

    EXPECT_EQ(Quoted(program) + " exit 5", ProgramCommandLine(program.c_str(), "exit 5").CStr());
    EXPECT_EQ(SystemFolder() + "\\cmd.exe", ProgramCommandLine((SystemFolder() + "\\cmd.exe").c_str(), "").CStr())
        << "a path without blanks stays as it is";

    EXPECT_EQ(5u, RunProgram(program.c_str(), "exit 5", RunProcessFlags::Wait, nullptr));
    // The planted copy sees the rest of the split path as its arguments: its first one is "with",
    // which is no command it knows, so it exits with 99 and not 5.
    EXPECT_EQ(99u, RunProcess((program + " exit 5").c_str(), RunProcessFlags::Wait, nullptr))
        << "control: the unquoted line starts the planted program";

    SetLastError(0);
    // A bare name is refused even though a program of that name exists in the scratch folder; only
    // a full path is accepted.
    EXPECT_EQ(ProcessNotStarted, RunProgram("child.exe", "exit 5", RunProcessFlags::Wait, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(ProcessNotStarted, RunProgram("", "", RunProcessFlags::Wait, nullptr));
    EXPECT_EQ(ProcessNotStarted, RunProgram(nullptr, "", RunProcessFlags::Wait, nullptr));
}

TEST(RunProgram, CommandInterpreterFromTheSystemFolder) {
    String cmd = SystemProgramPath("cmd.exe");
    EXPECT_EQ(7u, RunProgram(cmd.CStr(), "/c exit 7",
                             RunProcessFlags::Wait | RunProcessFlags::KeepUiAlive | RunProcessFlags::Hidden, nullptr));
}

TEST(ShellOpen, OpensProgramsAndRefusesBlanks) {
    SetLastError(0);
    EXPECT_FALSE(ShellOpen("", nullptr, nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(ShellOpen(nullptr, nullptr, nullptr, nullptr, SW_SHOWNORMAL));

    // The program runs in the folder given (not in the scratch folder, which
    // it might still hold when the folder is removed).
    ScratchFolder folder;
    std::string marker = folder.Join("opened.txt");
    // A value that no call here would produce shows that success really resets the last error to
    // 0.
    SetLastError(1234);
    EXPECT_TRUE(ShellOpen(Child().c_str(), ("cwd " + Quoted(marker)).c_str(), SystemFolder().c_str(), nullptr,
                          SW_SHOWNORMAL));
    EXPECT_EQ(0u, GetLastError());
    // ShellOpen does not wait for the program, so the marker is polled: 100 rounds of 50 ms, about
    // five seconds at most.
    for (int i = 0; i < 100 && ReadWholeFile(marker).empty(); ++i) Sleep(50);
    EXPECT_TRUE(SamePathText(SystemFolder(), ReadWholeFile(marker))) << "the program ran in the folder given";
    // The marker can be readable slightly before the child has ended; the pause lets it finish
    // before the scratch folder goes.
    Sleep(200);

    EXPECT_FALSE(ShellOpen(folder.Join("no-such-document.lanthorn").c_str(), nullptr, nullptr, "open", SW_SHOWNORMAL));
}

// The replacement is a plain function pointer and can carry no state, so it records into this
// global. The test sets the answer before each call and reads the other fields after it.
struct RestartCall {
    int calls = 0;
    UINT flags = 0;
    DWORD reason = 0;
    bool privilegeDuringCall = false;
    BOOL answer = TRUE;
} g_restart;

BOOL WINAPI FakeExitWindows(UINT flags, DWORD reason) {
    ++g_restart.calls;
    g_restart.flags = flags;
    g_restart.reason = reason;
    // The privilege has to be sampled here, inside the request, because by the time RestartWindows
    // returns it is expected to be off again.
    g_restart.privilegeDuringCall = IsPrivilegeEnabled(ShutdownPrivilege);
    if (!g_restart.answer) SetLastError(ERROR_ACCESS_DENIED);
    return g_restart.answer;
}

TEST(RestartWindows, ShutdownPrivilegeAroundTheRequest) {
    // Restarting would end the test session: the request itself is replaced.
    ExitWindowsFunction previous = SetExitWindowsFunction(FakeExitWindows);
    // Both outcomes are run because the privilege must be switched off after a refused request
    // too. The record is reset each round, so the call count is 1 both times.
    for (BOOL answer : {TRUE, FALSE}) {
        g_restart = RestartCall();
        g_restart.answer = answer;
        EXPECT_EQ(answer != FALSE, RestartWindows(RestartReasonInstallation));
        EXPECT_EQ(1, g_restart.calls);
        EXPECT_EQ(static_cast<UINT>(EWX_REBOOT | EWX_FORCEIFHUNG), g_restart.flags);
        EXPECT_EQ(0x80040002u, g_restart.reason);
        EXPECT_TRUE(g_restart.privilegeDuringCall);
        EXPECT_FALSE(IsPrivilegeEnabled(ShutdownPrivilege)) << "switched off again";
    }
    // The loop uses only EXPECT checks, so a failed one still reaches this line and the
    // replacement does not stay in place for later tests.
    SetExitWindowsFunction(previous);
}

}  // namespace
