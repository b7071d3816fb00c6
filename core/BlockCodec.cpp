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
const int64 kOutputSlack = 64;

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
    StreamBits(const byte* data, int64 length) : begin_(data), next_(data), end_(data + length) {}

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
            if (width > 32) width = 32;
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
            if (width < 32) width += step;
        }
        if (width > 32) width = 32;
        return ReadField(width, out);
    }

    const byte* begin_;
    const byte* next_;
    const byte* end_;
    uint64 bits_ = 0;
    unsigned count_ = 0;
};

// Decodes the stream into out[0, declared); out has kOutputSlack bytes of
// room behind that.
bool DecodeStream(const byte* stream, int64 streamLength, byte* out, int64 declared) {
    StreamBits bits(stream, streamLength);
    int64 written = 0;
    while (written < declared) {
        if (bits.Count() < 2) {
            bits.Refill();
            // One bit or none cannot start a command that ends well.
            if (bits.Count() < 2) return false;
        }
        unsigned prefix = unsigned(bits.Bits() & 3);
        uint32 field;
        if ((prefix & 1) == 0) {
            bits.Drop(1);
            if (!bits.ReadVarNumber(field, 2, 2)) return false;
            int64 count = int64(field) + 1;
            if (count > declared - written || bits.Remaining() < 8 * count) return false;
            bits.ReadBytes(out + written, count);
            written += count;
        } else if (prefix == 3) {
            bits.Drop(2);
            uint32 value;
            if (!bits.ReadField(8, value)) return false;
            if (!bits.ReadVarNumber(field, 1, 1)) return false;
            int64 count = int64(field) + 3;
            if (count > declared - written) return false;
            memset(out + written, int(value), static_cast<size_t>(count));
            written += count;
        } else {
            bits.Drop(2);
            uint32 distanceField;
            if (!bits.ReadVarNumber(field, 2, 1)) return false;
            if (!bits.ReadVarNumber(distanceField, 12, 2)) return false;
            int64 length = int64(field) + 4;
            int64 distance = int64(distanceField) + 4;
            // The copied range must lie wholly inside the output so far.
            if (distance > written || length > distance) return false;
            if (length > declared - written) return false;
            byte* destination = out + written;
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
    }
    return true;
}

}  // namespace

namespace BlockCodec {

bool DecompressBytes(const void* block, int64 length, String& output) {
    if (!block || length < 8) return false;
    const byte* bytes = static_cast<const byte*>(block);
    uint32 magic;
    int32 declared;
    memcpy(&magic, bytes, 4);
    memcpy(&declared, bytes + 4, 4);
    if (magic != kBlockMagic || declared < 0) return false;
    // The result must fit a String (two terminator bytes behind the data).
    if (declared > String::ToEnd - 2) return false;
    if (declared == 0) {
        output.Clear();
        return true;
    }
    // A size that cannot be had is damage, not a reason to stop the process.
    byte* buffer = static_cast<byte*>(TryReallocateBytes(nullptr, static_cast<size_t>(declared) + kOutputSlack));
    if (!buffer) return false;
    if (!DecodeStream(bytes + 8, length - 8, buffer, declared)) {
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
