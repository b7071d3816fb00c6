// The processor architecture of an installer and of the programs it
// carries, read from the machine field of a PE file's headers. A project
// names one ([install] architecture, "x64" by default): the builder takes
// the installer program of that architecture, refuses a --stub of another
// one, and refuses COM servers, type libraries and system files built for
// another one (a 64-bit process cannot load a 32-bit DLL, nor the reverse).
#pragma once

#include <stdint.h>

#include <string>

namespace lanthorn {

enum class Architecture { X64, X86 };

// "x64" or "x86", as the project and --dump name them.
const char* ArchitectureName(Architecture architecture);
// The PE machine value of an architecture (IMAGE_FILE_MACHINE_AMD64 or _I386).
uint16_t MachineOf(Architecture architecture);
// "x64", "x86", "ARM64" and the like for a machine value; "machine 0x...."
// for one without a name here.
std::string MachineName(uint16_t machine);

// What a file's headers say about the processors that can load it.
struct PeMachine {
    bool isPe = false;       // false: not a PE file (a .tlb file, a text)
    uint16_t machine = 0;    // the file header's machine field
    bool anyCpu = false;     // managed code only, loadable by a 32-bit and a 64-bit process
};

// Reads the headers of a file. A file that is not a PE image is not an
// error (isPe stays false); a file that cannot be read is.
bool ReadPeMachine(const std::string& path, PeMachine& out, std::string& error);
// The same for a file's bytes held in memory.
PeMachine PeMachineOf(const std::string& bytes);

// Whether a process of the architecture can load the file: any file that is
// not a PE image, a PE image of that machine, or managed code for any CPU.
bool Loadable(const PeMachine& file, Architecture architecture);

}  // namespace lanthorn
