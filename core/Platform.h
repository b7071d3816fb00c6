// Small portability definitions shared by the whole code base: fixed-width
// integer names, the printf-format attribute that matches the C library in
// use, and the macro that marks a function as never returning.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>
#include <inttypes.h>

#if defined(__MINGW32__)
#define LANTHORN_PRINTF(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#else
#define LANTHORN_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

// The program's name, as the captions of its windows and messages show it.
const char kProgramCaption[] = "Lanthorn Setup";

typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef uint8_t byte;
