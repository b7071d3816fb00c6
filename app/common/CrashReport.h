// The crash path of the installer: an exception filter that catches a
// processor exception no handler took (an access violation and the like),
// fills a CrashRecord from the exception and the processor context and hands
// it to the handler that the application registered; and the report text
// that such a handler writes (exception, modules, system, registers, call
// stack).
//
// The register fields are as wide as the processor's: the 64-bit build
// holds the 64-bit registers (RAX in eax, RIP in eip, ...) and prints them
// and every address with 16 hexadecimal digits, the 32-bit build with 8.
#pragma once

#include "core/Array.h"
#include "core/DataStream.h"
#include "core/String.h"
#include "system/Windows.h"

#if defined(_WIN64)
typedef uint64 CrashWord;
#else
typedef uint32 CrashWord;
#endif

struct CrashRecord {
    uint32 code = 0;             // the exception code
    CrashWord address = 0;       // the instruction that raised it
    CrashWord accessAddress = 0; // the inaccessible address of an access violation
    bool isWrite = false;        // the access violation was a write
    CrashWord flags = 0;
    CrashWord eax = 0, ebx = 0, ecx = 0, edx = 0, edi = 0, esi = 0;
    CrashWord eip = 0, ebp = 0, esp = 0;
    CrashWord cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
};

// One module loaded in the process.
struct ProcessModule {
    String path;  // full file name
    String name;  // file name of the module
    CrashWord base = 0;
    CrashWord size = 0;
};

// Receives the record; returns the filter's answer to the system: 0 lets
// the system go on with its own handling, 1 ends the process.
typedef int (*CrashHandler)(const CrashRecord& record);

// Remembers the handler and installs the filter as the process's
// unhandled-exception filter.
void SetCrashHandler(CrashHandler handler);

// The unhandled-exception filter itself (what SetCrashHandler installs).
LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* exception);

// Fills a record from an exception record and its processor context.
void FillCrashRecord(const EXCEPTION_POINTERS& exception, CrashRecord& record);

// The description of an exception code; null for a code without one.
const char* DescribeException(uint32 code);

// The modules of the current process; true when at least one was found.
bool GetProcessModules(Array<ProcessModule>& list);

// Appends the report text for a record to the stream.
void WriteCrashReport(const CrashRecord& record, DataWriter& stream);

// The guarded worker threads that are running (GuardedThread.h; at most
// eight at a time, a further one goes unguarded). An exception on one of
// them ends that thread only, without a report: the filter ends it with the
// exception's code as its exit code.
void AddRunningThread(uint32 threadId);
void RemoveRunningThread(uint32 threadId);
bool IsRunningWorkerThread(uint32 threadId);
