// The payload checksum, whole and in pieces.
#include "format/PayloadFormat.h"

#include "core/LittleEndian.h"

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
    // A piece too short to complete the word leaves size at 0, so both loops below are skipped.
    if (pendingCount_ == 4) {
        sum_ += LoadLittle32(pending_);
        pendingCount_ = 0;
    }
    while (size >= 4) {
        sum_ += LoadLittle32(p);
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
