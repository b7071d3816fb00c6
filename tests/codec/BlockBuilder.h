// Hand-built compressed blocks for the decoder tests: a bit writer that
// knows the format's commands but checks nothing, so tests can write damaged
// streams as easily as good ones.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "core/String.h"

class BlockBuilder {
public:
    // n bits of value, least significant first.
    BlockBuilder& Bits(uint64_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used_ == 0) stream_.push_back(0);
            if ((value >> i) & 1) stream_.back() |= uint8_t(1u << used_);
            used_ = (used_ + 1) & 7;
        }
        return *this;
    }
    // The prefix of one-bits is given explicitly so tests can also write
    // wider prefixes than needed.
    BlockBuilder& Var(uint32_t value, int base, int step, int ones = -1) {
        if (ones < 0) {
            ones = 0;
            while (base + ones * step < 32 && (uint64_t(value) >> (base + ones * step)) != 0) ++ones;
        }
        int width = base + ones * step;
        for (int i = 0; i < ones; ++i) Bits(1, 1);
        Bits(0, 1);
        return Bits(value, width > 32 ? 32 : width);
    }
    BlockBuilder& Literals(const std::string& bytes) {
        Bits(0, 1).Var(uint32_t(bytes.size() - 1), 2, 2);
        for (unsigned char c : bytes) Bits(c, 8);
        return *this;
    }
    // Many bytes at once (for large blocks), at whatever bit offset the
    // stream is.
    BlockBuilder& Bytes(const uint8_t* data, size_t n) {
        if (used_ == 0) {
            stream_.insert(stream_.end(), data, data + n);
            return *this;
        }
        size_t first = stream_.size() - 1;
        stream_.resize(stream_.size() + n);
        uint8_t* out = stream_.data() + first;
        for (size_t i = 0; i < n; ++i) {
            out[i] |= uint8_t(data[i] << used_);
            out[i + 1] = uint8_t(data[i] >> (8 - used_));
        }
        return *this;
    }
    BlockBuilder& Run(uint8_t value, uint32_t count) { return Bits(3, 2).Bits(value, 8).Var(count - 3, 1, 1); }
    BlockBuilder& Reference(uint32_t length, uint32_t distance) {
        return Bits(1, 2).Var(length - 4, 2, 1).Var(distance - 4, 12, 2);
    }

    // The block with the given declared size (and magic).
    String Block(int32_t declared, uint32_t magic = 0x9EC72BA1u) const {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(magic >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(declared) >> (8 * i)));
        bytes.insert(bytes.end(), stream_.begin(), stream_.end());
        return String(reinterpret_cast<const char*>(bytes.data()), int32(bytes.size()));
    }
    const std::vector<uint8_t>& Stream() const { return stream_; }

private:
    std::vector<uint8_t> stream_;
    int used_ = 0;
};

inline std::string ToStd(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }
inline String FromStd(const std::string& s) { return String(s.data(), int32(s.size())); }
