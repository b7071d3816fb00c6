// SHA-256 and the two constructions built on it that the system needs:
// HMAC-SHA256 and PBKDF2-HMAC-SHA256. The installer uses them to compare an
// entered password with the stored hash and to check the digest of a joined
// archive; the builder uses the same code to make both, so the two sides
// cannot disagree.
#pragma once

#include "core/Platform.h"

class Sha256 {
public:
    static const int DigestSize = 32;
    static const int BlockSize = 64;

    Sha256() { Reset(); }
    void Reset();
    void Update(const void* data, size_t size);
    // Writes the digest and leaves the object to be Reset before reuse.
    void Finish(byte digest[DigestSize]);

    static void Digest(const void* data, size_t size, byte digest[DigestSize]);

private:
    void Compress(const byte* block);

    uint32 state_[8];
    uint64 length_;
    byte buffer_[BlockSize];
    size_t buffered_;
};

// HMAC-SHA256 with the key set once; Compute may be called many times.
class HmacSha256 {
public:
    HmacSha256(const void* key, size_t keySize);
    void Compute(const void* data, size_t size, byte mac[Sha256::DigestSize]) const;
    // The same over two pieces joined (message, then a 4-byte counter).
    void Compute(const void* first, size_t firstSize, const void* second, size_t secondSize,
                 byte mac[Sha256::DigestSize]) const;

private:
    Sha256 inner_;  // state after the inner padded key
    Sha256 outer_;  // state after the outer padded key
};

// PBKDF2 with HMAC-SHA256; writes outSize bytes of derived key.
void Pbkdf2Sha256(const void* password, size_t passwordSize, const void* salt, size_t saltSize, uint32 iterations,
                  byte* out, size_t outSize);
