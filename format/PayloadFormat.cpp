// The payload checksum, whole and in pieces.
#include "format/PayloadFormat.h"

#include "core/LittleEndian.h"

#include <string.h>

namespace {

// A little-endian word as one load where the processor is little-endian
// (the checksum runs over every byte of the archive, some of them twice).
inline uint32 Word(const byte* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32 value;
    memcpy(&value, p, 4);
    return value;
#else
    return LoadLittle32(p);
#endif
}

}  // namespace

// Sums little-endian words, carrying up to three odd bytes in pending_ from one Update to the
// next, so the way data is split into pieces does not change the result.
uint32 PayloadChecksum(const void* data, int64 size) {
    PayloadChecksummer sum;
    sum.Update(data, size);
    return sum.Finish();
}

void PayloadChecksummer::Update(const void* data, int64 size) {
    if (!data || size <= 0) return;
    const byte* p = static_cast<const byte*>(data);
    length_ += size;
    while (pendingCount_ > 0 && pendingCount_ < 4 && size > 0) {
        pending_[pendingCount_++] = *p++;
        --size;
    }
    if (pendingCount_ == 4) {
        sum_ += LoadLittle32(pending_);
        pendingCount_ = 0;
    }
    // Four sums side by side, so that the additions need not wait for one
    // another; the total is the same modulo 2^32.
    uint32 a = 0, b = 0, c = 0, d = 0;
    while (size >= 16) {
        a += Word(p);
        b += Word(p + 4);
        c += Word(p + 8);
        d += Word(p + 12);
        p += 16;
        size -= 16;
    }
    sum_ += a + b + c + d;
    while (size >= 4) {
        sum_ += Word(p);
        p += 4;
        size -= 4;
    }
    while (size > 0) {
        pending_[pendingCount_++] = *p++;
        --size;
    }
}

uint32 PayloadChecksummer::Finish() const {
    if (length_ == 0) return kPayloadChecksumSeed;
    uint32 sum = sum_;
    // Sign extension makes 0xFF subtract 1, while 0x7F adds 127.
    for (int i = 0; i < pendingCount_; ++i) sum += static_cast<uint32>(static_cast<int32>(static_cast<int8_t>(pending_[i])));
    return sum + static_cast<uint32>(length_);
}
