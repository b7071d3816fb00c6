// The packed device-independent bitmap (see DibImage.h).
#include "core/DibImage.h"

#include <string.h>

#include "core/LittleEndian.h"

namespace {

// Offsets within the info header.
const int32 kWidthAt = 4;
// Bottom-up rows have a positive height and top-down rows a negative one, so the sign read from
// here decides which row RowOffset takes as the first.
const int32 kHeightAt = 8;
const int32 kPlanesAt = 12;
const int32 kBitCountAt = 14;
const int32 kCompressionAt = 16;
const int32 kImageSizeAt = 20;
const int32 kColoursUsedAt = 32;

// Compression values that leave the rows uncompressed.
const int32 kPlainRows = 0;
const int32 kBitFields = 3;
// The three colour masks that follow an info header with bit fields.
const int32 kBitFieldMasksSize = 12;

const int32 kFileHeaderSize = 14;
// Largest colour table of an image of 8 bits per pixel or fewer.
const uint32 kMaxPaletteEntries = 256;

// Bit counts outside this list are refused, so every accepted count below 8 divides a byte evenly
// and a pixel never straddles two bytes.
bool IsKnownBitCount(uint32 bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// Assigning a fresh object brings back every member initialiser, including transparentIndex_ = -1.
// Both loaders begin with this, so a transparent index has to be set after loading.
void DibImage::Reset() { *this = DibImage(); }

int32 DibImage::RowSize(int32 width, uint32 bitsPerPixel) {
    if (width < 1 || bitsPerPixel < 1 || bitsPerPixel > 32) return -1;
    // Works in 64 bits because width times bits can exceed 32 bits. Example: 10 pixels of 24 bits
    // are 240 bits, 30 bytes, rounded up to 32.
    int64 bytes = ((static_cast<int64>(width) * bitsPerPixel + 7) / 8 + 3) & ~static_cast<int64>(3);
    return bytes > String::ToEnd ? -1 : static_cast<int32>(bytes);
}

bool DibImage::ParseHeader() {
    const int32 length = packed_.Length();
    // This check comes before any read, so the header size at offset 0 and all fields of the core
    // header are certain to be present.
    if (length <= CoreHeaderSize) {
        Reset();
        return false;
    }
    const int32 headerSize = packed_.Int32At(0);
    // Counts the header plus any colour masks behind it, that is, everything in front of the
    // colour table.
    int64 countedHeader = headerSize;
    int32 width = 0;
    int32 height = 0;
    uint32 bits = 0;
    uint32 entrySize = 0;
    uint32 colours = 0;
    if (headerSize == CoreHeaderSize) {
        width = packed_.UInt16At(4);
        height = packed_.UInt16At(6);
        bits = packed_.UInt16At(10);
        entrySize = 3;
        // The core header stores no colour count, so a full table is assumed: 8 bits give 256
        // entries of 3 bytes, and the pixels start at 12 + 768 = 780.
        colours = bits < 16 ? 1u << bits : 0;
    } else if (headerSize == InfoHeaderSize && length >= InfoHeaderSize) {
        width = packed_.Int32At(kWidthAt);
        height = packed_.Int32At(kHeightAt);
        bits = packed_.UInt16At(kBitCountAt);
        entrySize = 4;
        // A negative count turns into a huge unsigned one. It is then refused by the palette limit
        // or by the length check below.
        colours = static_cast<uint32>(packed_.Int32At(kColoursUsedAt));
        // Zero stands for a full table at low bit counts. At 16 bits and above it stays zero,
        // meaning no table.
        if (colours == 0 && bits < 16) colours = 1u << bits;
        const int32 compression = packed_.Int32At(kCompressionAt);
        if (compression == kBitFields && (bits == 16 || bits == 32)) {
            // The masks push the pixels back by 12 bytes, so they start at 52 when there is no
            // colour table.
            countedHeader += kBitFieldMasksSize;
        } else if (compression != kPlainRows) {
            // Compressed rows cannot be addressed pixel by pixel.
            Reset();
            return false;
        }
    } else {
        Reset();
        return false;
    }

    // Sizes that cannot describe an image: no pixels, a height that has no
    // positive counterpart, a bit count nobody stores, or a colour table
    // larger than the pixels can index.
    if (width < 1 || height == 0 || height == -2147483647 - 1 || !IsKnownBitCount(bits) ||
        (bits <= 8 && colours > kMaxPaletteEntries)) {
        Reset();
        return false;
    }
    const int64 rowSize = RowSize(width, bits);
    const int64 rows = height < 0 ? -static_cast<int64>(height) : height;
    const int64 pixelOffset = countedHeader + static_cast<int64>(entrySize) * colours;
    // rowSize and rows are below 2^31 each, so their product cannot wrap.
    if (rowSize < 1 || pixelOffset > length || rowSize * rows > length - pixelOffset) {
        Reset();
        return false;
    }

    // The fields are set only after every check has passed. Later pixel access relies on them and
    // tests just the coordinates. An old mask is dropped because it described other pixels.
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bits;
    colourCount_ = colours;
    colourEntrySize_ = entrySize;
    pixelOffset_ = static_cast<uint32>(pixelOffset);
    maskPixelOffset_ = 0;
    mask_.Clear();
    return true;
}

bool DibImage::LoadFromMemory(const void* bytes, int32 count) {
    Reset();
    if (!bytes || count <= 0) return false;
    packed_.Assign(static_cast<const char*>(bytes), count);
    return ParseHeader();
}

bool DibImage::LoadFromFileBytes(const String& file) {
    Reset();
    // The length is tested first, so the reads of the signature and the size stay inside the
    // string.
    if (file.Length() < kFileHeaderSize || file.CharAt(0) != 'B' || file.CharAt(1) != 'M') return false;
    // The size the file header gives must be there.
    const uint32 fileSize = static_cast<uint32>(file.Int32At(2));
    // Bytes beyond the stated size are ignored: with a size of 1078 in a file of 1100 bytes, 1064
    // bytes go on to LoadFromMemory. The pixel offset in the file header is not read, as
    // ParseHeader works it out itself.
    if (fileSize <= static_cast<uint32>(kFileHeaderSize) || fileSize > static_cast<uint32>(file.Length())) return false;
    return LoadFromMemory(file.CStr() + kFileHeaderSize, static_cast<int32>(fileSize) - kFileHeaderSize);
}

String DibImage::FileBytes() const {
    String file;
    if (width_ < 1) return file;
    char header[kFileHeaderSize];
    header[0] = 'B';
    header[1] = 'M';
    // Both the size and the pixel offset count from the start of the file, so each has the 14
    // bytes of the file header added.
    StoreLittle32(header + 2, static_cast<uint32>(packed_.Length()) + kFileHeaderSize);
    StoreLittle32(header + 6, 0);
    StoreLittle32(header + 10, pixelOffset_ + kFileHeaderSize);
    file.Append(header, kFileHeaderSize);
    file.Append(packed_);
    return file;
}

int32 DibImage::RowOffset(int32 y) const {
    // Bottom-up images store the top row last: with height 3, y = 0 is stored row 2. The caller
    // must have checked y.
    const int32 stored = height_ > 0 ? height_ - 1 - y : y;
    return static_cast<int32>(pixelOffset_ + static_cast<int64>(stored) * RowSize());
}

int32 DibImage::GetPixel(int32 x, int32 y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= RowCount()) return -1;
    const byte* row = reinterpret_cast<const byte*>(packed_.CStr()) + RowOffset(y);
    switch (bitsPerPixel_) {
    case 8:
        return row[x];
    case 16:
        return (row[2 * x] << 8) | row[2 * x + 1];
    case 24:
    case 32: {
        const byte* p = row + static_cast<int64>(x) * (bitsPerPixel_ / 8);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
    default: {
        // 1, 2 and 4 bits: the leftmost pixel in the highest bits.
        const uint64 bit = static_cast<uint64>(x) * bitsPerPixel_;
        // Example with 4 bits: x = 3 starts at bit 12, which is byte 1 with shift 8 - 4 - 4 = 0,
        // the low half. x = 2 gets shift 4, the high half.
        const uint32 shift = 8 - bitsPerPixel_ - static_cast<uint32>(bit % 8);
        return (row[bit / 8] >> shift) & ((1 << bitsPerPixel_) - 1);
    }
    }
}

bool DibImage::SetPixel(int32 x, int32 y, uint32 value) {
    if (x < 0 || x >= width_ || y < 0 || y >= RowCount()) return false;
    byte* row = reinterpret_cast<byte*>(packed_.Data()) + RowOffset(y);
    switch (bitsPerPixel_) {
    case 8:
        row[x] = static_cast<byte>(value);
        break;
    case 16:
        row[2 * x] = static_cast<byte>(value >> 8);
        row[2 * x + 1] = static_cast<byte>(value);
        break;
    case 24:
    case 32: {
        byte* p = row + static_cast<int64>(x) * (bitsPerPixel_ / 8);
        p[0] = static_cast<byte>(value >> 16);
        p[1] = static_cast<byte>(value >> 8);
        p[2] = static_cast<byte>(value);
        if (bitsPerPixel_ == 32) p[3] = 0;
        break;
    }
    default: {
        const uint64 bit = static_cast<uint64>(x) * bitsPerPixel_;
        const uint32 shift = 8 - bitsPerPixel_ - static_cast<uint32>(bit % 8);
        const uint32 mask = ((1u << bitsPerPixel_) - 1) << shift;
        // Only this pixel's bits change; its neighbours in the byte are kept, and excess high bits
        // of value are masked off.
        row[bit / 8] = static_cast<byte>((row[bit / 8] & ~mask) | ((value << shift) & mask));
        break;
    }
    }
    return true;
}

bool DibImage::SetPaletteColour(int32 index, uint32 colour) {
    if (width_ < 1 || bitsPerPixel_ > 8 || index < 0 || index >= (1 << bitsPerPixel_)) return false;
    // The table ends where the pixels begin, so its start is found by counting back. It is taken
    // before any growth and stays valid, since new entries go in behind the existing ones.
    const uint32 tableAt = pixelOffset_ - colourCount_ * colourEntrySize_;
    if (static_cast<uint32>(index) >= colourCount_) {
        // Only the info header counts its entries; the core header always
        // has the full table, so it never gets here.
        if (colourEntrySize_ != 4) return false;
        // Example: index 5 in a table of 2 entries adds 4 entries, 16 bytes. Entries skipped on
        // the way are zero, hence black.
        const int32 added = static_cast<int32>((index + 1 - colourCount_) * colourEntrySize_);
        String zeros;
        memset(zeros.AppendSpace(added), 0, static_cast<size_t>(added));
        packed_.Insert(static_cast<int32>(pixelOffset_), zeros);
        // Count, pixel offset and the header's own count must move together. Otherwise RowOffset
        // would point into the table, or a bitmap written by FileBytes would be parsed wrongly.
        colourCount_ = static_cast<uint32>(index) + 1;
        pixelOffset_ += static_cast<uint32>(added);
        packed_.SetInt32At(kColoursUsedAt, static_cast<int32>(colourCount_));
    }
    // The data pointer is fetched after the insertion, which may have moved the bytes. The fourth
    // byte of a quad is left as it is.
    byte* entry = reinterpret_cast<byte*>(packed_.Data()) + tableAt + static_cast<uint32>(index) * colourEntrySize_;
    entry[0] = static_cast<byte>(colour >> 16);
    entry[1] = static_cast<byte>(colour >> 8);
    entry[2] = static_cast<byte>(colour);
    return true;
}

bool DibImage::BuildMask() {
    // A mask already built is returned unchanged, whatever the transparent index is now;
    // ParseHeader and Reset discard it.
    if (!mask_.IsEmpty()) return true;
    if (width_ < 1 || transparentIndex_ == -1) return false;
    const int32 rowSize = RowSize(width_, 1);
    const int32 rows = RowCount();
    const int32 tableSize = 2 * 4;
    maskPixelOffset_ = static_cast<uint32>(InfoHeaderSize + tableSize);
    // At most one bit per pixel of an image that has at least one.
    const int32 imageSize = rowSize * rows;
    char* p = mask_.AppendSpace(static_cast<int32>(maskPixelOffset_) + imageSize);
    // Clearing everything makes all pixels black and leaves the compression field at 0, plain
    // rows, so the loop below has to set only the white bits.
    memset(p, 0, maskPixelOffset_ + static_cast<size_t>(imageSize));
    StoreLittle32(p, InfoHeaderSize);
    StoreLittle32(p + kWidthAt, static_cast<uint32>(width_));
    StoreLittle32(p + kHeightAt, static_cast<uint32>(height_));
    StoreLittle16(p + kPlanesAt, 1);
    StoreLittle16(p + kBitCountAt, 1);
    StoreLittle32(p + kImageSizeAt, static_cast<uint32>(imageSize));
    StoreLittle32(p + kColoursUsedAt, 2);
    // Entry 0 black, entry 1 white.
    StoreLittle32(p + InfoHeaderSize, 0);
    StoreLittle32(p + InfoHeaderSize + 4, 0xFFFFFFFFu);
    for (int32 y = 0; y < rows; ++y) {
        // The mask's rows run in the same direction as the image's.
        const int32 stored = height_ > 0 ? rows - 1 - y : y;
        byte* row = reinterpret_cast<byte*>(p) + maskPixelOffset_ + static_cast<int64>(stored) * rowSize;
        for (int32 x = 0; x < width_; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (GetPixel(x, y) == transparentIndex_) row[x / 8] = static_cast<byte>(row[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return true;
}
