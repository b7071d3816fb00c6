// Lanthorn Demo: the small Windows program that the demo installer carries.
// It asks DemoLib.dll (installed beside it) for its greeting and shows it in
// a message box, or prints it with /print so that scripts can check an
// installation without a window.
#include <string.h>
#include <windows.h>

typedef const char*(__stdcall* GreetingFunction)();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 2;
    char* slash = strrchr(folder, '\\');
    if (slash) slash[1] = 0;
    char library[MAX_PATH + 16];
    lstrcpynA(library, folder, MAX_PATH);
    lstrcatA(library, "DemoLib.dll");

    // The library is loaded by its full path in the program's own folder.
    HMODULE module = LoadLibraryExA(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    GreetingFunction greeting =
        module ? reinterpret_cast<GreetingFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DemoGreeting")))
               : nullptr;
    const char* text = greeting ? greeting() : "DemoLib.dll is missing.";
    if (commandLine && strstr(commandLine, "/print")) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD written;
        WriteFile(out, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        WriteFile(out, "\r\n", 2, &written, nullptr);
    } else {
        MessageBoxA(nullptr, text, "Lanthorn Demo", MB_OK | MB_ICONINFORMATION);
    }
    return greeting ? 0 : 1;
}
