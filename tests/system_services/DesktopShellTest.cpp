// Starting through the desktop's shell under wine64: the Wine desktop of
// the test session is Explorer's, whose shell view's Shell.Application
// starts the program; and the split of a command line into the program and
// its arguments.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "system/DesktopShell.h"

#include <ole2.h>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DesktopShellTest, StartsAProgramWithItsArgumentsThroughTheDesktop) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ScratchFolder folder;
    const std::string marker = folder.Join("started by the shell.txt");
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof(system)), 0u);
    const std::string cmd = std::string(system) + "\\cmd.exe";
    String failure;
    const bool started = StartThroughDesktopShell(String(cmd.c_str()),
                                                  String(("/c echo as the user> \"" + marker + "\"").c_str()),
                                                  String(folder.Path().c_str()), failure);
    ASSERT_TRUE(started) << failure.CStr();
    EXPECT_TRUE(failure.IsEmpty());
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        Sleep(100);
        text = ReadFile(marker);
    }
    EXPECT_EQ("as the user\r\n", text);
    // The shell may still hold the file for a moment.
    for (int i = 0; i < 50 && !DeleteFileA(marker.c_str()); ++i) Sleep(100);
    OleUninitialize();
}

TEST(DesktopShellTest, CommandLinesSplitIntoProgramAndArguments) {
    struct Case {
        const char* line;
        const char* file;
        const char* arguments;
    } cases[] = {
        {"notepad.exe", "notepad.exe", ""},
        {"  notepad.exe   readme.txt  ", "notepad.exe", "readme.txt"},
        {"\"C:\\Program Files\\App\\app.exe\" /x \"a b\"", "C:\\Program Files\\App\\app.exe", "/x \"a b\""},
        {"\"C:\\Program Files\\App\\app.exe\"", "C:\\Program Files\\App\\app.exe", ""},
        {"C:\\Tools\\t.exe\t-v", "C:\\Tools\\t.exe", "-v"},
        // An unterminated quote takes the rest as the program.
        {"\"C:\\Odd Name", "C:\\Odd Name", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        String file("stale"), arguments("stale");
        SplitCommandLine(String(c.line), file, arguments);
        EXPECT_STREQ(c.file, file.CStr()) << c.line;
        EXPECT_STREQ(c.arguments, arguments.CStr()) << c.line;
    }
}

}  // namespace
