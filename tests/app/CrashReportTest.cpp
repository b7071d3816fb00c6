// The crash path: which exceptions the filter reports, the record it fills,
// the report's layout, the module list, the call-stack walk, and a real
// null-pointer write in a child process.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "WindowsTestSupport.h"
#include "app/common/CrashReport.h"
#include "app/common/GuardedThread.h"
#include "app/program/Startup.h"

namespace {

using testsupport::OwnFolder;
using testsupport::ReadWholeFile;
using testsupport::RunChild;
using testsupport::TemporaryFolder;

// Two hexadecimal digits for each byte of a CrashWord, so a word of 8 bytes prints as 16 digits.
// The expected texts and the patterns below all take their width from here, which lets one test
// serve both word sizes.
const int kWordDigits = static_cast<int>(sizeof(CrashWord) * 2);

// The `*` in the format takes its width from kWordDigits, and the cast lets one conversion serve
// either word size. With an 8-byte word, 0x202 becomes 0000000000000202.
std::string Word(CrashWord value) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%0*llX", kWordDigits, static_cast<unsigned long long>(value));
    return buffer;
}

// The string is built from the stream's length, not up to the first zero, so a stray zero byte in
// a report would show up in the comparisons.
std::string ReportOf(const CrashRecord& record) {
    MemoryStream stream;
    WriteCrashReport(record, stream);
    return std::string(stream.Buffer().CStr(), static_cast<size_t>(stream.Length()));
}

// An exception as the system hands it to the filter.
struct FakeException {
    EXCEPTION_RECORD record;
    CONTEXT context;
    // Points at the two members above, so a FakeException must be used where it was built: a
    // copy's pointers would still lead to the source object.
    EXCEPTION_POINTERS pointers;
    // The number of parameters becomes NumberParameters, which is how a case gives an exception
    // fewer details than usual. ExceptionInformation is a fixed array, so a list may hold at most
    // EXCEPTION_MAXIMUM_PARAMETERS values.
    FakeException(DWORD code, std::vector<ULONG_PTR> parameters = {}) {
        memset(&record, 0, sizeof(record));
        memset(&context, 0, sizeof(context));
        record.ExceptionCode = code;
        record.ExceptionAddress = reinterpret_cast<void*>(0x401000);
        record.NumberParameters = static_cast<DWORD>(parameters.size());
        for (size_t i = 0; i < parameters.size(); ++i) record.ExceptionInformation[i] = parameters[i];
        pointers.ExceptionRecord = &record;
        pointers.ContextRecord = &context;
    }
};

// A crash handler is a plain function without a context argument, so the handlers below leave
// their results in these globals. SetUp resets only the call count; a test that reads the other
// two must first cause them to be written.
int g_handlerCalls;
CrashRecord g_lastRecord;
LONG g_nestedAnswer;

// Copies the record, so that the test can look at it after the filter has returned. The tests
// expect the filter to hand on the 1 it answers, which is EXCEPTION_EXECUTE_HANDLER.
int CountingHandler(const CrashRecord& record) {
    ++g_handlerCalls;
    g_lastRecord = record;
    return 1;
}

// Calls the filter again while the outer call is still inside this handler, as a crash in the
// report code would, and keeps the inner answer for the test to check.
int NestingHandler(const CrashRecord&) {
    ++g_handlerCalls;
    FakeException inner(0xC0000005, {1, 0});
    g_nestedAnswer = CrashExceptionFilter(&inner.pointers);
    return 1;
}

// Handler and exception filter belong to the whole process, so each test starts without a filter
// and gives back the one it found.
class CrashFilterTest : public testing::Test {
protected:
    void SetUp() override {
        g_handlerCalls = 0;
        previous_ = SetUnhandledExceptionFilter(nullptr);
    }
    void TearDown() override {
        // The handler goes first and the saved filter last: SetCrashHandler may itself change the
        // process's filter, and the restored one has to be what remains.
        SetCrashHandler(nullptr);
        SetUnhandledExceptionFilter(previous_);
    }
    LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
};

TEST_F(CrashFilterTest, DebuggerAndRunTimeExceptionsArePassedOnWithoutReport) {
    SetCrashHandler(CountingHandler);
    // The codes are EXCEPTION_BREAKPOINT, EXCEPTION_SINGLE_STEP,
    // EXCEPTION_NONCONTINUABLE_EXCEPTION and the one that Microsoft's C++ run time raises for a
    // throw.
    for (DWORD code : {0x80000003u, 0x80000004u, 0xC0000025u, 0xE06D7363u}) {
        FakeException e(code);
        EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, CrashExceptionFilter(&e.pointers)) << std::hex << code;
    }
    EXPECT_EQ(0, g_handlerCalls);
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, CrashExceptionFilter(nullptr));
}

