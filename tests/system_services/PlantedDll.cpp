// A stand-in for a DLL planted beside a downloaded program: loading it marks
// the process environment, so a test can tell whether it was ever loaded.
#include "system/Windows.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) SetEnvironmentVariableA("LANTHORN_PLANTED_DLL", "loaded");
    return TRUE;
}

// An entry point only the planted DLL has.
extern "C" __declspec(dllexport) int LanthornPlantedEntry() { return 1; }
