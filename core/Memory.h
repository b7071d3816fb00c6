// Heap blocks of the C library under the process's allocation rule: the plain
// functions never return null (a failure goes to OutOfMemory), the Try
// functions return null and leave the old block alone.
#pragma once

#include "core/Platform.h"

void* AllocateBytes(size_t size);
void* ReallocateBytes(void* block, size_t size);
void* TryReallocateBytes(void* block, size_t size);
void FreeBytes(void* block);
