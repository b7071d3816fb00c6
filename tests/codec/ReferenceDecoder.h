// A plain, bit-by-bit decoder of the compressed-block format, kept beside the
// tests as the yardstick for the fast decoder: every block must give the
// same output, or the same failure, from both.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

namespace reference {

// A reader of bits over bytes it does not own.
class BitReader {
public:
    BitReader(const void* data, int64 length) : data_(static_cast<const byte*>(data)), length_(length) {}

    bool HasBits(int64 n) const { return position_ >= 0 && position_ + n <= 8 * length_; }
    int ReadBit();
    bool ReadBits(void* destination, int64 n);
    bool ReadVarNumber(uint32& out, int base, int step);

private:
    const byte* data_;
    int64 length_;
    int64 position_ = 0;
};

// Same contract as BlockCodec::Decompress.
bool Decompress(String& block);

}  // namespace reference
