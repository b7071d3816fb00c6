// Loading system DLLs by full path (see SystemLibrary.h).
#include "system/SystemLibrary.h"

#include <string.h>

HMODULE LoadSystemLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    char path[MAX_PATH + 64];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    size_t nameLength = strlen(name);
    if (n + 1 + nameLength >= sizeof(path)) return nullptr;
    if (path[n - 1] != '\\') path[n++] = '\\';
    memcpy(path + n, name, nameLength + 1);
    // LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's own dependencies resolve
    // from its folder (the system folder) as well.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
