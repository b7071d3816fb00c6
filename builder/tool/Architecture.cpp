// Reading the architecture of a PE file (see Architecture.h).
#include "builder/tool/Architecture.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "core/LittleEndian.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

namespace {

// Works out which processors can load a PE file from its headers, without parsing the rest of the
// image. Both entry points, one for bytes in memory and one for a path, pass Read at most the
// first 64 KiB plus a Source for bytes farther in. Read checks the signatures and takes the
// machine field; for a 32-bit i386 image it also asks IsAnyCpu, which follows the CLR directory
// through the section table to the flags. Loadable then judges the result against an architecture.
const uint16_t kMachineI386 = 0x014C;
const uint16_t kMachineAmd64 = 0x8664;
const uint16_t kMachineArm = 0x01C4;
const uint16_t kMachineArm64 = 0xAA64;
// The CLR runtime header's directory, and the flags of that header: managed
// code only, and code that asks for a 32-bit process.
const uint32_t kClrDirectory = 14;
const uint32_t kClrFlagsOffset = 16;
const uint32_t kClrIlOnly = 0x1;
const uint32_t kClr32BitRequired = 0x2;
// The headers read at the start of a file.
const size_t kHeadBytes = 64 * 1024;

// A file read in two pieces: its headers, then a few bytes elsewhere.
class Source {
public:
    virtual ~Source() {}
    virtual bool ReadAt(uint64_t position, void* buffer, size_t size) = 0;
};

class MemorySource : public Source {
public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    bool ReadAt(uint64_t position, void* buffer, size_t size) override {
        // Compares size with what is left instead of adding it to position, which could wrap. With
        // 100 bytes, position 98 and size 4, 4 > 2 fails.
        if (position > bytes_.size() || size > bytes_.size() - position) return false;
        memcpy(buffer, bytes_.data() + position, size);
        return true;
    }

private:
    // A reference, not a copy: the string must outlive the source.
    const std::string& bytes_;
};

class FileSource : public Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    bool ReadAt(uint64_t position, void* buffer, size_t size) override {
        // A short read at the end of the file counts as a failure, like an error.
        return pread(fd_, buffer, size, off_t(position)) == ssize_t(size);
    }

private:
    // Not owned: ReadPeMachine opens and closes it.
    int fd_;
};

// Whether a PE32 image for i386 is managed code only that does not ask for
// a 32-bit process: its CLR header, found through the section table.
bool IsAnyCpu(Source& source, const std::string& head, uint32_t pe, uint32_t directories, uint32_t count) {
    if (count <= kClrDirectory) return false;
    const uint32_t entry = directories + kClrDirectory * kPeDirectoryEntrySize;
    if (entry + 8 > head.size()) return false;
    const uint32_t address = LoadLittle32(&head[entry]);
    // A zero address means no CLR header, so native code. The header must be at least 20 bytes
    // long to include the flags at offset 16.
    if (address == 0 || LoadLittle32(&head[entry + 4]) < kClrFlagsOffset + 4) return false;
    const uint32_t sections = LoadLittle16(&head[pe + kPeSectionCount]);
    // The section table follows the optional header, whose length the file itself gives.
    const uint32_t table = pe + kPeOptionalHeader + LoadLittle16(&head[pe + kPeOptionalHeaderSize]);
    for (uint32_t i = 0; i < sections; ++i) {
        const size_t at = table + size_t(i) * kPeSectionEntrySize;
        if (at + kPeSectionEntrySize > head.size()) return false;
        const uint32_t start = LoadLittle32(&head[at + kSectionVirtualAddress]);
        const uint32_t size = LoadLittle32(&head[at + kSectionRawSize]);
        // Finds the section whose bytes in the file hold the address. With address 0x2008, section
        // start 0x2000 and raw offset 0x200, the flags are at 0x200 + 8 + 16 = 0x218.
        if (address < start || address - start >= size) continue;
        unsigned char flags[4];
        const uint64_t position = uint64_t(LoadLittle32(&head[at + kSectionRawOffset])) + (address - start) +
                                  kClrFlagsOffset;
        if (!source.ReadAt(position, flags, sizeof(flags))) return false;
        const uint32_t value = LoadLittle32(flags);
        return (value & kClrIlOnly) && !(value & kClr32BitRequired);
    }
    return false;
}

PeMachine Read(Source& source, const std::string& head) {
    PeMachine result;
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z') return result;
    const uint32_t pe = LoadLittle32(&head[kPeNewHeaderPointer]);
    // The first test must come before the subtraction, which is unsigned and would wrap for a
    // pointer past the end.
    if (pe > head.size() || head.size() - pe < size_t(kPeOptionalHeader) + 2 || memcmp(&head[pe], "PE\0\0", 4) != 0) {
        return result;
    }
    result.isPe = true;
    result.machine = LoadLittle16(&head[pe + 4]);
    const uint32_t optional = pe + kPeOptionalHeader;
    if (result.machine == kMachineI386 && LoadLittle16(&head[optional]) == kPe32Magic &&
        optional + kPe32Directories <= head.size()) {
        const uint32_t directories = optional + kPe32Directories;
        const uint32_t count = LoadLittle32(&head[directories - kPeDirectoryCountSize]);
        result.anyCpu = IsAnyCpu(source, head, pe, directories, count);
    }
    return result;
}

}  // namespace

const char* ArchitectureName(Architecture architecture) { return architecture == Architecture::X86 ? "x86" : "x64"; }

uint16_t MachineOf(Architecture architecture) {
    return architecture == Architecture::X86 ? kMachineI386 : kMachineAmd64;
}

std::string MachineName(uint16_t machine) {
    switch (machine) {
        case kMachineAmd64: return "x64";
        case kMachineI386: return "x86";
        case kMachineArm64: return "ARM64";
        case kMachineArm: return "ARM";
    }
    // The longest text is 14 characters and the terminator.
    char text[24];
    snprintf(text, sizeof(text), "machine 0x%04X", unsigned(machine));
    return text;
}

PeMachine PeMachineOf(const std::string& bytes) {
    MemorySource source(bytes);
    return Read(source, bytes.size() > kHeadBytes ? bytes.substr(0, kHeadBytes) : bytes);
}

bool ReadPeMachine(const std::string& path, PeMachine& out, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    std::string head(kHeadBytes, '\0');
    ssize_t n = pread(fd, &head[0], head.size(), 0);
    if (n < 0) {
        // Taken before close, which may change errno.
        error = path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    // Cut to the bytes really read, so that the bounds checks in Read hold for short files.
    head.resize(size_t(n));
    FileSource source(fd);
    out = Read(source, head);
    close(fd);
    return true;
}

bool Loadable(const PeMachine& file, Architecture architecture) {
    // An any-CPU file carries the i386 machine value, so the machine test alone would refuse it
    // for x64.
    return !file.isPe || file.anyCpu || file.machine == MachineOf(architecture);
}

}  // namespace lanthorn
