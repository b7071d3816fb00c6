// ScopedHandle: the one owner of system handles. A handle kind is described
// by a traits class (what "no handle" is, how a handle is told valid, how it
// is closed); the owner closes what it holds when it goes out of scope, when
// it is given another handle, and never twice. It can be moved, never
// copied. Handles that the program keeps for the life of the process stay
// raw on purpose: an owner would close them at exit.
#pragma once

#include "system/Windows.h"

template <class Traits>
class ScopedHandle {
public:
    typedef typename Traits::Type Type;

    ScopedHandle() : handle_(Traits::Empty()) {}
    explicit ScopedHandle(Type handle) : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) : handle_(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Type Get() const { return handle_; }
    explicit operator bool() const { return Traits::IsValid(handle_); }

    // Gives the handle up without closing it; the owner is left empty.
    Type Release() {
        Type handle = handle_;
        handle_ = Traits::Empty();
        return handle;
    }
    // Closes the handle held (if any) and takes `handle` instead.
    void Reset(Type handle = Traits::Empty()) {
        if (Traits::IsValid(handle_)) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Type handle_;
};

// A kernel object whose "none" is null: processes, threads, tokens, events.
struct KernelHandleTraits {
    typedef HANDLE Type;
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE handle) { return handle != nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

// A kernel object whose failed opening gives INVALID_HANDLE_VALUE: files,
// devices, tool help snapshots.
struct FileHandleTraits {
    typedef HANDLE Type;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

// A directory search from FindFirstFile.
struct FindHandleTraits {
    typedef HANDLE Type;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};

// An opened registry key (never one of the predefined roots).
struct RegistryHandleTraits {
    typedef HKEY Type;
    static HKEY Empty() { return nullptr; }
    static bool IsValid(HKEY key) { return key != nullptr; }
    static void Close(HKEY key) { RegCloseKey(key); }
};

// A loaded DLL.
struct LibraryHandleTraits {
    typedef HMODULE Type;
    static HMODULE Empty() { return nullptr; }
    static bool IsValid(HMODULE module) { return module != nullptr; }
    static void Close(HMODULE module) { FreeLibrary(module); }
};

// A block that the system allocated from the local heap for the caller.
struct LocalMemoryTraits {
    typedef HLOCAL Type;
    static HLOCAL Empty() { return nullptr; }
    static bool IsValid(HLOCAL block) { return block != nullptr; }
    static void Close(HLOCAL block) { LocalFree(block); }
};

typedef ScopedHandle<KernelHandleTraits> KernelHandle;
typedef ScopedHandle<FileHandleTraits> FileHandle;
typedef ScopedHandle<FindHandleTraits> FindHandle;
typedef ScopedHandle<RegistryHandleTraits> RegistryHandle;
typedef ScopedHandle<LibraryHandleTraits> LibraryHandle;
typedef ScopedHandle<LocalMemoryTraits> LocalMemory;