TEST_F(CrashFilterTest, InstalledFilterHandsRecordToHandler) {
    SetCrashHandler(CountingHandler);
    // SetCrashHandler installed the filter as the process's filter.
    EXPECT_EQ(reinterpret_cast<void*>(CrashExceptionFilter), reinterpret_cast<void*>(SetUnhandledExceptionFilter(nullptr)));
    // Reading the filter above also removed it, since SetUnhandledExceptionFilter can only swap.
    // The rest therefore calls CrashExceptionFilter directly. For an access violation the first
    // parameter is 1 for a write and the second is the address accessed.
    FakeException e(0xC0000005, {1, 0x1234});
#if defined(_WIN64)
    // The upper half is not zero, so a register cut to 32 bits on its way into the record would be
    // noticed.
    e.context.Rax = 0x1122334455667788ull;
    e.context.Rip = 0x401000;
    e.context.Rsp = 0x7FFE0000ull;
#else
    e.context.Eax = 0x11223344;
    e.context.Eip = 0x401000;
    e.context.Esp = 0x7FFE0000;
#endif
    e.context.EFlags = 0x246;
    e.context.SegCs = 0x33;
    EXPECT_EQ(1, CrashExceptionFilter(&e.pointers));
    ASSERT_EQ(1, g_handlerCalls);
    EXPECT_EQ(0xC0000005u, g_lastRecord.code);
    EXPECT_EQ(0x401000u, g_lastRecord.address);
    EXPECT_TRUE(g_lastRecord.isWrite);
    EXPECT_EQ(0x1234u, g_lastRecord.accessAddress);
#if defined(_WIN64)
    EXPECT_EQ(0x1122334455667788ull, g_lastRecord.eax);
#else
    EXPECT_EQ(0x11223344u, g_lastRecord.eax);
#endif
    EXPECT_EQ(0x401000u, g_lastRecord.eip);
    EXPECT_EQ(0x7FFE0000u, g_lastRecord.esp);
    EXPECT_EQ(0x246u, g_lastRecord.flags);
    EXPECT_EQ(0x33u, g_lastRecord.cs);
}

// Calls FillCrashRecord directly, without filter or handler. The two access fields depend on the
// code and on how many parameters came with it: {0, 0x10} is a read at 0x10, while the same kind
// of list under another code must leave false and 0.
TEST_F(CrashFilterTest, AccessDetailsOnlyForAccessViolations) {
    struct Case {
        DWORD code;
        std::vector<ULONG_PTR> parameters;
        bool isWrite;
        CrashWord accessAddress;
    } cases[] = {
        {0xC0000005, {0, 0x10}, false, 0x10},
        {0xC0000005, {1}, true, 0},         // no second parameter: no address
        {0xC0000005, {}, false, 0},
        {0xC0000006, {1, 0x10, 0}, false, 0},  // in-page error: not an access violation
        {0xC0000094, {1, 0x10}, false, 0},
    };
    for (const Case& c : cases) {
        FakeException e(c.code, c.parameters);
        // A new record for each case, so that no value from the case before can pass for a result.
        CrashRecord record;
        FillCrashRecord(e.pointers, record);
        EXPECT_EQ(c.isWrite, record.isWrite) << std::hex << c.code;
        EXPECT_EQ(c.accessAddress, record.accessAddress) << std::hex << c.code;
    }
}

TEST_F(CrashFilterTest, NoHandlerOrHandlerRunningPassesOn) {
    FakeException e(0xC0000005, {1, 0});
    // No handler is registered at this point, because TearDown clears it after each test of this
    // fixture.
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, CrashExceptionFilter(&e.pointers));

    // An exception raised inside the handler does not re-enter it.
    SetCrashHandler(NestingHandler);
    // A value the filter does not answer. EXCEPTION_CONTINUE_SEARCH is 0, so starting from 0 would
    // let the check below pass even if the nested call had never been made.
    g_nestedAnswer = -5;
    EXPECT_EQ(1, CrashExceptionFilter(&e.pointers));
    // Had the nested call reached the handler, the count would be higher, as NestingHandler raises
    // a further exception each time it runs.
    EXPECT_EQ(1, g_handlerCalls);
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, g_nestedAnswer);
    // Afterwards the handler can run again.
    EXPECT_EQ(1, CrashExceptionFilter(&e.pointers));
    EXPECT_EQ(2, g_handlerCalls);
}

