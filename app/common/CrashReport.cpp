// The exception filter, the module list and the crash report text (see
// CrashReport.h). Everything here may run while the process is in a bad
// state, so the helpers it needs are looked up defensively: tool-help from
// kernel32 itself, the process-status and symbol DLLs by full path from the
// system folder, and every stack word is checked before it is read.
#include "app/common/CrashReport.h"

#include <string.h>

#include "app/common/ProgramHandles.h"
#include "system/ScopedHandle.h"
#include "system/SystemInfo.h"
#include "system/SystemLibrary.h"

#include <dbghelp.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace {

// Searched from top to bottom by DescribeException. A code without a row has no text, and the
// report then leaves its description line empty.
const struct {
    uint32 code;
    const char* text;
} kExceptionTexts[] = {
    {0xC0000005, "Illegal memory access."},
    {0xC000008C, "Array element is out of bounds."},
    {0x80000002, "Misaligned memory access."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal (too small to represent)."},
    {0xC000008E, "Floating-point division by zero."},
    {0xC000008F, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "Invalid floating point operation."},
    {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by the "
                 "corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the "
                 "corresponding type."},
    {0xC000001D, "Invalid instruction executed."},
    {0xC0000006, "Failed to load page into physical memory."},
    {0xC0000094, "Integer divide by zero."},
    {0xC0000095, "Integer overflow."},
    {0xC0000026, "An exception handler returned an invalid disposition."},
    {0xC0000096, "Attempt to execute a privileged instruction."},
    {0xC00000FD, "Stack overflow."},
    {0xC000013A, "Ctrl+C pressed."},
    {0x80000001, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017, "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no memory or heap "
                 "corruption."},
    {0xC015000F, "The activation context being deactivated is not the most recently activated one."},
};

// The code for which FillCrashRecord reads the exception's parameters and the report adds the
// access kind and the memory address.
const uint32 kAccessViolation = 0xC0000005;
const uint32 kStackOverflow = 0xC00000FD;

CrashHandler g_handler = nullptr;
// Set while the handler runs. An exception raised by the reporting itself, on this or the helper
// thread, then passes through the filter instead of starting a second report.
volatile bool g_handlerRunning = false;

// The thread that raised the exception being reported and its stack; the
// report may be written on another thread (after a stack overflow).
DWORD g_crashThreadId = 0;
// The stack grows downwards, so the base is the high end and the limit the low end. Zero means
// that no exception is being reported, and WriteCallStack then uses the stack of the thread it
// runs on.
CrashWord g_crashStackBase = 0;
CrashWord g_crashStackLimit = 0;

// The thread that started the program (static initialisation runs on it).
const DWORD g_mainThreadId = GetCurrentThreadId();

// The running worker threads (a few at a time: 0 marks a free place),
// guarded by their own critical section.
struct RunningThreads {
    CRITICAL_SECTION lock;
    uint32 ids[8];
    RunningThreads() : ids() { InitializeCriticalSection(&lock); }
    ~RunningThreads() { DeleteCriticalSection(&lock); }
} g_runningThreads;

// Replaces the first id `from` of the list by `to`; false when there is
// none (for an id to add: the list is full, and the thread goes unguarded).
bool ReplaceRunningThread(uint32 from, uint32 to) {
    EnterCriticalSection(&g_runningThreads.lock);
    bool found = false;
    for (uint32& id : g_runningThreads.ids) {
        if (id == from) {
            id = to;
            found = true;
            break;
        }
    }
    LeaveCriticalSection(&g_runningThreads.lock);
    return found;
}

// Whether count bytes at address lie in committed, readable memory.
bool IsReadable(CrashWord address, size_t count) {
    CrashWord end = address + count;
    // Rejects a range that wraps round the end of the address space: with 32-bit words, 8 bytes at
    // FFFFFFFC would end at 00000004, and the loop below would not run at all.
    if (end < address) return false;
    while (address < end) {
        MEMORY_BASIC_INFORMATION info;
        // VirtualQuery reports on the page without touching it, so a bad address gives an answer
        // here rather than another exception.
        if (VirtualQuery(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), &info, sizeof(info)) == 0)
            return false;
        if (info.State != MEM_COMMIT) return false;
        // PAGE_GUARD is a modifier added to an ordinary protection. A guarded read-write page
        // would pass the test below, yet reading it raises an exception, so it is turned away
        // first.
        if (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
        if (!(info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)))
            return false;
        // Goes on at the end of this region, because the range may cross into one with another
        // protection. For 8 bytes at 1FFC in a region ending at 2000, the second pass checks the
        // region that holds 2000 to 2003.
        address = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// The stack of the current thread, from its thread information block.
// (GCC 12 misreads the segment-register read in NtCurrentTeb as an array
// access; the warning is false.)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
// Reads the block of the calling thread, so it must run on the thread whose stack is wanted.
// CrashExceptionFilter therefore calls it before the handler may move to another thread.
__attribute__((noinline)) void CurrentStackBounds(CrashWord& base, CrashWord& limit) {
    const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    base = reinterpret_cast<uintptr_t>(tib->StackBase);
    limit = reinterpret_cast<uintptr_t>(tib->StackLimit);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Fixed width with leading zeros, 16 digits in a 64-bit build and 8 otherwise, which keeps the
// columns of the module list and the call stack aligned.
void AppendWord(String& text, CrashWord value) {
#if defined(_WIN64)
    text.AppendFormat("%016" PRIX64, static_cast<uint64>(value));
#else
    text.AppendFormat("%08X", static_cast<unsigned>(value));
#endif
}

const ProcessModule* ModuleContaining(const Array<ProcessModule>& modules, CrashWord address) {
    for (int32 i = 0; i < modules.Count(); ++i) {
        const ProcessModule& m = modules[i];
        // Comparing the distance from the base avoids computing base + size, which could wrap.
        // With base 400000 and size 1000, address 400FFF is inside and 401000 is not. The order of
        // the list does not matter, and the result points into it.
        if (m.base <= address && address - m.base < m.size) return &m;
    }
    return nullptr;
}

// Types for entries looked up at run time. A system without one of them yields a null pointer that
// the callers test, where a normal import would keep the program from starting.
typedef HANDLE(WINAPI* CreateSnapshotFunction)(DWORD, DWORD);
typedef BOOL(WINAPI* ModuleWalkFunction)(HANDLE, MODULEENTRY32*);
typedef BOOL(WINAPI* EnumModulesFunction)(HANDLE, HMODULE*, DWORD, DWORD*);
typedef DWORD(WINAPI* ModuleNameFunction)(HANDLE, HMODULE, char*, DWORD);
typedef BOOL(WINAPI* ModuleInformationFunction)(HANDLE, HMODULE, MODULEINFO*, DWORD);
typedef BOOL(WINAPI* SymInitializeFunction)(HANDLE, const char*, BOOL);
typedef BOOL(WINAPI* SymCleanupFunction)(HANDLE);
typedef BOOL(WINAPI* SymFromAddrFunction)(HANDLE, DWORD64, DWORD64*, SYMBOL_INFO*);

bool ModulesFromToolHelp(Array<ProcessModule>& list) {
    // Tool help belongs to kernel32 itself (on NT 4 it is missing, and there
    // is no other DLL to look in).
    CreateSnapshotFunction createSnapshot = Kernel32Entry<CreateSnapshotFunction>("CreateToolhelp32Snapshot");
    ModuleWalkFunction first = Kernel32Entry<ModuleWalkFunction>("Module32First");
    ModuleWalkFunction next = Kernel32Entry<ModuleWalkFunction>("Module32Next");
    // Without all three entries there is nothing to walk with, and GetProcessModules turns to the
    // process-status DLL.
    if (!createSnapshot || !first || !next) return false;
    HANDLE created = createSnapshot(TH32CS_SNAPMODULE, 0);
    if (created == INVALID_HANDLE_VALUE || !created) return false;
    FileHandle snapshot(created);
    MODULEENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    // Tool help reads the structure's size from this field and refuses the call when it is not
    // set, so it is filled in before the first step and again before each later one.
    entry.dwSize = sizeof(entry);
    for (BOOL more = first(snapshot.Get(), &entry); more; more = next(snapshot.Get(), &entry)) {
        ProcessModule* module = list.AppendNew();
        // The bound is the size of the fixed array in the entry, so the copy cannot run past it.
        module->path.AssignBounded(entry.szExePath, sizeof(entry.szExePath));
        module->name.AssignBounded(entry.szModule, sizeof(entry.szModule));
        module->base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
        module->size = entry.modBaseSize;
        entry.dwSize = sizeof(entry);
    }
    return !list.IsEmpty();
}

// The second source of the module list. The entries belong to psapi.dll and are used within this
// function, while the library object still exists.
bool ModulesFromProcessStatus(Array<ProcessModule>& list) {
    SystemLibrary psapi("psapi.dll");
    EnumModulesFunction enumModules = psapi.Entry<EnumModulesFunction>("EnumProcessModules");
    ModuleNameFunction fileName = psapi.Entry<ModuleNameFunction>("GetModuleFileNameExA");
    ModuleNameFunction baseName = psapi.Entry<ModuleNameFunction>("GetModuleBaseNameA");
    ModuleInformationFunction information = psapi.Entry<ModuleInformationFunction>("GetModuleInformation");
    if (!enumModules || !fileName || !baseName || !information) return false;
    HANDLE process = GetCurrentProcess();
    DWORD needed = 0;
    // The first call has no buffer and asks how many bytes the handles take; the second fills an
    // array of that size.
    if (!enumModules(process, nullptr, 0, &needed) || needed == 0) return false;
    ValueArray<HMODULE> handles;
    handles.SetCount(static_cast<int32>(needed / sizeof(HMODULE)));
    DWORD filled = 0;
    if (!enumModules(process, &handles[0], static_cast<DWORD>(handles.Count() * sizeof(HMODULE)), &filled))
        return false;
    int32 count = static_cast<int32>(filled / sizeof(HMODULE));
    // The second call reports the bytes it would need, not the bytes it stored. If a module was
    // loaded between the calls, 41 may be reported for an array of 40, and the loop must stop at
    // 40.
    if (count > handles.Count()) count = handles.Count();
    for (int32 i = 0; i < count; ++i) {
        MODULEINFO info;
        memset(&info, 0, sizeof(info));
        // A module that cannot be queried, for example because it was unloaded meanwhile, is left
        // out and the others are still listed.
        if (!information(process, handles[i], &info, sizeof(info))) continue;
        char path[1024] = "";
        char name[1024] = "";
        // The buffers start filled with zeros and the calls are told of 1023 characters, so the
        // last byte remains a terminator. If a call fails, the text stays empty.
        fileName(process, handles[i], path, 1023);
        baseName(process, handles[i], name, 1023);
        ProcessModule* module = list.AppendNew();
        module->path = path;
        module->name = name;
        module->base = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
        module->size = info.SizeOfImage;
    }
    return !list.IsEmpty();
}

// The symbol helper: symbol names for the call stack when dbghelp.dll is
// there.
class SymbolLookup {
public:
    SymbolLookup() : library_("dbghelp.dll") {
        fromAddress_ = library_.Entry<SymFromAddrFunction>("SymFromAddr");
        SymInitializeFunction initialize = library_.Entry<SymInitializeFunction>("SymInitialize");
        cleanup_ = library_.Entry<SymCleanupFunction>("SymCleanup");
        // The null search path selects the helper's default places, and TRUE makes it load the
        // modules of this process. A failure leaves initialized_ false, so that the destructor
        // does not clean up what was never set up.
        if (initialize) initialized_ = initialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }
    // The body of a destructor runs before the members are destroyed, so the cleanup entry is
    // called while library_ still exists.
    ~SymbolLookup() {
        if (initialized_ && cleanup_) cleanup_(GetCurrentProcess());
    }

    // Appends a space and the name of the symbol at address, when known.
    void AppendName(String& text, CrashWord address) const {
        if (!fromAddress_) return;
        const int32 kMaxName = 2000;
        // SYMBOL_INFO ends in a one-character name array, and the helper writes the name on beyond
        // it. The byte array gives the union room for kMaxName characters and a terminator.
        union {
            SYMBOL_INFO info;
            char bytes[sizeof(SYMBOL_INFO) + kMaxName + 1];
        } symbol;
        memset(&symbol, 0, sizeof(symbol));
        symbol.info.SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol.info.MaxNameLen = kMaxName;
        DWORD64 displacement = 0;
        if (!fromAddress_(GetCurrentProcess(), address, &displacement, &symbol.info)) return;
        int32 length = static_cast<int32>(symbol.info.NameLen);
        if (length > kMaxName || length < 0) length = kMaxName;
        // The name ends at the shortest of the reported length, kMaxName and the first zero byte.
        // A reported length of 12 with a zero at index 11 gives 11 characters, so no zero byte
        // gets into the report.
        int32 zero = static_cast<int32>(strnlen(symbol.info.Name, static_cast<size_t>(kMaxName)));
        if (zero < length) length = zero;
        text.Append(' ');
        text.Append(symbol.info.Name, length);
    }

private:
    SystemLibrary library_;
    SymFromAddrFunction fromAddress_ = nullptr;
    SymCleanupFunction cleanup_ = nullptr;
    bool initialized_ = false;
};

// Writes one line: frame, address, module name in capitals and symbol name. Module and symbol are
// looked up independently, so either may be missing.
void WriteFrame(String& text, CrashWord frame, CrashWord address, const Array<ProcessModule>& modules,
                const SymbolLookup& symbols) {
    AppendWord(text, frame);
    text.Append(' ');
    AppendWord(text, address);
    text.Append(' ');
    if (const ProcessModule* module = ModuleContaining(modules, address)) {
        // A copy is changed to capitals; the module list itself stays as it is.
        String name(module->name);
        name.ToUpper();
        text.Append(name);
    }
    symbols.AppendName(text, address);
    text.Append("\r\n");
}

// Also what ends the 32-bit walk when damaged frame pointers form a loop, since that walk does not
// require them to rise.
const int kMaxFrames = 128;

#if defined(_WIN64)
// The 64-bit call stack: frame by frame through the unwind data of each
// function (frame pointers are not kept on x64). Each line shows the stack
// pointer of the frame and the instruction address. A walk stops when the
// stack pointer leaves the crashed thread's stack or stops growing.
void WriteCallStack(const CrashRecord& record, String& text, const Array<ProcessModule>& modules,
                    const SymbolLookup& symbols) {
    CrashWord stackBase = g_crashStackBase;
    CrashWord stackLimit = g_crashStackLimit;
    // No bounds were recorded, so the report is being written outside the exception filter.
    if (!stackBase) CurrentStackBounds(stackBase, stackLimit);
    CONTEXT context;
    memset(&context, 0, sizeof(context));
    // The unwinder starts from the registers at the time of the exception, not from those of this
    // function. Besides RIP and RSP it needs the others because a function may address its frame
    // through one of them.
    context.Rip = record.eip;
    context.Rsp = record.esp;
    context.Rbp = record.ebp;
    context.Rax = record.eax;
    context.Rbx = record.ebx;
    context.Rcx = record.ecx;
    context.Rdx = record.edx;
    context.Rdi = record.edi;
    context.Rsi = record.esi;
    for (int frame = 0; frame < kMaxFrames && context.Rip != 0; ++frame) {
        WriteFrame(text, context.Rsp, context.Rip, modules, symbols);
        CrashWord before = context.Rsp;
        // Tested after the line is written, so a frame with an unusable stack pointer still
        // appears as the last one. The 8 bytes checked are those that the leaf case below reads.
        if (before < stackLimit || before >= stackBase || (before & 7) != 0 || !IsReadable(before, 8)) break;
        DWORD64 imageBase = 0;
        // Finds the unwind data covering this address; null means that the function has none.
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function) {
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            // Rewrites context in place to the state of the caller, with RIP at the return
            // address. UNW_FLAG_NHANDLER asks for the unwinding alone, without looking for an
            // exception handler.
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisherFrame, nullptr);
        } else {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(static_cast<uintptr_t>(before));
            // Drops the return address just read, as the return instruction would: a stack pointer
            // of 1000 becomes 1008.
            context.Rsp = before + 8;
        }
        // Each caller's frame lies higher on the stack. Without this test, damaged data could keep
        // the walk at one place until kMaxFrames.
        if (context.Rsp <= before) break;
    }
}
#else
// The 32-bit call stack: the chain of saved frame pointers.
void WriteCallStack(const CrashRecord& record, String& text, const Array<ProcessModule>& modules,
                    const SymbolLookup& symbols) {
    CrashWord framePointer = record.ebp;
    CrashWord address = record.eip;
    // Frame pointers are multiples of 4, so another value shows that the chain has ended or the
    // register held something else. A zero return address ends the chain as well.
    for (int frame = 0; frame < kMaxFrames && address != 0 && (framePointer & 3) == 0; ++frame) {
        WriteFrame(text, framePointer, address, modules, symbols);
        // Covers the two 4-byte words read below. The line for this address is already written, so
        // even a useless EBP leaves the place of the exception in the report.
        if (!IsReadable(framePointer, 8)) break;
        const CrashWord* words = reinterpret_cast<const CrashWord*>(static_cast<uintptr_t>(framePointer));
        // The word at the frame pointer is the caller's frame pointer, and the next one is the
        // return address. If 0012FF00 holds 0012FF40 and 0012FF04 holds 00401234, the next line
        // begins with 0012FF40 00401234.
        address = words[1];
        framePointer = words[0];
    }
}
#endif

// Passes the record to the helper thread and brings the answer back. It lies on the stack of the
// crashed thread, which stays valid because that thread waits until the helper has ended.
struct HandlerCall {
    const CrashRecord* record;
    int answer;
};

DWORD WINAPI RunHandlerThread(void* parameter) {
    HandlerCall* call = static_cast<HandlerCall*>(parameter);
    call->answer = g_handler(*call->record);
    return 0;
}

// After a stack overflow little stack is left on the crashed thread; the
// handler then runs on a fresh thread while this one waits.
int CallHandler(const CrashRecord& record) {
    if (record.code == kStackOverflow) {
        // The preset answer 1 equals EXCEPTION_EXECUTE_HANDLER and stands if the helper thread
        // ends without storing one.
        HandlerCall call = {&record, 1};
        KernelHandle thread(CreateThread(nullptr, 256 * 1024, RunHandlerThread, &call, 0, nullptr));
        if (thread) {
            WaitForSingleObject(thread.Get(), INFINITE);
            return call.answer;
        }
    }
    // The normal route, and the fallback when the helper thread could not be created: the handler
    // then has to manage with the stack that is left.
    return g_handler(record);
}

}  // namespace

