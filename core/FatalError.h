// The one way the program gives up: a fatal error shows its text through the
// registered callback (a message box in the installer, standard error
// elsewhere) and ends the process with exit code 1. Allocation failures come
// here through OutOfMemory.
#pragma once

#include "core/Platform.h"

typedef void (*FatalErrorCallback)(const char* text);

[[noreturn]] void FatalError(const char* text);
[[noreturn]] void FatalErrorFormat(const char* format, ...) LANTHORN_PRINTF(1, 2);
[[noreturn]] void InternalFatalError(const char* module, int line);
#define INTERNAL_FATAL_ERROR() InternalFatalError(__FILE__, __LINE__)

// Replaces the routine that shows a fatal text; null restores the default
// (the text goes to standard error).
void SetFatalErrorCallback(FatalErrorCallback callback);

// Reports an allocation of `requested` bytes that could not be satisfied and
// ends the process. The text is built without the heap.
[[noreturn]] void OutOfMemory(uint64 requested);

// Builds the out-of-memory text into `buffer` (header plus ten rows of eight
// stack words starting with the markers 11223344 55667788).
void FormatOutOfMemoryText(char* buffer, size_t size, uint64 requested);
