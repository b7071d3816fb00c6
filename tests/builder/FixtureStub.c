/* A small Windows program that the builder tests put a payload on: it
   stands in for the installer stub. It finds its own ".setup" section in
   the loaded image and returns 0 when the payload header is there. */
#include <string.h>
#include <windows.h>

int main(void) {
    HMODULE module = GetModuleHandleA(NULL);
    IMAGE_DOS_HEADER* dos = (IMAGE_DOS_HEADER*)module;
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)((char*)module + dos->e_lfanew);
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        if (strncmp((const char*)section[i].Name, ".setup", 8) == 0) {
            unsigned magic = *(const unsigned*)((const char*)module + section[i].VirtualAddress);
            return magic == 0xA4F23DE5u ? 0 : 2;
        }
    }
    return 1;
}
