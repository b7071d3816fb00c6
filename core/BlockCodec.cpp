// Decoding of compressed blocks and the XOR scrambler.
//
// The decoder keeps up to 64 bits of the stream in one register and refills
// it a machine word at a time. Literal runs are copied straight out of the
// block (shifted when they do not start on a byte boundary); references are
// copied in 16-byte pieces. The output buffer carries a little slack behind
// the declared size so those pieces may run past a command's last byte; the
// slack is cut off before the result is handed over. Every count is checked
// against the room left in the declared size before anything is written, and
// all positions and sums are 64-bit.
#include "core/BlockCodec.h"

#include <string.h>

#include "core/Memory.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the block decoder reads the bit stream as little-endian words"
#endif

void ScrambleBytes(void* data, size_t size, uint32 key) {
    byte* p = static_cast<byte*>(data);
    const uint64 wide = uint64(key) | (uint64(key) << 32);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64 v;
        memcpy(&v, p + i, 8);
        v ^= wide;
        memcpy(p + i, &v, 8);
    }
    for (; i < size; ++i) p[i] ^= static_cast<byte>(key >> (8 * (i & 3)));
}

void ScrambleWithKey(String& block, uint32 key) {
    if (block.Length() > 0) ScrambleBytes(block.Data(), static_cast<size_t>(block.Length()), key);
}

namespace {

// Room behind the declared size for the wide stores of the copy loops.


inline uint64 Load64(const byte* p) {
    uint64 v;
    memcpy(&v, p, 8);
    return v;
}

inline void Store64(byte* p, uint64 v) { memcpy(p, &v, 8); }

// Copies 16 bytes through a temporary: the source is read completely before
// the destination is written, so bytes past a short reference's end may be
// junk but the reference's own bytes are always right.
inline void Copy16(byte* destination, const byte* source) {
    byte piece[16];
    memcpy(piece, source, 16);
    memcpy(destination, piece, 16);
}

inline unsigned TrailingZeros(uint64 v) { return static_cast<unsigned>(__builtin_ctzll(v)); }

// The bit stream: bits_ holds count_ valid bits (the next stream bit in bit
// 0); next_ is the first byte not yet loaded. Bits above count_ are either
// zero or the true next bits of the stream, so a later load may OR the same
// byte in again without harm.
class StreamBits {
public:
    StreamBits(const byte* begin, const byte* next, const byte* end, uint64 bits, unsigned count)
        : begin_(begin), next_(next), end_(end), bits_(bits), count_(count) {}

    // Hands the state back to the fast loop.
    void Export(const byte*& next, uint64& bits, unsigned& count) const {
        next = next_;
        bits = bits_;
        count = count_;
    }

    int64 Remaining() const { return int64(count_) + 8 * int64(end_ - next_); }
    unsigned Count() const { return count_; }
    uint64 Bits() const { return bits_; }
    void Drop(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }

    // Brings the register to at least 56 valid bits where the data allows.
    void Refill() {
        if (end_ - next_ >= 8) {
            bits_ |= Load64(next_) << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            while (count_ <= 56 && next_ < end_) {
                bits_ |= uint64(*next_++) << count_;
                count_ += 8;
            }
        }
    }

    // The next bit; 0 at the end of the data, where nothing moves.
    unsigned ReadBit() {
        if (count_ == 0) {
            Refill();
            if (count_ == 0) return 0;
        }
        unsigned bit = unsigned(bits_ & 1);
        Drop(1);
        return bit;
    }

    // An n-bit field (1 <= n <= 32); false when fewer bits remain.
    bool ReadField(unsigned n, uint32& out) {
        if (count_ < n) {
            Refill();
            if (count_ < n) return false;
        }
        out = uint32(bits_ & ((uint64(1) << n) - 1));
        Drop(n);
        return true;
    }

    // VarNumber(base, step): the common case (prefix and number inside the
    // register) in a few instructions, everything else bit by bit.
    bool ReadVarNumber(uint32& out, unsigned base, unsigned step) {
        if (count_ < 56) Refill();
        uint64 ones = ~bits_;
        if (ones != 0) {
            unsigned k = TrailingZeros(ones);
            unsigned width = base + k * step;
            if (width > kMaxVarNumberWidth) width = kMaxVarNumberWidth;
            if (k + 1 + width <= count_) {
                Drop(k + 1);
                out = uint32(bits_ & ((uint64(1) << width) - 1));
                Drop(width);
                return true;
            }
        }
        return ReadVarNumberSlow(out, base, step);
    }

