// Loading system DLLs by full path (see SystemLibrary.h).
#include "system/SystemLibrary.h"

#include <string.h>

namespace {

bool g_searchRestricted = false;

}  // namespace

void SetDllSearchRestricted(bool restricted) { g_searchRestricted = restricted; }

DWORD LibraryLoadFlags(bool ownFolder) {
    if (!g_searchRestricted) return LOAD_WITH_ALTERED_SEARCH_PATH;
    return LOAD_LIBRARY_SEARCH_SYSTEM32 | (ownFolder ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR : 0);
}

HMODULE LoadSystemLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    char path[MAX_PATH + 64];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    size_t nameLength = strlen(name);
    if (n + 1 + nameLength >= sizeof(path)) return nullptr;
    if (path[n - 1] != '\\') path[n++] = '\\';
    memcpy(path + n, name, nameLength + 1);
    // The DLL's own dependencies resolve from the system folder as well.
    return LoadLibraryExA(path, nullptr, LibraryLoadFlags(false));
}

HMODULE LoadAssemblyLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    ACTCTX_SECTION_KEYED_DATA redirection;
    memset(&redirection, 0, sizeof(redirection));
    redirection.cbSize = sizeof(redirection);
    if (FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name, &redirection))
        return LoadLibraryA(name);
    return LoadSystemLibrary(name);
}
