// Run-time DLLs come from the system folder: a DLL named like a system DLL
// and planted beside the program is never loaded.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/SystemLibrary.h"

namespace {

bool PlantedDllWasLoaded() {
    char value[16];
    return GetEnvironmentVariableA("LANTHORN_PLANTED_DLL", value, sizeof(value)) > 0;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(module, path, sizeof(path));
    return std::string(path, n);
}

// Under Wine a bare name finds Wine's own DLL before the program's folder,
// whatever the program asks for. The checks therefore run in a copy of this
// program, under a name of its own and beside a copy of the planted DLL, for
// which Wine's settings ask for msimg32 native-first: Wine then searches for
// it as Windows does for a DLL that is not a known DLL, the program's folder
// first. The variable names the file the copy writes once its checks have
// all passed.
const char kNativeFirstRun[] = "LANTHORN_NATIVE_FIRST_RUN";
const char kNativeFirstProgram[] = "planted-library-test.exe";

void CheckPlantedDllIsNotLoaded() {
    ASSERT_FALSE(PlantedDllWasLoaded());

    // Control: here a load by bare name takes the planted DLL, so the checks
    // below can see such a load.
    HMODULE bare = LoadLibraryA("msimg32.dll");
    ASSERT_NE(nullptr, bare);
    bool tookPlanted = PlantedDllWasLoaded();
    std::string barePath = ModulePath(bare);
    FreeLibrary(bare);
    if (!tookPlanted && !RunningUnderWine())
        GTEST_SKIP() << "this loader does not take DLLs from the program's folder; nothing to test";
    ASSERT_TRUE(tookPlanted) << barePath;
    ASSERT_TRUE(SamePathText(TestProgramFolder() + "\\msimg32.dll", barePath)) << barePath;
    ASSERT_EQ(nullptr, GetModuleHandleA("msimg32.dll")) << "the planted DLL stayed loaded";
    SetEnvironmentVariableA("LANTHORN_PLANTED_DLL", nullptr);

    HMODULE module = LoadSystemLibrary("msimg32.dll");
    ASSERT_NE(nullptr, module);
    EXPECT_FALSE(PlantedDllWasLoaded());
    std::string loaded = ModulePath(module);
    EXPECT_TRUE(SamePathText(SystemFolder() + "\\msimg32.dll", loaded)) << loaded;
    EXPECT_NE(nullptr, GetEntryPoint<FARPROC>(module, "GradientFill"));
    EXPECT_EQ(nullptr, GetEntryPoint<FARPROC>(module, "LanthornPlantedEntry"));
    FreeLibrary(module);

    {
        SystemLibrary library("msimg32.dll");
        EXPECT_TRUE(static_cast<bool>(library));
        EXPECT_FALSE(PlantedDllWasLoaded());
    }
    ProcessSystemLibrary kept("msimg32.dll");
    EXPECT_NE(nullptr, kept.Entry<FARPROC>("GradientFill"));
    EXPECT_EQ(nullptr, kept.Entry<FARPROC>("LanthornPlantedEntry"));
    EXPECT_FALSE(PlantedDllWasLoaded());
}

TEST(SystemLibrary, PlantedDllBesideTheProgramIsNotLoaded) {
    std::string planted = TestProgramFolder() + "\\msimg32.dll";
    ASSERT_TRUE(FileExists(planted)) << "the build places the planted DLL beside the test program";

    char done[MAX_PATH + 1];
    DWORD doneLength = GetEnvironmentVariableA(kNativeFirstRun, done, sizeof(done));
    if (doneLength > 0 && doneLength < sizeof(done)) {
        CheckPlantedDllIsNotLoaded();
        if (!testing::Test::HasFailure() && !testing::Test::IsSkipped()) WriteWholeFile(done, "passed");
        return;
    }
    if (!RunningUnderWine()) {
        CheckPlantedDllIsNotLoaded();
        return;
    }

    ScratchFolder scratch;
    std::string marker = scratch.Join("passed");
    char self[MAX_PATH + 1];
    DWORD selfLength = GetModuleFileNameA(nullptr, self, sizeof(self));
    ASSERT_TRUE(selfLength > 0 && selfLength < sizeof(self));
    std::string program = scratch.Join(kNativeFirstProgram);
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(planted.c_str(), scratch.Join("msimg32.dll").c_str(), FALSE));
    std::string appDefaults = std::string("Software\\Wine\\AppDefaults\\") + kNativeFirstProgram;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (appDefaults + "\\DllOverrides").c_str(), 0, nullptr,
                                             0, KEY_WRITE, nullptr, &key, nullptr));
    RegSetValueExA(key, "msimg32", 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
    RegCloseKey(key);
    ASSERT_TRUE(SetEnvironmentVariableA(kNativeFirstRun, marker.c_str()));

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string line = "\"" + program + "\" --gtest_filter=" + test->test_suite_name() + "." +
                       test->name();
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(kNativeFirstRun, nullptr);
    if (!started) RegDeleteTreeA(HKEY_CURRENT_USER, appDefaults.c_str());
    ASSERT_TRUE(started) << line;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RegDeleteTreeA(HKEY_CURRENT_USER, appDefaults.c_str());
    EXPECT_EQ(0u, code) << "the native-first run failed (its output is above)";
    EXPECT_TRUE(FileExists(marker)) << "the native-first run did not get through its checks";
}

TEST(SystemLibrary, MissingDllsAndEntryPoints) {
    EXPECT_EQ(nullptr, LoadSystemLibrary("lanthorn-no-such.dll"));
    EXPECT_EQ(nullptr, LoadSystemLibrary(""));
    EXPECT_EQ(nullptr, LoadSystemLibrary(nullptr));
    EXPECT_EQ(nullptr, GetEntryPoint<FARPROC>(nullptr, "x"));
    SystemLibrary kernel("kernel32.dll");
    EXPECT_NE(nullptr, kernel.Entry<FARPROC>("GetVersionExA"));
    EXPECT_EQ(nullptr, kernel.Entry<FARPROC>("LanthornNoSuchEntryPoint"));
}

// The flags a DLL is loaded with by its full path. Once start-up restricted
// the search (SetDefaultDllDirectories), LOAD_WITH_ALTERED_SEARCH_PATH may
// not be combined with the search flags, and Windows refuses such a load:
// the restricted form names the system folder (and a COM server's own
// folder) instead. Wine loads both forms alike, so the choice is checked
// here and the loads only for still working.
TEST(SystemLibrary, LoadFlagsFollowTheDllSearchOfStartUp) {
    struct Case {
        bool restricted;
        bool ownFolder;
        DWORD flags;
    } cases[] = {
        {false, false, LOAD_WITH_ALTERED_SEARCH_PATH},
        {false, true, LOAD_WITH_ALTERED_SEARCH_PATH},
        {true, false, LOAD_LIBRARY_SEARCH_SYSTEM32},
        {true, true, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32},
    };
    for (const Case& c : cases) {
        SetDllSearchRestricted(c.restricted);
        EXPECT_EQ(c.flags, LibraryLoadFlags(c.ownFolder)) << c.restricted << c.ownFolder;
        HMODULE module = LoadSystemLibrary("msimg32.dll");
        EXPECT_NE(nullptr, module) << c.restricted;
        if (module) FreeLibrary(module);
    }
    SetDllSearchRestricted(false);
}

}  // namespace
