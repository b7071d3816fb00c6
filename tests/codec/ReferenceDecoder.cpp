// The straightforward decoder: one bit at a time, checks in the order the
// format's description gives them.
#include "codec/ReferenceDecoder.h"

#include <string.h>

namespace reference {

// Decodes a block by reading commands from one shared bit position, lowest bit of each byte first,
// until the declared size is written. A 0 bit starts a literal run, 11 a byte run and 10 a
// reference to earlier output. Their counts come from ReadVarNumber, which takes its bits through
// ReadBit and ReadBits. Output grows in a separate string that replaces the block only at the end,
// so a failure leaves the block as it was.
int BitReader::ReadBit() {
    if (!HasBits(1)) return 0;
    int bit = (data_[position_ >> 3] >> (position_ & 7)) & 1;
    ++position_;
    return bit;
}

bool BitReader::ReadBits(void* destination, int64 n) {
    if (!destination || n <= 0 || !HasBits(n)) return false;
    byte* out = static_cast<byte*>(destination);
    memset(out, 0, static_cast<size_t>((n + 7) / 8));
    for (int64 i = 0; i < n; ++i) {
        if (ReadBit()) out[i >> 3] |= static_cast<byte>(1u << (i & 7));
    }
    return true;
}

// Each leading one-bit widens the number by `step` and a zero-bit ends the prefix: with base 2 and
// step 2, the bits 1, 0 announce a 4-bit number. Filling `out` byte by byte relies on a
// little-endian machine.
bool BitReader::ReadVarNumber(uint32& out, int base, int step) {
    if (!HasBits(2) || base > 64 || step < 1 || step > 16) return false;
    int64 width = base;
    while (HasBits(1) && ReadBit() == 1) width += step;
    out = 0;
    if (width > 32) width = 32;
    if (width == 0) return true;
    return ReadBits(&out, width);
}

bool Decompress(String& block) {
    if (block.Length() < 8) return false;
    if (static_cast<uint32>(block.Int32At(0)) != 0x9EC72BA1u) return false;
    int32 declared = block.Int32At(4);
    if (declared < 0) return false;
    String output;
    if (declared > 0 && !output.TrySetLengthExact(declared)) return false;
    BitReader bits(block.CStr() + 8, block.Length() - 8);
    int64 written = 0;
    while (written < declared) {
        int first = bits.HasBits(1) ? bits.ReadBit() : -1;
        if (first < 0) return false;
        uint32 count;
        if (first == 0) {
            if (!bits.ReadVarNumber(count, 2, 2)) return false;
            // Widened before adding, because a count of 0xFFFFFFFF would wrap to 0 in 32 bits.
            int64 n = int64(count) + 1;
            if (n > declared - written) return false;
            if (!bits.ReadBits(output.Data() + written, n * 8)) return false;
            written += n;
            continue;
        }
        if (!bits.HasBits(1)) return false;
        if (bits.ReadBit() == 1) {
            byte value;
            if (!bits.ReadBits(&value, 8)) return false;
            if (!bits.ReadVarNumber(count, 1, 1)) return false;
            int64 n = int64(count) + 3;
            if (n > declared - written) return false;
            memset(output.Data() + written, value, static_cast<size_t>(n));
            written += n;
            continue;
        }
        uint32 lengthField, distanceField;
        if (!bits.ReadVarNumber(lengthField, 2, 1)) return false;
        if (!bits.ReadVarNumber(distanceField, 12, 2)) return false;
        int64 length = int64(lengthField) + 4;
        int64 distance = int64(distanceField) + 4;
        int64 start = written - distance;
        // The source must lie wholly in finished output, which also lets memcpy be used: with 8
        // bytes written, length 5 at distance 4 would end at 9 and is refused.
        if (start < 0 || start + length > written) return false;
        if (length > declared - written) return false;
        memcpy(output.Data() + written, output.Data() + start, static_cast<size_t>(length));
        written += length;
    }
    block.MoveFrom(output);
    return true;
}

}  // namespace reference
