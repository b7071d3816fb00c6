// Run-time DLLs come from the system folder: a DLL named like a system DLL
// and planted beside the program is never loaded.
#include <stdlib.h>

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

TEST(SystemLibrary, PlantedDllBesideTheProgramIsNotLoaded) {
    std::string planted = TestProgramFolder() + "\\msimg32.dll";
    ASSERT_TRUE(FileExists(planted)) << "the build places the planted DLL beside the test program";
    ASSERT_FALSE(PlantedDllWasLoaded());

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
    EXPECT_FALSE(PlantedDllWasLoaded());

    // Control: the same DLL under a name of its own does mark the process
    // when it is loaded, so the checks above can see a planted load.
    std::string probe = TestProgramFolder() + "\\lanthorn_planted_probe.dll";
    HMODULE probeModule = LoadLibraryA(probe.c_str());
    ASSERT_NE(nullptr, probeModule);
    EXPECT_TRUE(PlantedDllWasLoaded());
    FreeLibrary(probeModule);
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

}  // namespace