    // Copies n whole bytes of the stream to out; the caller has checked that
    // 8n bits remain. Up to 7 bytes past out + n may be overwritten.
    void ReadBytes(byte* out, int64 n) {
        if (n <= 28) {
            while (n > 0) {
                unsigned piece = n < 7 ? unsigned(n) : 7u;
                // The caller's check means a refill always brings the
                // piece in, near the end of the data too.
                if (count_ < 8 * piece) Refill();
                Store64(out, bits_);
                Drop(8 * piece);
                out += piece;
                n -= piece;
            }
            return;
        }
        int64 position = 8 * int64(next_ - begin_) - count_;
        const byte* source = begin_ + (position >> 3);
        unsigned shift = unsigned(position & 7);
        if (shift == 0) {
            memcpy(out, source, static_cast<size_t>(n));
        } else {
            int64 left = n;
            while (left >= 8 && end_ - source >= 9) {
                Store64(out, (Load64(source) >> shift) | (uint64(source[8]) << (64 - shift)));
                source += 8;
                out += 8;
                left -= 8;
            }
            // Each byte straddles two stream bytes, both of which exist.
            for (; left > 0; --left, ++source) *out++ = byte((source[0] >> shift) | (source[1] << (8 - shift)));
        }
        position += 8 * n;
        next_ = begin_ + (position >> 3);
        bits_ = 0;
        count_ = 0;
        unsigned rest = unsigned(position & 7);
        if (rest != 0) {
            Refill();
            Drop(rest);
        }
    }

private:
    bool ReadVarNumberSlow(uint32& out, unsigned base, unsigned step) {
        if (Remaining() < 2) return false;
        unsigned width = base;
        while (ReadBit() == 1) {
            if (width < kMaxVarNumberWidth) width += step;
        }
        if (width > kMaxVarNumberWidth) width = kMaxVarNumberWidth;
        return ReadField(width, out);
    }

