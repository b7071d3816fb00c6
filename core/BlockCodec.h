// The compressed-block format and the settings scrambler.
//
// A block is: magic 0x9EC72BA1, the decompressed size (signed 32-bit), then
// a bit stream (least significant bit first) of commands:
//   0        literal run   count = VarNumber(2,2)+1, then count bytes
//   1 0      reference     length = VarNumber(2,1)+4, distance = VarNumber(12,2)+4
//   1 1      byte run      one byte, count = VarNumber(1,1)+3
// VarNumber(base, step): k one-bits ended by a zero-bit, then the number in
// base + k*step bits (at most 32 of them are taken).
#pragma once

#include "core/Platform.h"
#include "core/String.h"

const uint32 kBlockMagic = 0x9EC72BA1u;

// XORs the block with the key's bytes (little-endian, repeating every four
// bytes). The same call scrambles and unscrambles.
void ScrambleWithKey(String& block, uint32 key);
void ScrambleBytes(void* data, size_t size, uint32 key);

// A reader of bits over bytes it does not own.
class BitReader {
public:
    BitReader(const void* data, int64 length) : data_(static_cast<const byte*>(data)), length_(length) {}

    bool HasBits(int64 n) const { return position_ >= 0 && position_ + n <= 8 * length_; }
    int ReadBit();
    bool ReadBits(void* destination, int64 n);
    bool ReadVarNumber(uint32& out, int base, int step);
    int64 Position() const { return position_; }
    void SetPosition(int64 position) { position_ = position; }

private:
    const byte* data_;
    int64 length_;
    int64 position_ = 0;
};

namespace BlockCodec {
// Replaces block by its decompressed contents and returns true; on any
// damage returns false and leaves block as it was.
bool Decompress(String& block);
}  // namespace BlockCodec
