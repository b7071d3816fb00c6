// A COM interface pointer that is released when it goes out of scope.
#pragma once

#include "system/Windows.h"

template <class T>
class ComInterface {
public:
    ComInterface() {}
    ~ComInterface() { Reset(); }
    ComInterface(const ComInterface&) = delete;
    ComInterface& operator=(const ComInterface&) = delete;
    // For a call that hands out the interface: the one held so far goes.
    T** Out() {
        Reset();
        return &pointer;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* operator->() const { return pointer; }
    void Reset() {
        if (pointer) pointer->Release();
        pointer = nullptr;
    }

    T* pointer = nullptr;
};
