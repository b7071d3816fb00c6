// The program that the process tests start.
//   process_child exit N          exits with N
//   process_child sleep MS N      sleeps MS milliseconds, exits with N
//   process_child show            exits with the show state it was given
//                                 (100 when none was given)
//   process_child cwd FILE        writes its working folder into FILE
//   process_child report FILE ... writes, in UTF-8, its command line, its
//                                 working folder and the environment
//                                 variable LANTHORN_TEST_VALUE into FILE,
//                                 one a line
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
    if (argc >= 3 && strcmp(argv[1], "report") == 0) {
        wchar_t folder[MAX_PATH + 1] = L"";
        GetCurrentDirectoryW(MAX_PATH + 1, folder);
        wchar_t value[512] = L"";
        GetEnvironmentVariableW(L"LANTHORN_TEST_VALUE", value, 512);
        const wchar_t* lines[] = {GetCommandLineW(), folder, value};
        FILE* file = fopen(argv[2], "wb");
        if (!file) return 98;
        for (const wchar_t* line : lines) {
            char text[4096];
            int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof(text), nullptr, nullptr);
            if (n > 0) fwrite(text, 1, static_cast<size_t>(n - 1), file);
            fputc('\n', file);
        }
        fclose(file);
        return 0;
    }
    return 99;
}
