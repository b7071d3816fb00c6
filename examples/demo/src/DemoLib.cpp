// DemoLib.dll: the demo product's library. It carries a version resource so
// that the installer's version rules have something to compare.
#include <windows.h>

extern "C" __declspec(dllexport) const char* __stdcall DemoGreeting() {
    return "Hello from Lanthorn Demo 1.2.0 (DemoLib 1.2.0.7).";
}
