// Heap blocks under the process's allocation rule (see Memory.h).
#include "core/Memory.h"

#include <stdlib.h>

#include "core/FatalError.h"

void* AllocateBytes(size_t size) {
    // malloc may return null for size 0, which would look like a failure, so one byte is requested
    // instead.
    void* block = malloc(size ? size : 1);
    if (!block) OutOfMemory(size);
    return block;
}

void* ReallocateBytes(void* block, size_t size) {
    void* grown = realloc(block, size ? size : 1);
    if (!grown) OutOfMemory(size);
    return grown;
}

// Size 0 could make realloc free the block.
void* TryReallocateBytes(void* block, size_t size) { return realloc(block, size ? size : 1); }

void FreeBytes(void* block) { free(block); }
