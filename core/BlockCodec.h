// The compressed-block format and the settings scrambler.
//
// A block is: the magic, the decompressed size (signed 32-bit), then a bit
// stream (least significant bit first) of commands:
//   0        literal run   the count, then count bytes
//   1 0      reference     the length, the distance
//   1 1      byte run      one byte, the count
// Each number is a VarNumber(base, step): k one-bits ended by a zero-bit,
// then the number in base + k*step bits (at most 32 of them are taken),
// with the field's smallest value added (the fields are below). A reference
// lies wholly inside the output written so far (distance >= length, no
// overlapping copy).
//
// The installer only decodes; blocks are made by the builder's encoder,
// from the constants here.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

const uint32 kBlockMagic = 0x9EC72BA1u;
// The magic and the decompressed size come before the bit stream.
const int32 kBlockHeaderSize = 8;
// The largest decompressed size a block may declare: the result is kept in
// one String, with two terminator bytes behind the data.
const int32 kMaxBlockSize = String::ToEnd - 2;

// The commands' prefixes as the stream holds them (first bit lowest).
const unsigned kLiteralPrefix = 0;  // 0
const unsigned kLiteralPrefixBits = 1;
const unsigned kReferencePrefix = 1;  // 1 0
const unsigned kReferencePrefixBits = 2;
const unsigned kByteRunPrefix = 3;  // 1 1
const unsigned kByteRunPrefixBits = 2;
// The byte of a byte run.
const unsigned kByteRunValueBits = 8;

// One number field of a command: VarNumber(base, step) holding the value
// less its smallest one.
struct VarNumberField {
    unsigned base;
    unsigned step;
    uint32 smallest;
};
constexpr VarNumberField kLiteralCount = {2, 2, 1};
constexpr VarNumberField kByteRunCount = {1, 1, 3};
constexpr VarNumberField kReferenceLength = {2, 1, 4};
constexpr VarNumberField kReferenceDistance = {12, 2, 4};
// A number field is never wider than this, however many one-bits lead it.
const unsigned kMaxVarNumberWidth = 32;

// XORs the block with the key's bytes (little-endian, repeating every four
// bytes). The same call scrambles and unscrambles.
void ScrambleWithKey(String& block, uint32 key);
void ScrambleBytes(void* data, size_t size, uint32 key);

namespace BlockCodec {
// The bytes the decoder may write past the decoded size.
const int64 kDecodeSlack = 64;

// Replaces block by its decompressed contents and returns true; on any
// damage (or when the declared size cannot be allocated) returns false and
// leaves block as it was.
bool Decompress(String& block);

// The same decoder over bytes the caller owns: on success output holds the
// decompressed data; on failure output is left as it was.
bool DecompressBytes(const void* block, int64 length, String& output);

// The decoded size a block declares; -1 when its header is damaged or the
// size is beyond kMaxBlockSize.
int32 DecodedSize(const void* block, int64 length);

// Decodes into memory the caller keeps (and may use again for the next
// block): output holds at least DecodedSize + kDecodeSlack bytes. False on
// any damage; output's bytes are then undefined.
bool DecompressInto(const void* block, int64 length, void* output);
}  // namespace BlockCodec
