/* Lantern Notes' preview handler: a small in-process COM server. It does no
 * work of its own; it shows how an installer registers a COM server (through
 * its DllRegisterServer) and removes it again (DllUnregisterServer) when the
 * last product that uses it is uninstalled. */
#include <windows.h>
#include <olectl.h>

static const char kClassKey[] = "CLSID\\{6B3C27E1-4F0A-4D59-9C1E-7A2B5D8E3F40}";
static const char kServerKey[] = "CLSID\\{6B3C27E1-4F0A-4D59-9C1E-7A2B5D8E3F40}\\InprocServer32";
static HINSTANCE g_module;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

static LONG SetDefault(const char* path, const char* name, const char* value) {
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)lstrlenA(value) + 1);
    RegCloseKey(key);
    return result;
}

HRESULT WINAPI DllRegisterServer(void) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    if (SetDefault(kClassKey, NULL, "Lantern Notes Preview") != ERROR_SUCCESS ||
        SetDefault(kServerKey, NULL, path) != ERROR_SUCCESS ||
        SetDefault(kServerKey, "ThreadingModel", "Apartment") != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT WINAPI DllUnregisterServer(void) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kServerKey);
    LONG result = RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    (void)clsid;
    (void)iid;
    if (object) *object = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT WINAPI DllCanUnloadNow(void) { return S_OK; }
