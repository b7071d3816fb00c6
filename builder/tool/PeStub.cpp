// Checking the stub and appending the payload section.
#include "builder/tool/PeStub.h"

#include <string.h>

#include <algorithm>

#include "builder/tool/FileSystem.h"
#include "core/LittleEndian.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

namespace {

// Rounds up to the next multiple of the alignment, which must not be 0. With 0x200, 0x201 gives
// 0x400 while 0x200 stays as it is. The sum is made in 64 bits, so adding to a large size does not
// wrap.
uint32_t Align(uint64_t value, uint32_t alignment) {
    return uint32_t((value + alignment - 1) / alignment * alignment);
}

// Clearing the lowest set bit of a power of two leaves nothing: 0x200 & 0x1FF is 0, but 0x300 &
// 0x2FF is 0x200. Zero would pass that test, so it is excluded first.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// These four accessors check no range. The caller must have compared the offset with the size of
// bytes_ before.
uint32_t PeStub::Get32(size_t at) const { return LoadLittle32(&bytes_[at]); }
uint32_t PeStub::Get16(size_t at) const { return LoadLittle16(&bytes_[at]); }
void PeStub::Put32(size_t at, uint32_t value) { StoreLittle32(&bytes_[at], value); }
void PeStub::Put16(size_t at, uint32_t value) { StoreLittle16(&bytes_[at], value); }

bool PeStub::Load(const std::string& path, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return LoadBytes(std::move(bytes), path, error);
}

bool PeStub::LoadBytes(std::string bytes, const std::string& name, std::string& error) {
    name_ = name;
    bytes_ = std::move(bytes);
    auto fail = [&](const std::string& why) {
        error = name_ + ": " + why;
        return false;
    };
    if (bytes_.size() < size_t(kPeNewHeaderPointer) + 4 || bytes_[0] != 'M' || bytes_[1] != 'Z') {
        return fail("not a Windows program (no MZ header)");
    }
    pe_ = Get32(kPeNewHeaderPointer);
    if (pe_ < uint32_t(kMinNewHeaderPointer) || pe_ > uint32_t(kMaxNewHeaderPointer)) {
        return fail("the PE header offset must lie from 0x40 to 0x1000");
    }
    if (bytes_.size() < size_t(pe_) + kPeOptionalHeader || memcmp(&bytes_[pe_], "PE\0\0", 4) != 0) {
        return fail("not a portable executable (no PE signature)");
    }
    machine_ = uint16_t(Get16(pe_ + 4));
    sectionCount_ = Get16(pe_ + kPeSectionCount);
    if (sectionCount_ + 1 < uint32_t(kMinSectionCount) || sectionCount_ + 1 > uint32_t(kMaxSectionCount)) {
        return fail("the stub must have from 3 to 98 sections");
    }
    optional_ = pe_ + kPeOptionalHeader;
    table_ = optional_ + Get16(pe_ + kPeOptionalHeaderSize);
    if (bytes_.size() < size_t(table_) + kPeSectionEntrySize * sectionCount_ ||
        bytes_.size() < size_t(optional_) + kPe32Directories) {
        return fail("the headers are cut short");
    }
    uint32_t magic = Get16(optional_);
    if (PeDirectoriesOffset(magic) < 0) return fail("unknown optional header");
    pe32Plus_ = magic == kPe32PlusMagic;
    sectionAlignment_ = Get32(pe_ + kPeSectionAlignment);
    fileAlignment_ = Get32(pe_ + kPeFileAlignment);
    if (!IsPowerOfTwo(sectionAlignment_) || !IsPowerOfTwo(fileAlignment_) || fileAlignment_ < 0x200 ||
        sectionAlignment_ < fileAlignment_) {
        return fail("unusual section or file alignment");
    }
    uint32_t headers = Get32(pe_ + kPeHeadersSize);
    uint32_t firstRaw = headers;
    for (uint32_t i = 0; i < sectionCount_; ++i) {
        uint32_t entry = table_ + kPeSectionEntrySize * i;
        if (strncmp(&bytes_[entry], kPayloadSectionName, 8) == 0) return fail("the stub already has a .setup section");
        uint32_t raw = Get32(entry + kSectionRawOffset);
        if (Get32(entry + kSectionRawSize) > 0 && raw > 0) firstRaw = std::min(firstRaw, raw);
    }
    uint32_t newEntry = table_ + kPeSectionEntrySize * sectionCount_;
    if (newEntry + kPeSectionEntrySize > std::min(headers, firstRaw) || newEntry + kPeSectionEntrySize > bytes_.size()) {
        return fail("no room for one more section entry in the headers");
    }
    for (uint32_t i = 0; i < kPeSectionEntrySize; ++i) {
        if (bytes_[newEntry + i] != 0) return fail("the space after the section table is in use");
    }

    // A certificate covers the file as it was; drop it.
    uint32_t directories = optional_ + PeDirectoriesOffset(magic);
    uint32_t directoryCount = Get32(directories - kPeDirectoryCountSize);
    uint32_t certificateEntry = directories + kPeDirectoryEntrySize * kPeCertificateDirectory;
    // The headers' size is the stub's own claim: the entry must also lie in
    // the file.
    if (directoryCount > uint32_t(kPeCertificateDirectory) && certificateEntry + kPeDirectoryEntrySize <= headers &&
        certificateEntry + kPeDirectoryEntrySize <= bytes_.size()) {
        uint32_t certificate = Get32(certificateEntry);
        uint32_t certificateSize = Get32(certificateEntry + 4);
        if (certificateSize > 0) {
            if (uint64_t(certificate) + certificateSize != bytes_.size()) {
                return fail("the stub's certificate is not at the end of the file");
            }
            bytes_.resize(certificate);
            Put32(certificateEntry, 0);
            Put32(certificateEntry + 4, 0);
        }
    }
    return true;
}

// Both alignments are powers of two, so the larger is a multiple of the smaller and a size rounded
// to it suits the file and the image alike.
uint32_t PeStub::SectionUnit() const { return std::max(fileAlignment_, sectionAlignment_); }

// The payload's data starts on a page of the file. A loader can then map the
// section's pages from the file as they are touched, rather than copying the
// whole section into memory when the program starts (Wine copies any
// section whose data is not page-aligned in the file).
uint32_t PeStub::PayloadAlignment() const { return std::max<uint32_t>(fileAlignment_, kPageSize); }

// Uses the same sum as AddPayloadSection. It gives the same answer after that call too, since the
// file then already ends on the boundary.
int64_t PeStub::PlannedRawOffset() const { return Align(bytes_.size(), PayloadAlignment()); }

// Needs a successful load first, and may be called once per load: LoadBytes proved room for a
// single entry.
bool PeStub::AddPayloadSection(uint32_t dataSize, std::string& error) {
    uint64_t end = 0;
    for (uint32_t i = 0; i < sectionCount_; ++i) {
        uint32_t entry = table_ + kPeSectionEntrySize * i;
        uint32_t virtualSize = Get32(entry + kSectionVirtualSize);
        // A virtual size of 0 means that the raw size counts.
        if (virtualSize == 0) virtualSize = Get32(entry + kSectionRawSize);
        end = std::max<uint64_t>(end, uint64_t(Get32(entry + kSectionVirtualAddress)) + Align(virtualSize, sectionAlignment_));
    }
    uint64_t virtualAddress = Align(std::max<uint64_t>(end, Get32(pe_ + kPeImageSize)), sectionAlignment_);
    uint64_t rawOffset = Align(bytes_.size(), PayloadAlignment());
    // An empty payload still takes one unit. With a unit of 0x1000, 0 bytes give 0x1000 and 0x1234
    // bytes give 0x2000.
    uint64_t rawSize = Align(std::max<uint32_t>(dataSize, 1), SectionUnit());
    if (rawOffset + rawSize > 0x7FFFFFFF || virtualAddress + rawSize > 0xFFFFFFFF) {
        error = "the installer would be larger than 2 GiB";
        return false;
    }
    rawOffset_ = uint32_t(rawOffset);
    rawSize_ = uint32_t(rawSize);
    bytes_.resize(rawOffset_, '\0');

    uint32_t entry = table_ + kPeSectionEntrySize * sectionCount_;
    memcpy(&bytes_[entry], kPayloadSectionName, sizeof(kPayloadSectionName) - 1);
    Put32(entry + kSectionVirtualSize, dataSize);
    Put32(entry + kSectionVirtualAddress, uint32_t(virtualAddress));
    Put32(entry + kSectionRawSize, rawSize_);
    Put32(entry + kSectionRawOffset, rawOffset_);
    Put32(entry + kSectionCharacteristics, kPayloadSectionCharacteristics);
    Put16(pe_ + kPeSectionCount, sectionCount_ + 1);
    // This field and the image size take in the same rounded size, so one subtraction of it can
    // undo each.
    Put32(pe_ + kPeInitializedDataSize, Get32(pe_ + kPeInitializedDataSize) + rawSize_);
    Put32(pe_ + kPeImageSize, uint32_t(virtualAddress) + rawSize_);
    Put32(pe_ + kPeImageChecksum, 0);  // no longer holds
    ++sectionCount_;
    return true;
}

bool PeStub::RunAsInvoker(std::string& error) {
    static const char kAdministrator[] = "level=\"requireAdministrator\"";
    static const char kInvoker[] = "level=\"asInvoker\"";
    const size_t at = bytes_.find(kAdministrator);
    if (at == std::string::npos || bytes_.find(kAdministrator, at + 1) != std::string::npos) {
        error = name_ + ": the program's manifest does not ask for administrator rights in one place";
        return false;
    }
    std::string level(kInvoker);
    level.resize(sizeof(kAdministrator) - 1, ' ');
    bytes_.replace(at, level.size(), level);
    // The loader does not check it, and the header's value no longer holds.
    Put32(pe_ + kPeImageChecksum, 0);
    return true;
}

}  // namespace lanthorn
