// Runs a program as its debugger and ends it at a named checkpoint: the
// installer tells a debugger the checkpoints of its run ("Checkpoint:
// <name>" lines of its debug output), and stops there while the debugger
// handles the line, so the process is ended exactly at that point. For the
// test scripts (tests/installer/killed-installer.sh); the C++ installer
// tests do the same in process.
//
//   checkpoint-run.exe NAME PROGRAM [ARGUMENTS...]
//
// Exit code: 0 when the program was ended at the checkpoint, 3 when it ended
// by itself before reaching it, 4 when it did not start, 5 after five
// minutes without an end.
#include <stdio.h>
#include <string.h>

#include <string>

#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: checkpoint-run NAME PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string wanted = std::string("Checkpoint: ") + argv[1] + "\r\n";
    std::string commandLine;
    // Arguments with a blank in quotes, the others as they are (the
    // installer takes "/a" in quotes for no option).
    for (int i = 2; i < argc; ++i) {
        if (i > 2) commandLine += ' ';
        const bool blank = strchr(argv[i], ' ') != nullptr || !*argv[i];
        commandLine += blank ? std::string("\"") + argv[i] + "\"" : std::string(argv[i]);
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr,
                        &startup, &process)) {
        fprintf(stderr, "checkpoint-run: cannot start %s (error %lu)\n", commandLine.c_str(), GetLastError());
        return 4;
    }
    std::string reported;
    bool stopped = false;
    DWORD start = GetTickCount();
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 500)) {
            if (GetTickCount() - start > 300000) {
                TerminateProcess(process.hProcess, 1);
                fprintf(stderr, "checkpoint-run: no end after five minutes\n");
                return 5;
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT && !stopped) {
            const OUTPUT_DEBUG_STRING_INFO& text = event.u.DebugString;
            std::string piece(text.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, text.lpDebugStringData, &piece[0], piece.size(), &read);
            piece.resize(read);
            while (!piece.empty() && piece.back() == '\0') piece.pop_back();
            reported += piece;
            if (reported.find(wanted) != std::string::npos) {
                // The process waits for this event to be handled: it ends
                // right at the checkpoint.
                TerminateProcess(process.hProcess, 255);
                stopped = true;
            }
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                   event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile) {
            CloseHandle(event.u.CreateProcessInfo.hFile);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
            CloseHandle(event.u.LoadDll.hFile);
        }
        const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (ended) break;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!stopped) {
        fprintf(stderr, "checkpoint-run: the run ended before the checkpoint \"%s\"\n", argv[1]);
        return 3;
    }
    return 0;
}
