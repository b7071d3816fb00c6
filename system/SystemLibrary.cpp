// Loading system DLLs by full path (see SystemLibrary.h).
#include "system/SystemLibrary.h"

#include <string.h>

#include "system/WideText.h"

namespace {

// Loads DLLs with a search order that one process-wide switch controls. LibraryLoadFlags reads the
// switch at each call, so changing it affects later loads only. LoadAssemblyLibrary tries the
// activation context first and otherwise falls back to LoadSystemLibrary.
bool g_searchRestricted = false;

}  // namespace

void SetDllSearchRestricted(bool restricted) { g_searchRestricted = restricted; }

DWORD LibraryLoadFlags(bool ownFolder) {
    // The altered search path cannot be combined with the LOAD_LIBRARY_SEARCH flags, so it is one
    // or the other.
    if (!g_searchRestricted) return LOAD_WITH_ALTERED_SEARCH_PATH;
    return LOAD_LIBRARY_SEARCH_SYSTEM32 | (ownFolder ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR : 0);
}

HMODULE LoadSystemLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    wchar_t path[MAX_PATH + 64];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, and the buffer then holds no path.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    WideText file(name);
    if (n + 1 + file.Length() >= MAX_PATH + 64) return nullptr;
    if (path[n - 1] != L'\\') path[n++] = L'\\';
    // The extra character copies the terminating null.
    memcpy(path + n, file.Get(), (file.Length() + 1) * sizeof(wchar_t));
    // The DLL's own dependencies resolve from the system folder as well.
    return LoadLibraryExW(path, nullptr, LibraryLoadFlags(false));
}

HMODULE LoadLibraryOfPath(const char* path, DWORD flags) { return LoadLibraryExW(WideText(path), nullptr, flags); }

HMODULE LoadAssemblyLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    ACTCTX_SECTION_KEYED_DATA redirection;
    memset(&redirection, 0, sizeof(redirection));
    redirection.cbSize = sizeof(redirection);
    WideText file(name);
    // When a manifest redirects this DLL, it must be loaded by its bare name, since a full path
    // would bypass the redirection.
    if (FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, file, &redirection))
        return LoadLibraryW(file);
    return LoadSystemLibrary(name);
}
