// The installer stub as a portable-executable image, and the one change the
// builder makes to it: a last section ".setup" for the payload. The section
// is sized so that removing it again (as the installer does for its
// uninstaller) gives back the stub's own header values.
#pragma once

#include <stdint.h>

#include <string>

namespace lanthorn {

class PeStub {
public:
    // Reads and checks the stub. A certificate at the end of the stub is
    // dropped (it would not cover the new file).
    bool Load(const std::string& path, std::string& error);
    bool LoadBytes(std::string bytes, const std::string& name, std::string& error);

    // The unit to which the payload section's raw size is rounded.
    uint32_t SectionUnit() const;
    uint32_t PayloadAlignment() const;
    // Where the payload section's raw data will start: on a page of the
    // file (or on the file alignment when that is larger).
    int64_t PlannedRawOffset() const;
    static constexpr uint32_t kPageSize = 0x1000;

    // Adds the ".setup" section entry for dataSize bytes of payload data
    // (what the loader maps) and pads the file to the section's raw-data
    // offset. Afterwards bytes() is the file up to the payload.
    bool AddPayloadSection(uint32_t dataSize, std::string& error);

    // Lets the program run with the rights of whoever starts it: the
    // manifest's requestedExecutionLevel "requireAdministrator" becomes
    // "asInvoker", padded with spaces to the same length (so no resource
    // moves). The program carries its manifest uncompressed; false when it
    // holds no such level, or more than one.
    bool RunAsInvoker(std::string& error);

    const std::string& bytes() const { return bytes_; }
    uint32_t rawOffset() const { return rawOffset_; }
    uint32_t rawSize() const { return rawSize_; }
    bool pe32Plus() const { return pe32Plus_; }
    // The file header's machine field (the processor it runs on).
    uint16_t machine() const { return machine_; }

private:
    uint32_t Get32(size_t at) const;
    uint32_t Get16(size_t at) const;
    void Put32(size_t at, uint32_t value);
    void Put16(size_t at, uint32_t value);

    std::string name_;
    std::string bytes_;
    uint32_t pe_ = 0;
    uint32_t sectionCount_ = 0;
    uint32_t optional_ = 0;
    uint32_t table_ = 0;
    bool pe32Plus_ = false;
    uint16_t machine_ = 0;
    uint32_t fileAlignment_ = 0;
    uint32_t sectionAlignment_ = 0;
    uint32_t rawOffset_ = 0;
    uint32_t rawSize_ = 0;
};

}  // namespace lanthorn
