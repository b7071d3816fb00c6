/* A Windows program that commits and touches the number of MiB given on its
   command line, then exits with 0: the installer benchmark runs it to check
   that its peak-RSS figure is that of the Windows process. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    size_t mib = argc > 1 ? (size_t)atoi(argv[1]) : 256;
    size_t bytes = mib << 20;
    unsigned char* block = VirtualAlloc(NULL, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) return 1;
    for (size_t i = 0; i < bytes; i += 4096) block[i] = (unsigned char)i | 1;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i += 4096) sum += block[i];
    return sum == 0 ? 2 : 0;
}