// Returns a string constant that the caller must not free, or null for a code outside the table.
const char* DescribeException(uint32 code) {
    for (const auto& entry : kExceptionTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}

bool IsRunningWorkerThread(uint32 id) { return id != 0 && ReplaceRunningThread(id, id); }

void AddRunningThread(uint32 threadId) { ReplaceRunningThread(0, threadId); }

void RemoveRunningThread(uint32 threadId) {
    if (threadId != 0) ReplaceRunningThread(threadId, 0);
}

// The handler is stored before the filter is installed, so the filter finds it from its first
// call. The filter serves the whole process.
void SetCrashHandler(CrashHandler handler) {
    g_handler = handler;
    SetUnhandledExceptionFilter(CrashExceptionFilter);
}

void FillCrashRecord(const EXCEPTION_POINTERS& exception, CrashRecord& record) {
    // Resets the record first, so fields whose source is missing keep their defaults.
    record = CrashRecord();
    const EXCEPTION_RECORD* e = exception.ExceptionRecord;
    if (e) {
        record.code = e->ExceptionCode;
        record.address = reinterpret_cast<uintptr_t>(e->ExceptionAddress);
        if (e->ExceptionCode == kAccessViolation) {
            // For an access violation the first parameter tells the kind of access, with 0 for a
            // read, and the second the address concerned. NumberParameters says how many of them
            // are filled in.
            if (e->NumberParameters >= 1) record.isWrite = e->ExceptionInformation[0] != 0;
            if (e->NumberParameters >= 2) record.accessAddress = e->ExceptionInformation[1];
        }
    }
    const CONTEXT* c = exception.ContextRecord;
    if (!c) return;
    record.flags = c->EFlags;
#if defined(_WIN64)
    // The fields keep their 32-bit names in both builds; here they take the full 64-bit registers,
    // so eip holds RIP and esp holds RSP.
    record.eax = c->Rax;
    record.ebx = c->Rbx;
    record.ecx = c->Rcx;
    record.edx = c->Rdx;
    record.edi = c->Rdi;
    record.esi = c->Rsi;
    record.eip = c->Rip;
    record.ebp = c->Rbp;
    record.esp = c->Rsp;
#else
    record.eax = c->Eax;
    record.ebx = c->Ebx;
    record.ecx = c->Ecx;
    record.edx = c->Edx;
    record.edi = c->Edi;
    record.esi = c->Esi;
    record.eip = c->Eip;
    record.ebp = c->Ebp;
    record.esp = c->Esp;
#endif
    record.cs = c->SegCs;
    record.ds = c->SegDs;
    record.es = c->SegEs;
    record.fs = c->SegFs;
    record.gs = c->SegGs;
    record.ss = c->SegSs;
}

LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* exception) {
    if (!exception || !exception->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
    uint32 code = exception->ExceptionRecord->ExceptionCode;
    // Breakpoints, single steps, non-continuable exceptions and C++
    // exceptions belong to the debugger and the run time.
    if (code == 0x80000003 || code == 0x80000004 || code == 0xC0000025 || code == 0xE06D7363)
        return EXCEPTION_CONTINUE_SEARCH;
    // A guarded worker: its work failed, the run goes on without it.
    const DWORD thread = GetCurrentThreadId();
    if (IsRunningWorkerThread(thread)) {
        RemoveRunningThread(thread);
        ExitThread(code);
    }
    if (!g_handler || g_handlerRunning) return EXCEPTION_CONTINUE_SEARCH;

    g_handlerRunning = true;
    CrashRecord record;
    FillCrashRecord(*exception, record);
    g_crashThreadId = GetCurrentThreadId();
    CurrentStackBounds(g_crashStackBase, g_crashStackLimit);
    int answer = CallHandler(record);
    g_crashThreadId = 0;
    g_crashStackBase = g_crashStackLimit = 0;
    g_handlerRunning = false;
    return answer;
}

bool GetProcessModules(Array<ProcessModule>& list) {
    list.Clear();
    if (ModulesFromToolHelp(list)) return true;
    // Removes whatever the first source may have left, so modules are not listed twice and a
    // failure returns an empty list.
    list.Clear();
    if (ModulesFromProcessStatus(list)) return true;
    list.Clear();
    return false;
}

// Builds the whole text in memory and hands it to the stream in one write at the end. It works
// outside the filter too, since the thread id and the stack bounds fall back to the current
// thread.
void WriteCrashReport(const CrashRecord& record, DataWriter& stream) {
    Array<ProcessModule> modules;
    GetProcessModules(modules);
    // Sorted by base address for the printed list. The comparison yields -1, 0 or 1 instead of a
    // difference, which might not fit the result type.
    modules.Sort([](const ProcessModule& a, const ProcessModule& b) { return a.base < b.base ? -1 : (a.base > b.base); });

    String text("Description: ");
    if (const char* description = DescribeException(record.code)) text.Append(description);
    text.Append("\r\nProduct: ");
    text.Append(Handles().applicationCaption ? Handles().applicationCaption : "");
    text.Append("\r\n");
    for (int32 i = 0; i < modules.Count(); ++i) {
        const ProcessModule& m = modules[i];
        // If the address lies in none of the modules, as after a jump through a bad pointer, the
        // report has no module line.
        if (m.base <= record.address && record.address - m.base < m.size) {
            text.Append("Module: ");
            text.Append(m.name);
            text.Append("\r\n");
        }
    }
    text.AppendFormat("Exception code: %08X\r\nAddress: ", static_cast<unsigned>(record.code));
    AppendWord(text, record.address);
    text.Append("\r\n");
    if (record.code == kAccessViolation) {
        text.Append(record.isWrite ? "Read/write: write" : "Read/write: read");
        text.Append("\r\nMemory address: ");
        AppendWord(text, record.accessAddress);
        text.Append("\r\n");
    }
    DWORD threadId = g_crashThreadId ? g_crashThreadId : GetCurrentThreadId();
    text.AppendFormat("Thread ID: %u  Main Thread: %u\r\n", static_cast<unsigned>(threadId),
                      static_cast<unsigned>(g_mainThreadId));
    text.Append("OS: ");
    text.Append(DescribeOs(0));
    text.Append("\r\nIE: ");
    text.Append(InternetExplorerVersion());
    text.Append("\r\nLanguage: ");
    text.Append(UserLanguageName());
    text.AppendFormat("\r\nLocale: 0x%X  Codepage: %u\r\n", static_cast<unsigned>(GetUserDefaultLCID()),
                      static_cast<unsigned>(GetACP()));

    // The first label also carries the section heading. The labels are the same in both builds,
    // while AppendWord adapts the number of digits.
    const struct {
        const char* label;
        CrashWord value;
    } registers[] = {
        {"\r\nCPU Registers:\r\nFlags: ", record.flags},
        {"\r\n  EAX: ", record.eax},
        {"\r\n  EBX: ", record.ebx},
        {"\r\n  ECX: ", record.ecx},
        {"\r\n  EDX: ", record.edx},
        {"\r\n  EDI: ", record.edi},
        {"\r\n  ESI: ", record.esi},
        {"\r\n  EIP: ", record.eip},
        {"\r\n  EBP: ", record.ebp},
        {"\r\n  ESP: ", record.esp},
        {"\r\n   CS: ", record.cs},
        {"\r\n   DS: ", record.ds},
        {"\r\n   ES: ", record.es},
        {"\r\n   FS: ", record.fs},
        {"\r\n   GS: ", record.gs},
        {"\r\n   SS: ", record.ss},
    };
    for (const auto& r : registers) {
        text.Append(r.label);
        AppendWord(text, r.value);
    }

    if (!modules.IsEmpty()) {
        text.Append("\r\n\r\nModules:\r\n");
        for (int32 i = 0; i < modules.Count(); ++i) {
            const ProcessModule& m = modules[i];
            AppendWord(text, m.base);
            text.Append(' ');
            // The last address inside the module, not the one after it: base 00400000 with size
            // 5000 prints 00404FFF.
            AppendWord(text, m.base + m.size - 1);
            text.Append(' ');
            text.Append(m.path);
            text.Append("\r\n");
        }
    }

    text.Append("\r\nCall Stack:\r\n");
    {
        SymbolLookup symbols;
        Array<ProcessModule> frameModules;
        // Taken again because creating the symbol lookup may have loaded further DLLs. This list
        // stays unsorted, which ModuleContaining permits.
        GetProcessModules(frameModules);
        WriteCallStack(record, text, frameModules, symbols);
    }
    stream.Write(text.CStr(), text.Length());
}
