/* A COM server for the registration tests. Its entry points leave a trace
   the test can see: DllRegisterServer makes the key
   HKCU\Software\LanthornComFixture<process id> and DllUnregisterServer
   removes it. Built a second time with COM_FIXTURE_FAILS, DllRegisterServer
   makes no key and reports failure. */
#include <stdio.h>
#include <windows.h>

static void MarkerKey(char* path, size_t size) {
    snprintf(path, size, "Software\\LanthornComFixture%lu", (unsigned long)GetCurrentProcessId());
}

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
#ifdef COM_FIXTURE_FAILS
    return E_FAIL;
#else
    char path[80];
    HKEY key;
    MarkerKey(path, sizeof(path));
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return E_FAIL;
    RegCloseKey(key);
    return S_OK;
#endif
}

__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) {
    char path[80];
    MarkerKey(path, sizeof(path));
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