// A guarded thread is on the filter's list from its first instruction; a
// real crash on it ends that thread alone, without the handler, and the
// run (this test) goes on; a thread that ended leaves the list.
std::atomic<bool> g_registeredAtStart;
DWORD g_workerId;

// Asks about its own id from inside the thread, which shows that it was registered before the
// routine began. The argument becomes the exit code: null gives 0, a success, and 5 gives a
// failure.
DWORD WINAPI NoteRegistration(void* result) {
    g_workerId = GetCurrentThreadId();
    g_registeredAtStart = IsRunningWorkerThread(g_workerId);
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(result));
}

DWORD WINAPI WriteThroughNull(void*) {
    // The id is noted before the crash, since the test needs it afterwards. The write goes through
    // a volatile pointer so that the compiler keeps it. The 0 below would count as success, so a
    // failed run shows that the crash took place.
    g_workerId = GetCurrentThreadId();
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}

TEST_F(CrashFilterTest, CrashOnAGuardedThreadEndsThatThreadOnly) {
    // Registered so that its count can prove it was not called for the worker's crash.
    SetCrashHandler(CountingHandler);
    g_registeredAtStart = false;
    EXPECT_TRUE(RunGuarded(NoteRegistration, nullptr));
    EXPECT_TRUE(g_registeredAtStart);
    EXPECT_FALSE(IsRunningWorkerThread(g_workerId));
    EXPECT_FALSE(RunGuarded(NoteRegistration, reinterpret_cast<void*>(5))) << "a routine that failed";

    EXPECT_FALSE(RunGuarded(WriteThroughNull, nullptr));
    EXPECT_EQ(0, g_handlerCalls) << "no crash report for a guarded thread";
    EXPECT_FALSE(IsRunningWorkerThread(g_workerId));

    // Its exit code is the exception's.
    GuardedThread thread;
    ASSERT_TRUE(thread.Start(WriteThroughNull, nullptr));
    ASSERT_TRUE(thread.Wait(10000));
    EXPECT_FALSE(thread.Succeeded());
    DWORD code = 0;
    // Read only after the wait has succeeded: for a thread still running, GetExitCodeThread gives
    // STILL_ACTIVE. RunGuarded answers just true or false, which is why this part uses a
    // GuardedThread itself.
    GetExitCodeThread(thread.Handle(), &code);
    EXPECT_EQ(0xC0000005u, code);

    // On any other thread the exception still reaches the handler.
    FakeException e(0xC0000005, {1, 0});
    EXPECT_EQ(1, CrashExceptionFilter(&e.pointers));
    EXPECT_EQ(1, g_handlerCalls);
}

TEST(CrashReportTest, ModuleListHoldsThisProgramAndKernel32) {
    Array<ProcessModule> modules;
    ASSERT_TRUE(GetProcessModules(modules));
    bool sawSelf = false;
    bool sawKernel = false;
    // A module handle is the address the module is loaded at, so it can be compared with the base
    // in the list.
    CrashWord self = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    CrashWord kernel = reinterpret_cast<uintptr_t>(GetModuleHandleA("kernel32.dll"));
    for (const ProcessModule& m : modules) {
        EXPECT_GT(m.size, 0u) << m.path.CStr();
        EXPECT_TRUE(m.path.CStr()[0] != 0);
        if (m.base == self) {
            sawSelf = true;
            // Tied to the file name of the test program: renaming the executable means changing
            // this and the report texts below.
            EXPECT_EQ(0, m.name.CompareNoCase("app_windows_tests.exe")) << m.name.CStr();
            EXPECT_TRUE(m.path.EndsWithChar('e') || m.path.EndsWithChar('E'));
        }
        if (m.base == kernel) {
            sawKernel = true;
            EXPECT_EQ(0, m.name.CompareNoCase("kernel32.dll")) << m.name.CStr();
        }
    }
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawKernel);
}

TEST(CrashReportTest, LayoutOfReportForUnknownCode) {
    const char* savedCaption = Handles().applicationCaption;
    Handles().applicationCaption = "Lanthorn Setup";
    CrashRecord r;
    r.code = 0x12345678;
    // An address inside this program's own image, so that the Module line has to name the test
    // executable.
    r.address = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)) + 0x1000;
    r.flags = 0x202;
    r.eax = 1; r.ebx = 2; r.ecx = 3; r.edx = 4; r.edi = 5; r.esi = 6;
    r.eip = 0;  // no call stack
    r.ebp = 8; r.esp = 9;
    r.cs = 0x23; r.ds = 0x2B; r.es = 0x2B; r.fs = 0x53; r.gs = 0x2B; r.ss = 0x2B;
