// The program's operator new: an allocation that cannot be satisfied ends
// the process through the out-of-memory report instead of an exception (the
// program is built without exceptions). The nothrow forms keep their
// contract and return null.
#include <stdlib.h>

#include <new>

#include "core/FatalError.h"

namespace {

void* AllocateOrDie(size_t size) {
    void* block = malloc(size ? size : 1);
    if (!block) OutOfMemory(size);
    return block;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrDie(size); }
void* operator new[](size_t size) { return AllocateOrDie(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
