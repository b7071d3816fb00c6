// SHA-256 (FIPS 180-4), HMAC (RFC 2104) and PBKDF2 (RFC 8018) over it.
#include "core/Sha256.h"

#include <string.h>

namespace {

const uint32 kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, because a shift by 32 is undefined; the callers use 2 to 25.
inline uint32 Rotate(uint32 x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256::Reset() {
    static const uint32 initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(state_, initial, sizeof(state_));
    length_ = 0;
    buffered_ = 0;
}

// Mixes one 64-byte block into state_. It touches neither length_ nor buffered_, which Update
// looks after.
void Sha256::Compress(const byte* block) {
    uint32 w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are read highest byte first, whatever the machine's own order: 61 62 63 80 becomes
        // 0x61626380.
        w[i] = (uint32(block[4 * i]) << 24) | (uint32(block[4 * i + 1]) << 16) | (uint32(block[4 * i + 2]) << 8) |
               uint32(block[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
        uint32 s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32 s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Each word depends on ones up to 16 places back, so the schedule is filled in ascending
        // order.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32 a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32 e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        uint32 s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
        uint32 choose = (e & f) ^ (~e & g);
        uint32 t1 = h + s1 + choose + kRoundConstants[i] + w[i];
        uint32 s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
        uint32 majority = (a & b) ^ (a & c) ^ (b & c);
        uint32 t2 = s0 + majority;
        // The variables move down one place, last first, so that each value is copied before it is
        // overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the old state rather than replacing it, which chains each block to
    // those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::Update(const void* data, size_t size) {
    const byte* p = static_cast<const byte*>(data);
    length_ += size;
    // A partly filled block is completed first to keep the bytes in order. If the input is too
    // short for that, it just waits in buffer_.
    if (buffered_ > 0) {
        size_t take = BlockSize - buffered_ < size ? BlockSize - buffered_ : size;
        memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < BlockSize) return;
        Compress(buffer_);
        buffered_ = 0;
    }
    // Whole blocks are compressed straight from the input. Starting with an empty buffer, 70 bytes
    // compress 64 and leave 6 buffered.
    while (size >= BlockSize) {
        Compress(p);
        p += BlockSize;
        size -= BlockSize;
    }
    if (size > 0) {
        memcpy(buffer_, p, size);
        buffered_ = size;
    }
}

void Sha256::Finish(byte digest[DigestSize]) {
    // The bit count is taken before padding, because Update adds the padding to length_ too.
    uint64 bits = length_ * 8;
    byte pad[BlockSize + 8] = {0x80};
    // The padding ends 8 bytes short of a block, leaving room for the bit count. With 3 bytes
    // buffered it is 53 long; with 60 it is 60 and runs into a second block. The longest, 64 at 56
    // buffered, plus the count exactly fills pad.
    size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = byte(bits >> (56 - 8 * i));
    Update(pad, padLength + 8);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = byte(state_[i] >> 24);
        digest[4 * i + 1] = byte(state_[i] >> 16);
        digest[4 * i + 2] = byte(state_[i] >> 8);
        digest[4 * i + 3] = byte(state_[i]);
    }
}

void Sha256::Digest(const void* data, size_t size, byte digest[DigestSize]) {
    Sha256 hash;
    hash.Update(data, size);
    hash.Finish(digest);
}

HmacSha256::HmacSha256(const void* key, size_t keySize) {
    byte block[Sha256::BlockSize] = {0};
    // A key longer than a block is replaced by its digest; a shorter one is padded with the zeros
    // already in block.
    if (keySize > Sha256::BlockSize) {
        Sha256::Digest(key, keySize, block);
    } else if (keySize > 0) {
        memcpy(block, key, keySize);
    }
    byte pad[Sha256::BlockSize];
    for (int i = 0; i < Sha256::BlockSize; ++i) pad[i] = block[i] ^ 0x36;
    // Each pad is exactly one block, so it is compressed here and the key's work is done once for
    // all later calls.
    inner_.Update(pad, sizeof(pad));
    for (int i = 0; i < Sha256::BlockSize; ++i) pad[i] = block[i] ^ 0x5c;
    outer_.Update(pad, sizeof(pad));
}

void HmacSha256::Compute(const void* data, size_t size, byte mac[Sha256::DigestSize]) const {
    Compute(data, size, nullptr, 0, mac);
}

void HmacSha256::Compute(const void* first, size_t firstSize, const void* second, size_t secondSize,
                         byte mac[Sha256::DigestSize]) const {
    // Works on copies, so the keyed states stay intact and the object can be used again.
    Sha256 inner = inner_;
    // An empty piece is skipped, so its pointer may be null.
    if (firstSize > 0) inner.Update(first, firstSize);
    if (secondSize > 0) inner.Update(second, secondSize);
    byte innerDigest[Sha256::DigestSize];
    inner.Finish(innerDigest);
    Sha256 outer = outer_;
    outer.Update(innerDigest, sizeof(innerDigest));
    outer.Finish(mac);
}

void Pbkdf2Sha256(const void* password, size_t passwordSize, const void* salt, size_t saltSize, uint32 iterations,
                  byte* out, size_t outSize) {
    HmacSha256 prf(password, passwordSize);
    uint32 blockIndex = 1;
    while (outSize > 0) {
        // The block number starts at 1 and is appended to the salt highest byte first, making each
        // output block different.
        byte counter[4] = {byte(blockIndex >> 24), byte(blockIndex >> 16), byte(blockIndex >> 8), byte(blockIndex)};
        byte u[Sha256::DigestSize];
        byte t[Sha256::DigestSize];
        prf.Compute(salt, saltSize, counter, sizeof(counter), u);
        memcpy(t, u, sizeof(t));
        for (uint32 i = 1; i < iterations; ++i) {
            // u can be both input and output, since it is fully absorbed before the result is
            // written. The first round was done above, so the loop starts at 1.
            prf.Compute(u, sizeof(u), u);
            for (int k = 0; k < Sha256::DigestSize; ++k) t[k] ^= u[k];
        }
        // The last block may be cut short: 40 bytes take 32 from the first block and 8 from the
        // second.
        size_t take = outSize < sizeof(t) ? outSize : sizeof(t);
        memcpy(out, t, take);
        out += take;
        outSize -= take;
        ++blockIndex;
    }
}