#if defined(_WIN64)
    r.eax = 0xFEDCBA9876543210ull;
#endif
    std::string report = ReportOf(r);
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the caption is shared with the other tests.
    Handles().applicationCaption = savedCaption;

    // Position 0, not merely found: the report must begin with these lines. A code without a known
    // description leaves its line empty.
    EXPECT_EQ(0u, report.find("Description: \r\nProduct: Lanthorn Setup\r\nModule: app_windows_tests.exe\r\n"
                              "Exception code: 12345678\r\nAddress: " + Word(r.address) + "\r\nThread ID: " +
                              std::to_string(GetCurrentThreadId()) + "  Main Thread: "))
        << report;
    EXPECT_EQ(std::string::npos, report.find("Read/write"));
    EXPECT_NE(std::string::npos, report.find("\r\nOS: Windows")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nIE: ")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nLanguage: ")) << report;
    char locale[64];
    snprintf(locale, sizeof(locale), "\r\nLocale: 0x%X  Codepage: %u\r\n", static_cast<unsigned>(GetUserDefaultLCID()),
             static_cast<unsigned>(GetACP()));
    EXPECT_NE(std::string::npos, report.find(locale)) << report;

    std::string registers = "\r\nCPU Registers:\r\nFlags: " + Word(0x202) + "\r\n  EAX: " + Word(r.eax) +
                            "\r\n  EBX: " + Word(2) + "\r\n  ECX: " + Word(3) + "\r\n  EDX: " + Word(4) +
                            "\r\n  EDI: " + Word(5) + "\r\n  ESI: " + Word(6) + "\r\n  EIP: " + Word(0) +
                            "\r\n  EBP: " + Word(8) + "\r\n  ESP: " + Word(9) + "\r\n   CS: " + Word(0x23) +
                            "\r\n   DS: " + Word(0x2B) + "\r\n   ES: " + Word(0x2B) + "\r\n   FS: " + Word(0x53) +
                            "\r\n   GS: " + Word(0x2B) + "\r\n   SS: " + Word(0x2B) + "\r\n\r\nModules:\r\n";
    EXPECT_NE(std::string::npos, report.find(registers)) << report;

    // Module lines: base, last byte, full path; by ascending base.
    size_t modules = report.find("\r\n\r\nModules:\r\n");
    size_t stack = report.find("\r\nCall Stack:\r\n");
    ASSERT_NE(std::string::npos, modules);
    ASSERT_NE(std::string::npos, stack);
    EXPECT_EQ(report.size(), stack + strlen("\r\nCall Stack:\r\n")) << "no frames expected for address 0";
    // The + 2 takes in the line break that opens the stack heading, so the last module line is
    // followed by the ending the pattern asks for.
    std::string lines = report.substr(modules + 13, stack - modules - 13 + 2);
    // The dot does not match a line break in this syntax, so the path stays within its line. The
    // iterator passes over text that does not match, hence the count at the end.
    std::regex line("([0-9A-F]{" + std::to_string(kWordDigits) + "}) ([0-9A-F]{" + std::to_string(kWordDigits) +
                    "}) (.+)\r\n");
    unsigned long long previous = 0;
    int count = 0;
    for (std::sregex_iterator it(lines.begin(), lines.end(), line), end; it != end; ++it, ++count) {
        unsigned long long base = std::stoull((*it)[1].str(), nullptr, 16);
        unsigned long long last = std::stoull((*it)[2].str(), nullptr, 16);
        EXPECT_LE(previous, base);
        EXPECT_LT(base, last);
        previous = base;
    }
    EXPECT_GE(count, 3) << lines;
}

TEST(CrashReportTest, AccessViolationLinesUseFullWordWidth) {
    // Filled by hand, with no exception behind it. 0xABC must be padded with zeros to the whole
    // word.
    CrashRecord r;
    r.code = 0xC0000005;
    r.isWrite = false;
    r.accessAddress = 0xABC;
    std::string report = ReportOf(r);
    EXPECT_NE(std::string::npos, report.find("Description: Illegal memory access.\r\n"));
    EXPECT_NE(std::string::npos, report.find("\r\nRead/write: read\r\nMemory address: " + Word(0xABC) + "\r\nThread ID: "))
        << report;
}

// Captures its own registers and walks the stack before returning, while the callers' frames are
// still there. Without noinline it could be merged into its caller, and the walk would find fewer
// frames.
__attribute__((noinline)) std::string ReportFromHere() {
    CONTEXT context;
    memset(&context, 0, sizeof(context));
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record;
    memset(&record, 0, sizeof(record));
    record.ExceptionCode = 0xC0000094;
    EXCEPTION_POINTERS pointers = {&record, &context};
    CrashRecord r;
    FillCrashRecord(pointers, r);
    return ReportOf(r);
}

