// The program that the process tests start.
//   process_child exit N          exits with N
//   process_child sleep MS N      sleeps MS milliseconds, exits with N
//   process_child show            exits with the show state it was given
//                                 (100 when none was given)
//   process_child cwd FILE        writes its working folder into FILE
// Anything else exits with 99.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "system/Windows.h"

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "exit") == 0) return atoi(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "sleep") == 0) {
        Sleep(static_cast<DWORD>(atoi(argv[2])));
        return atoi(argv[3]);
    }
    if (argc >= 2 && strcmp(argv[1], "show") == 0) {
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof(startup));
        startup.cb = sizeof(startup);
        GetStartupInfoA(&startup);
        return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : 100;
    }
    if (argc >= 3 && strcmp(argv[1], "cwd") == 0) {
        char folder[MAX_PATH + 1];
        DWORD n = GetCurrentDirectoryA(sizeof(folder), folder);
        FILE* file = fopen(argv[2], "wb");
        if (!file) return 98;
        fwrite(folder, 1, n, file);
        fclose(file);
        return 0;
    }
    return 99;
}
