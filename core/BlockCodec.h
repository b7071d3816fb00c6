// The compressed-block format and the settings scrambler.
//
// A block is: magic 0x9EC72BA1, the decompressed size (signed 32-bit), then
// a bit stream (least significant bit first) of commands:
//   0        literal run   count = VarNumber(2,2)+1, then count bytes
//   1 0      reference     length = VarNumber(2,1)+4, distance = VarNumber(12,2)+4
//   1 1      byte run      one byte, count = VarNumber(1,1)+3
// VarNumber(base, step): k one-bits ended by a zero-bit, then the number in
// base + k*step bits (at most 32 of them are taken). A reference lies wholly
// inside the output written so far (distance >= length, no overlapping copy).
//
// The installer only decodes; blocks are made by the builder's encoder.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

const uint32 kBlockMagic = 0x9EC72BA1u;

// XORs the block with the key's bytes (little-endian, repeating every four
// bytes). The same call scrambles and unscrambles.
void ScrambleWithKey(String& block, uint32 key);
void ScrambleBytes(void* data, size_t size, uint32 key);

namespace BlockCodec {
// Replaces block by its decompressed contents and returns true; on any
// damage (or when the declared size cannot be allocated) returns false and
// leaves block as it was.
bool Decompress(String& block);

// The same decoder over bytes the caller owns: on success output holds the
// decompressed data; on failure output is left as it was.
bool DecompressBytes(const void* block, int64 length, String& output);
}  // namespace BlockCodec
