// A small program for the tests of the crash path and of DLL loading, run as
// a child process so that a real exception ends a process of its own:
//   crashprobe crash REPORT       registers a crash handler that writes the
//                                 report to REPORT, then writes through a
//                                 null pointer
//   crashprobe overflow REPORT    the same after running out of stack
//   crashprobe load NAME...       LoadLibraryA(NAME) by bare name, for each
//   crashprobe restrict-load NAME the installer's DLL search restriction,
//                                 then LoadLibraryA(NAME)
//   crashprobe                    nothing: ends at its first line (exit 2)
// Exit codes of load: 0 all loaded, 1 one or more not loaded.
#include <string.h>

#include "app/common/CrashReport.h"
#include "app/program/Startup.h"
#include "core/DataStream.h"

namespace {

const char* g_reportPath = nullptr;

int WriteReportFile(const CrashRecord& record) {
    MemoryStream report;
    WriteCrashReport(record, report);
    HANDLE file = CreateFileA(g_reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, report.Buffer().CStr(), static_cast<DWORD>(report.Length()), &written, nullptr);
        CloseHandle(file);
    }
    return 1;
}

__attribute__((noinline)) void WriteThroughNull(int* volatile* target) {
    **target = 1;
}

__attribute__((noinline)) void CrashNow() {
    int* volatile pointer = nullptr;
    WriteThroughNull(&pointer);
}

volatile int g_depthLimit = 0x7FFFFFFF;

__attribute__((noinline)) int Recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth >= g_depthLimit) return 0;
    return Recurse(depth + 1) + block[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (strcmp(argv[1], "crash") == 0) {
        Handles().applicationCaption = "Lanthorn Setup";
        g_reportPath = argv[2];
        SetCrashHandler(WriteReportFile);
        CrashNow();
        return 3;
    }
    if (strcmp(argv[1], "overflow") == 0) {
        Handles().applicationCaption = "Lanthorn Setup";
        g_reportPath = argv[2];
        SetCrashHandler(WriteReportFile);
        return Recurse(0);
    }
    if (strcmp(argv[1], "restrict-load") == 0) {
        RestrictDllSearch();
        return LoadLibraryA(argv[2]) ? 0 : 1;
    }
    if (strcmp(argv[1], "load") == 0) {
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            if (!LoadLibraryA(argv[i])) status = 1;
        }
        return status;
    }
    return 2;
}