    const byte* begin_;
    const byte* next_;
    const byte* end_;
    uint64 bits_ = 0;
    unsigned count_ = 0;
};

// One command, read with every check in place: used near the end of the
// stream and for prefixes too wide for the fast loop.
__attribute__((noinline)) bool DecodeCommand(StreamBits& bits, byte* out, int64& written, int64 declared) {
    if (bits.Count() < 2) {
        bits.Refill();
        // One bit or none cannot start a command that ends well.
        if (bits.Count() < 2) return false;
    }
    unsigned prefix = unsigned(bits.Bits() & 3);
    uint32 field;
    if ((prefix & 1) == kLiteralPrefix) {
        bits.Drop(kLiteralPrefixBits);
        if (!bits.ReadVarNumber(field, kLiteralCount.base, kLiteralCount.step)) return false;
        int64 count = int64(field) + kLiteralCount.smallest;
        if (count > declared - written || bits.Remaining() < 8 * count) return false;
        bits.ReadBytes(out + written, count);
        written += count;
    } else if (prefix == kByteRunPrefix) {
        bits.Drop(kByteRunPrefixBits);
        uint32 value;
        if (!bits.ReadField(kByteRunValueBits, value)) return false;
        if (!bits.ReadVarNumber(field, kByteRunCount.base, kByteRunCount.step)) return false;
        int64 count = int64(field) + kByteRunCount.smallest;
        if (count > declared - written) return false;
        memset(out + written, int(value), static_cast<size_t>(count));
        written += count;
    } else {
        bits.Drop(kReferencePrefixBits);
        uint32 distanceField;
        if (!bits.ReadVarNumber(field, kReferenceLength.base, kReferenceLength.step)) return false;
        if (!bits.ReadVarNumber(distanceField, kReferenceDistance.base, kReferenceDistance.step)) return false;
        int64 length = int64(field) + kReferenceLength.smallest;
        int64 distance = int64(distanceField) + kReferenceDistance.smallest;
        // The copied range must lie wholly inside the output so far.
        if (distance > written || length > distance) return false;
        if (length > declared - written) return false;
        memcpy(out + written, out + written - distance, static_cast<size_t>(length));
        written += length;
    }
    return true;
}

inline uint64 Mask(unsigned n) { return (uint64(1) << n) - 1; }

// The fast loop takes a command whole from the register when its number
// fields, led by at most these many one-bits, fit the 56 bits that one
// refill guarantees (and each field's width is below the cap, which the
// loop then need not apply); other commands go to DecodeCommand.
const unsigned kRefillBits = 56;
const unsigned kFastLiteralOnes = 15;
const unsigned kFastByteRunOnes = 22;
const unsigned kFastLengthOnes = 24;
const unsigned kFastDistanceOnes = 22;

constexpr unsigned UncappedWidth(const VarNumberField& field, unsigned ones) { return field.base + field.step * ones; }
constexpr unsigned FieldBits(const VarNumberField& field, unsigned ones) {
    return ones + 1 + (UncappedWidth(field, ones) < kMaxVarNumberWidth ? UncappedWidth(field, ones) : kMaxVarNumberWidth);
}
static_assert(UncappedWidth(kLiteralCount, kFastLiteralOnes) <= kMaxVarNumberWidth &&
                  kLiteralPrefixBits + FieldBits(kLiteralCount, kFastLiteralOnes) <= kRefillBits,
              "a literal run's count fits one refill");
static_assert(UncappedWidth(kByteRunCount, kFastByteRunOnes) <= kMaxVarNumberWidth &&
                  kByteRunPrefixBits + kByteRunValueBits + FieldBits(kByteRunCount, kFastByteRunOnes) <= kRefillBits,
              "a byte run fits one refill");
static_assert(UncappedWidth(kReferenceLength, kFastLengthOnes) <= kMaxVarNumberWidth &&
                  kReferencePrefixBits + FieldBits(kReferenceLength, kFastLengthOnes) <= kRefillBits,
              "a reference's length fits one refill");
static_assert(FieldBits(kReferenceDistance, kFastDistanceOnes) <= kRefillBits,
              "a reference's distance fits the refill after its length");
// The loop tells the commands apart by single bits.
static_assert(kLiteralPrefixBits == 1 && kLiteralPrefix == 0 && kByteRunPrefix == 3 && kReferencePrefix == 1,
              "the prefixes the fast loop tests");

// Decodes the stream into out[0, declared); out has kDecodeSlack bytes of
// room behind that.
//
// The fast loop runs while at least 16 bytes of stream are left to load, so
// each of its (at most two) refills per command is one unaligned load. A command whose fields do not fit the
// register (very wide prefixes) or that meets the end of the stream goes to
// DecodeCommand, from the state saved at its start.
bool DecodeStream(const byte* stream, int64 streamLength, byte* out, int64 declared) {
    const byte* const end = stream + streamLength;
    const byte* next = stream;
    uint64 bits = 0;
    unsigned count = 0;
    int64 written = 0;
    while (written < declared) {
        while (end - next >= 16) {
            // Refill to 56..63 valid bits.
            bits |= Load64(next) << count;
            next += (63 - count) >> 3;
            count |= 56;
            byte* destination = out + written;
            const int64 room = declared - written;
            if ((bits & 1) == 0) {
                // Literal run: the prefix, the count.
                unsigned ones = TrailingZeros(~(bits >> kLiteralPrefixBits));
                if (ones > kFastLiteralOnes) break;
                unsigned width = kLiteralCount.base + kLiteralCount.step * ones;
                constexpr unsigned fixedBits = kLiteralPrefixBits + FieldBits(kLiteralCount, 0);
                unsigned header = fixedBits + (kLiteralCount.step + 1) * ones;
                int64 n = int64((bits >> (ones + kLiteralPrefixBits + 1)) & Mask(width)) + kLiteralCount.smallest;
                if (n > room) return false;
                bits >>= header;
                count -= header;
                if (8 * n <= count) {
                    // Short run: straight out of the register.
                    Store64(destination, bits);
                    bits >>= 8 * n;
                    count -= unsigned(8 * n);
                } else {
                    StreamBits reader(stream, next, end, bits, count);
                    if (reader.Remaining() < 8 * n) return false;
                    reader.ReadBytes(destination, n);
                    reader.Export(next, bits, count);
                }
                written += n;
            } else if ((bits & 2) != 0) {
                // Byte run: the prefix, the byte, the count.
                constexpr unsigned countAt = kByteRunPrefixBits + kByteRunValueBits;
                unsigned ones = TrailingZeros(~(bits >> countAt));
                if (ones > kFastByteRunOnes) break;
                unsigned width = kByteRunCount.base + kByteRunCount.step * ones;
                int64 n = int64((bits >> (countAt + 1 + ones)) & Mask(width)) + kByteRunCount.smallest;
                if (n > room) return false;
                uint64 value = (bits >> kByteRunPrefixBits) & Mask(kByteRunValueBits);
                // The bits of the command: the fixed part, and per one-bit
                // the one-bit itself and the number's step.
                constexpr unsigned fixedBits = countAt + FieldBits(kByteRunCount, 0);
                unsigned used = fixedBits + (kByteRunCount.step + 1) * ones;
                bits >>= used;
                count -= used;
                if (n <= 16) {
                    uint64 fill = value * 0x0101010101010101ull;
                    Store64(destination, fill);
                    Store64(destination + 8, fill);
                } else {
                    memset(destination, int(value), static_cast<size_t>(n));
                }
                written += n;
            } else {
                // Reference: the prefix, the length, the distance.
                const uint64 savedBits = bits;
                const unsigned savedCount = count;
                unsigned ones = TrailingZeros(~(bits >> kReferencePrefixBits));
                if (ones > kFastLengthOnes) break;
                unsigned width = kReferenceLength.base + kReferenceLength.step * ones;
                int64 length =
                    int64((bits >> (kReferencePrefixBits + ones + 1)) & Mask(width)) + kReferenceLength.smallest;
                unsigned used = kReferencePrefixBits + ones + 1 + width;
                bits >>= used;
                count -= used;
                // Top up for the distance; next only moves forward, so
                // falling back restores the register and the count alone.
                bits |= Load64(next) << count;
                const byte* before = next;
                next += (63 - count) >> 3;
                count |= 56;
                // All 64 bits may be ones here (bits past count are real
                // stream bits), so the count must not take a zero.
                ones = ~bits != 0 ? TrailingZeros(~bits) : 64;
                if (ones > kFastDistanceOnes) {
                    next = before;
                    bits = savedBits;
                    count = savedCount;
                    break;
                }
                width = kReferenceDistance.base + kReferenceDistance.step * ones;
                if (width > kMaxVarNumberWidth) width = kMaxVarNumberWidth;
                int64 distance = int64((bits >> (ones + 1)) & Mask(width)) + kReferenceDistance.smallest;
                used = ones + 1 + width;
                bits >>= used;
                count -= used;
                // The copied range must lie wholly inside the output so far.
                if (distance > written || length > distance || length > room) return false;
                const byte* source = destination - distance;
                if (length <= 16) {
                    Copy16(destination, source);
                } else if (length <= 32) {
                    Copy16(destination, source);
                    Copy16(destination + 16, source + 16);
                } else {
                    memcpy(destination, source, static_cast<size_t>(length));
                }
                written += length;
            }
            if (written >= declared) return true;
        }
        if (written >= declared) break;
        StreamBits reader(stream, next, end, bits, count);
        if (!DecodeCommand(reader, out, written, declared)) return false;
        reader.Export(next, bits, count);
    }
    return true;
}

}  // namespace