__attribute__((noinline)) std::string ReportFromOneLevelDown() {
    std::string report = ReportFromHere();
    return report;
}

TEST(CrashReportTest, CallStackWalksThroughCallers) {
    std::string report = ReportFromOneLevelDown();
    size_t stack = report.find("\r\nCall Stack:\r\n");
    ASSERT_NE(std::string::npos, stack);
    // 15 is the length of the heading with its two line breaks.
    std::string frames = report.substr(stack + 15);
    std::regex frame("[0-9A-F]{" + std::to_string(kWordDigits) + "} [0-9A-F]{" + std::to_string(kWordDigits) +
                     "} ([^\r]*)\r\n");
    int ours = 0;
    int total = 0;
    for (std::sregex_iterator it(frames.begin(), frames.end(), frame), end; it != end; ++it, ++total) {
        // 21 is the length of the name. Frame lines give the module in capitals, unlike the Module
        // line at the top of the report.
        if ((*it)[1].str().compare(0, 21, "APP_WINDOWS_TESTS.EXE") == 0) ++ours;
    }
    // This function, its caller, the test body and gtest's frames at least.
    EXPECT_GE(ours, 4) << frames;
    EXPECT_LE(total, 128);
}

TEST(CrashReportTest, NullWriteInChildProcessGivesReport) {
    TemporaryFolder folder("crash");
    std::string reportPath = folder.File("report.txt");
    // Both paths are quoted, since either folder may contain spaces.
    long code = RunChild("\"" + OwnFolder() + "\\crashprobe.exe\" crash \"" + reportPath + "\"");
    // The probe's handler answers 1, so Windows ends the process with the exception's code. The
    // cast is needed because long has 32 bits on Windows and the exit code arrives as a negative
    // number.
    EXPECT_EQ(static_cast<long>(0xC0000005), code);
    std::string report = ReadWholeFile(reportPath);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(0u, report.find("Description: Illegal memory access.\r\nProduct: Lanthorn Setup\r\nModule: crashprobe.exe\r\n"
                              "Exception code: C0000005\r\nAddress: "))
        << report;
    EXPECT_NE(std::string::npos, report.find("\r\nRead/write: write\r\nMemory address: " + Word(0) + "\r\n")) << report;
    std::smatch ids;
    ASSERT_TRUE(std::regex_search(report, ids, std::regex("Thread ID: (\\d+)  Main Thread: (\\d+)\r\n")));
    // The probe crashes on its main thread, so both ids must be the same.
    EXPECT_EQ(ids[1].str(), ids[2].str());
    EXPECT_TRUE(std::regex_search(report, std::regex("\r\n  EIP: [0-9A-F]{" + std::to_string(kWordDigits) + "}\r\n")));
    // The faulting function, its caller and main, all in the probe.
    size_t stack = report.find("\r\nCall Stack:\r\n");
    ASSERT_NE(std::string::npos, stack);
    std::string frames = report.substr(stack);
    int ours = 0;
    // Each search starts one character past the last hit, so every frame counts once.
    for (size_t at = 0; (at = frames.find(" CRASHPROBE.EXE", at)) != std::string::npos; ++at) ++ours;
    EXPECT_GE(ours, 3) << frames;
}

TEST(CrashReportTest, StackOverflowStillGivesReport) {
    TemporaryFolder folder("overflow");
    std::string reportPath = folder.File("report.txt");
    // The probe recurses with a block of 4096 bytes in each call and a depth limit far beyond any
    // stack, so the stack runs out first.
    long code = RunChild("\"" + OwnFolder() + "\\crashprobe.exe\" overflow \"" + reportPath + "\"");
    EXPECT_EQ(static_cast<long>(0xC00000FD), code);
    std::string report = ReadWholeFile(reportPath);
    EXPECT_EQ(0u, report.find("Description: Stack overflow.\r\n")) << report;
    // The thread that overflowed is named, not the one that wrote the report.
    std::smatch ids;
    ASSERT_TRUE(std::regex_search(report, ids, std::regex("Thread ID: (\\d+)  Main Thread: (\\d+)\r\n")));
    EXPECT_EQ(ids[1].str(), ids[2].str());
    EXPECT_NE(std::string::npos, report.find(" CRASHPROBE.EXE")) << report.substr(0, 2000);
}

}  // namespace
