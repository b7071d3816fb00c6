// Run-time loading of system DLLs. Every DLL the program looks up at run
// time is loaded by its full path in the system folder, or through the
// program's manifest from the side-by-side store, never by a search: a DLL
// planted beside a downloaded setup.exe must never be loaded.
#pragma once

#include "system/ScopedHandle.h"
#include "system/Windows.h"

// Whether the process's DLL search is restricted to the system folder
// (start-up's SetDefaultDllDirectories succeeded). LoadLibraryEx then
// takes the LOAD_LIBRARY_SEARCH_ flags, with which
// LOAD_WITH_ALTERED_SEARCH_PATH may not be combined. Set by start-up.
void SetDllSearchRestricted(bool restricted);
// LoadLibraryEx's flags for a DLL loaded by its full path, whose own
// imports are looked up in the system folder and, with `ownFolder` (a COM
// server), first in the DLL's folder: LOAD_LIBRARY_SEARCH_SYSTEM32 (with
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR) where the search is restricted,
// LOAD_WITH_ALTERED_SEARCH_PATH elsewhere.
DWORD LibraryLoadFlags(bool ownFolder);

// Loads "<system folder>\<name>"; null when it does not exist there.
HMODULE LoadSystemLibrary(const char* name);

// Loads a DLL of an assembly that the program's manifest depends on (the
// common controls, version 6): when the active activation context redirects
// the name, the loader takes the assembly's copy by that name and searches
// nowhere; without a redirection, the system folder's copy by full path.
HMODULE LoadAssemblyLibrary(const char* name);

// LoadLibraryExW of a full path with these flags.
HMODULE LoadLibraryOfPath(const char* path, DWORD flags);

// The address of an entry point, typed; null when the module or the entry
// point is missing.
template <class F>
F GetEntryPoint(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// An entry point of kernel32.dll, which every process has loaded: it is
// looked up in the loaded module, nothing is loaded for it. Null where this
// Windows lacks it.
template <class F>
F Kernel32Entry(const char* name) {
    return GetEntryPoint<F>(GetModuleHandleW(L"kernel32.dll"), name);
}

// An owned module handle from LoadSystemLibrary, freed on destruction.
class SystemLibrary {
public:
    explicit SystemLibrary(const char* name) : module_(LoadSystemLibrary(name)) {}

    HMODULE Get() const { return module_.Get(); }
    explicit operator bool() const { return static_cast<bool>(module_); }
    template <class F>
    F Entry(const char* name) const {
        return GetEntryPoint<F>(module_.Get(), name);
    }

private:
    LibraryHandle module_;
};

// A system DLL loaded on first use and kept for the life of the process
// (declared at namespace scope: it is never freed). A failed load is tried
// again on the next use.
class ProcessSystemLibrary {
public:
    explicit constexpr ProcessSystemLibrary(const char* name) : name_(name), module_(nullptr) {}
    ProcessSystemLibrary(const ProcessSystemLibrary&) = delete;
    ProcessSystemLibrary& operator=(const ProcessSystemLibrary&) = delete;

    HMODULE Get() {
        if (!module_) module_ = LoadSystemLibrary(name_);
        return module_;
    }
    template <class F>
    F Entry(const char* name) {
        return GetEntryPoint<F>(Get(), name);
    }

private:
    const char* name_;
    HMODULE module_;
};