namespace BlockCodec {

int32 DecodedSize(const void* block, int64 length) {
    if (!block || length < kBlockHeaderSize) return -1;
    const byte* bytes = static_cast<const byte*>(block);
    uint32 magic;
    int32 declared;
    memcpy(&magic, bytes, 4);
    memcpy(&declared, bytes + 4, 4);
    if (magic != kBlockMagic || declared < 0 || declared > kMaxBlockSize) return -1;
    return declared;
}

bool DecompressInto(const void* block, int64 length, void* output) {
    const int32 declared = DecodedSize(block, length);
    if (declared < 0) return false;
    if (declared == 0) return true;
    return DecodeStream(static_cast<const byte*>(block) + kBlockHeaderSize, length - kBlockHeaderSize,
                        static_cast<byte*>(output), declared);
}

bool DecompressBytes(const void* block, int64 length, String& output) {
    const int32 declared = DecodedSize(block, length);
    if (declared < 0) return false;
    if (declared == 0) {
        output.Clear();
        return true;
    }
    // A size that cannot be had is damage, not a reason to stop the process.
    byte* buffer = static_cast<byte*>(TryReallocateBytes(nullptr, static_cast<size_t>(declared) + kDecodeSlack));
    if (!buffer) return false;
    if (!DecompressInto(block, length, buffer)) {
        FreeBytes(buffer);
        return false;
    }
    output.Adopt(reinterpret_cast<char*>(buffer), declared);
    return true;
}

bool Decompress(String& block) {
    String output;
    if (!DecompressBytes(block.CStr(), block.Length(), output)) return false;
    block.MoveFrom(output);
    return true;
}

}  // namespace BlockCodec
