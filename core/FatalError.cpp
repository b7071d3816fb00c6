// The fatal-error routine, the out-of-memory text and the index error of the
// containers. The text is shown through the registered callback; the process
// then ends with exit code 1.
#include "core/FatalError.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/Array.h"

namespace {

void WriteToStandardError(const char* text) {
    fputs(text, stderr);
    fputs("\n", stderr);
    fflush(stderr);
}

FatalErrorCallback g_callback = WriteToStandardError;
volatile bool g_reporting = false;

}  // namespace

void SetFatalErrorCallback(FatalErrorCallback callback) {
    g_callback = callback ? callback : WriteToStandardError;
}

void FatalError(const char* text) {
    if (g_reporting) {
        // A fatal error while another is being reported: no second message,
        // the process ends at once.
        _Exit(1);
    }
    g_reporting = true;
    if (g_callback) g_callback(text ? text : "");
    exit(1);
}

void FatalErrorFormat(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    FatalError(text);
}

void InternalFatalError(const char* module, int line) {
    FatalErrorFormat("Internal Fatal Error\r\nModule: %s\r\nLine: %d", module, line);
}

void FatalIndexError(const char* typeName, int32 index, int32 count) {
    FatalErrorFormat("Vector<%s>[%d]\r\nmax_index = %d", typeName, index, count - 1);
}

namespace {

// Reads stack words without the address sanitizer's objection: the words
// above our own frame belong to the callers and are valid memory.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address, noinline))
#endif
uint32 ReadStackWord(const volatile uint32* p) {
    return *p;
}

}  // namespace

void FormatOutOfMemoryText(char* buffer, size_t size, uint64 requested) {
    if (!buffer || size == 0) return;
    // The stack dump starts with two marker words, then the words that follow
    // them on this thread's stack (our own frame, then the callers').
    volatile uint32 words[80];
    words[0] = 0x11223344u;
    words[1] = 0x55667788u;
    const volatile uint32* above = static_cast<const volatile uint32*>(__builtin_frame_address(0));
    for (int i = 2; i < 80; ++i) words[i] = ReadStackWord(above + (i - 2));

    int n = snprintf(buffer, size,
                     "Out Of Memory.  Make sure the hard drive is not full.\r\nRequested size = %" PRIu64
                     " (0x%08" PRIX64 ")\r\n\r\nStack contents:",
                     requested, requested);
    for (int i = 0; i < 80 && n >= 0 && static_cast<size_t>(n) < size; ++i) {
        int k = snprintf(buffer + n, size - static_cast<size_t>(n), "%s%08X", (i % 8 == 0) ? "\r" : " ",
                         static_cast<unsigned>(words[i]));
        if (k < 0) break;
        n += k;
    }
    buffer[size - 1] = 0;
}

void OutOfMemory(uint64 requested) {
    // Built in static storage: the heap is what just failed.
    static char text[1024];
    FormatOutOfMemoryText(text, sizeof(text), requested);
    FatalError(text);
}
