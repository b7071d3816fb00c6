// Packed bitmaps made byte by byte for the tests of DibImage and of what
// draws one: an info header (40 bytes) or a core header (12 bytes), a
// colour table and zeroed pixel rows, with every field settable so that a
// test can make the header lie.
#pragma once

#include <stdint.h>

#include <string>

namespace dib_fixture {

inline void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
inline void Put16(std::string& bytes, size_t at, uint32_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

inline size_t Rows(int32_t height) { return size_t(height < 0 ? -int64_t(height) : int64_t(height)); }
inline size_t RowBytes(int32_t width, int bits) { return size_t(((int64_t(width) * bits + 7) / 8 + 3) & ~int64_t(3)); }

// An info-header bitmap: `colours` entries in the table (written into the
// colours-used field), rows of zeros.
struct InfoBitmap {
    int32_t width = 2;
    int32_t height = 2;
    int bits = 24;
    uint32_t colours = 0;       // table entries present
    uint32_t coloursUsed = 0;   // the header's field
    uint32_t compression = 0;

    std::string Bytes() const {
        std::string packed(40, '\0');
        Put32(packed, 0, 40);
        Put32(packed, 4, uint32_t(width));
        Put32(packed, 8, uint32_t(height));
        Put16(packed, 12, 1);
        Put16(packed, 14, uint32_t(bits));
        Put32(packed, 16, compression);
        Put32(packed, 32, coloursUsed);
        packed.append(size_t(colours) * 4, '\0');
        if (width > 0) packed.append(RowBytes(width, bits) * Rows(height), '\0');
        return packed;
    }
};

// A core-header bitmap with the full colour table (2^bits triples).
inline std::string CoreBitmap(uint16_t width, uint16_t height, int bits) {
    std::string packed(12, '\0');
    Put32(packed, 0, 12);
    Put16(packed, 4, width);
    Put16(packed, 6, height);
    Put16(packed, 8, 1);
    Put16(packed, 10, uint32_t(bits));
    if (bits < 16) packed.append(size_t(3) << bits, '\0');
    packed.append(RowBytes(width, bits) * height, '\0');
    return packed;
}

}  // namespace dib_fixture
