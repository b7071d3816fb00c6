// The packed bitmap: which headers are accepted and where their pixels
// start, damaged and lying headers refused without reading past the bytes,
// pixels of every depth by row from the top, palette colours, the mask of a
// transparent index and the bytes of a bitmap file.
#include <gtest/gtest.h>

#include <string>

#include "core/DibImage.h"
#include "support/DibFixture.h"

using dib_fixture::CoreBitmap;
using dib_fixture::InfoBitmap;
using dib_fixture::Put16;
using dib_fixture::Put32;

namespace {

// Checks an image class that keeps a bitmap as one packed block: header, colour table, then padded
// rows. Test bitmaps are built as byte strings, damaged at chosen offsets where needed, and
// loaded; the tests then read both the accessors and the raw bytes, so a wrong layout cannot hide
// behind matching getters and setters. Loading comes first in each use, since a refused load
// leaves an empty image on which pixel calls fail. The later tests change pixels and palette,
// derive a mask and wrap the block in a file header and back.
std::string Std(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

bool Load(DibImage& image, const std::string& bytes) {
    return image.LoadFromMemory(bytes.data(), int32(bytes.size()));
}

// The two colour counts are separate so that they can disagree: colours gives the table entries,
// coloursUsed the number claimed in the header. A claim of 0 at 8 bits means the full 256.
InfoBitmap Info(int32 width, int32 height, int bits, uint32 colours = 0, uint32 coloursUsed = 0) {
    InfoBitmap b;
    b.width = width;
    b.height = height;
    b.bits = bits;
    b.colours = colours;
    b.coloursUsed = coloursUsed;
    return b;
}

// Changes only the size field in the first four bytes; the rest of the data stays as it was, so
// the header lies about itself.
std::string WithHeaderSize(std::string bytes, uint32 size) {
    Put32(bytes, 0, size);
    return bytes;
}

// Removes bytes from the end, which is where the last stored row lies.
std::string Cut(std::string bytes, size_t removed) { return bytes.substr(0, bytes.size() - removed); }

// ---------------------------------------------------------------------------
// Headers

TEST(DibImageHeader, AcceptedHeadersAndWhereTheirPixelsStart) {
    InfoBitmap bitFields = Info(2, 2, 16);
    bitFields.compression = 3;
    std::string withMasks = bitFields.Bytes();
    // With bit fields, three 4-byte masks sit between the 40-byte header and the pixels, which
    // moves the pixel offset to 52.
    withMasks.insert(40, 12, '\0');
    // Rows are padded to whole 4 bytes: 33 pixels of 1 bit need 33 bits and take 8 bytes, 3 pixels
    // of 24 bits need 9 bytes and take 12. Core headers are 12 bytes with 3-byte colours, so
    // sixteen of them put the pixels at 60.
    struct Case {
        const char* name;
        std::string bytes;
        int32 width, height;
        uint32 bits, colours, entrySize, pixelOffset;
        int32 rowSize;
    } cases[] = {
        {"info, 8 bits, colours-used 0: the full table", Info(4, 2, 8, 256).Bytes(), 4, 2, 8, 256, 4, 40 + 1024, 4},
        {"info, 8 bits, colours-used 16", Info(4, 2, 8, 16, 16).Bytes(), 4, 2, 8, 16, 4, 40 + 64, 4},
        {"core, 4 bits: sixteen triples", CoreBitmap(5, 3, 4), 5, 3, 4, 16, 3, 12 + 48, 4},
        {"core, 1 bit", CoreBitmap(33, 1, 1), 33, 1, 1, 2, 3, 12 + 6, 8},
        {"info, 24 bits, 3 pixels wide: rows of 12 bytes", Info(3, 2, 24).Bytes(), 3, 2, 24, 0, 4, 40, 12},
        {"info, 32 bits, top-down rows", Info(2, -3, 32).Bytes(), 2, -3, 32, 0, 4, 40, 8},
        {"info, 16 bits with bit fields: three masks after the header", withMasks, 2, 2, 16, 0, 4, 52, 4},
        {"info, 24 bits with colours-used 2 (an optional table)", Info(1, 1, 24, 2, 2).Bytes(), 1, 1, 24, 2, 4, 48, 4},
    };
    for (const Case& c : cases) {
        DibImage image;
        ASSERT_TRUE(Load(image, c.bytes)) << c.name;
        EXPECT_EQ(c.width, image.Width()) << c.name;
        // The sign of the height is kept, as it tells the row direction; code that needs a row
        // count has to take the magnitude.
        EXPECT_EQ(c.height, image.Height()) << c.name;
        EXPECT_EQ(c.bits, image.BitsPerPixel()) << c.name;
        EXPECT_EQ(c.colours, image.ColourCount()) << c.name;
        EXPECT_EQ(c.entrySize, image.ColourEntrySize()) << c.name;
        EXPECT_EQ(c.pixelOffset, image.PixelOffset()) << c.name;
        EXPECT_EQ(c.rowSize, image.RowSize()) << c.name;
        EXPECT_EQ(-1, image.TransparentIndex()) << c.name;
        // Loading keeps the bytes exactly as given, without normalising the header.
        EXPECT_EQ(c.bytes, Std(image.Packed())) << c.name;
    }
}

TEST(DibImageHeader, DamagedAndLyingHeadersAreRefused) {
    InfoBitmap rle = Info(2, 2, 8, 256);
    rle.compression = 1;
    // Rows of 1 GB: four of them are 2^32 bytes, 0 in 32 bits.
    std::string wrappingRows = Info(2, 2, 8, 256).Bytes();
    Put32(wrappingRows, 4, 0x40000000);
    Put32(wrappingRows, 8, 4);
    std::string hugeRows = Info(2, 2, 8, 256).Bytes();
    // 2^28 bytes per row times almost 2^31 rows comes to nearly 2^59, far more than a 32-bit
    // product can hold.
    Put32(hugeRows, 4, 0x10000000);
    Put32(hugeRows, 8, 0x7FFFFFFF);
    std::string widestRow = Info(2, 1, 32).Bytes();
    // The row alone overflows: about 2^31 pixels of 4 bytes each.
    Put32(widestRow, 4, 0x7FFFFFFF);
    std::string lowestHeight = Info(2, 2, 24).Bytes();
    // This is -2^31, whose magnitude does not fit in an int32, so the height cannot simply be
    // negated.
    Put32(lowestHeight, 8, 0x80000000u);
    std::string zeroCoreWidth = CoreBitmap(1, 1, 24);
    Put16(zeroCoreWidth, 4, 0);
    std::string noBits = Info(2, 2, 24).Bytes();
    Put16(noBits, 14, 0);
    std::string threeBits = Info(2, 2, 8, 256).Bytes();
    Put16(threeBits, 14, 3);
    std::string bigV4 = WithHeaderSize(Info(2, 2, 24).Bytes(), 108);
    // The extra bytes make the data long enough for a 108-byte header, so the refusal rests on the
    // header size and not on missing data.
    bigV4.append(200, '\0');
    // Some claims are chosen to wrap: 0x40000000 colours of 4 bytes are 2^32, which is 0 in 32
    // bits. Others are off by the least amount, such as 257 colours for 8-bit pixels or one byte
    // missing from the last row.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"the core header alone", CoreBitmap(0, 0, 24)},
        {"an info header cut short", Info(2, 2, 24).Bytes().substr(0, 39)},
        {"a 108-byte header", bigV4},
        {"a 124-byte header", WithHeaderSize(Info(2, 2, 24).Bytes(), 124)},
        {"a header size of -1", WithHeaderSize(Info(2, 2, 24).Bytes(), 0xFFFFFFFFu)},
        {"the last pixel row cut by a byte", Cut(Info(3, 2, 24).Bytes(), 1)},
        {"core rows cut by a byte", Cut(CoreBitmap(5, 3, 4), 1)},
        {"the colour table cut short", Info(2, 2, 8, 256).Bytes().substr(0, 40 + 1000)},
        {"colours-used larger than the data", Info(2, 2, 24, 0, 0x40000000).Bytes()},
        {"colours-used of 2^32 - 1", Info(2, 2, 8, 256, 0xFFFFFFFFu).Bytes()},
        {"257 colours at 8 bits", Info(2, 2, 8, 257, 257).Bytes()},
        {"zero width", Info(0, 2, 24).Bytes()},
        {"negative width", Info(-2, 2, 24).Bytes()},
        {"zero height", Info(2, 0, 24).Bytes()},
        {"the lowest height", lowestHeight},
        {"zero core width", zeroCoreWidth},
        {"row size times height of 2^32", wrappingRows},
        {"row size times height beyond 2^58", hugeRows},
        {"one row of 8 GB", widestRow},
        {"0 bits per pixel", noBits},
        {"3 bits per pixel", threeBits},
        {"run-length compressed rows", rle.Bytes()},
    };
    // Every refusal must end in the same empty state, so that callers who ignore the result get -1
    // and false from the pixel calls instead of access through bad sizes.
    for (const Case& c : cases) {
        DibImage image;
        EXPECT_FALSE(Load(image, c.bytes)) << c.name;
        EXPECT_EQ(0, image.Width()) << c.name;
        EXPECT_EQ(0u, image.PixelOffset()) << c.name;
        EXPECT_TRUE(image.Packed().IsEmpty()) << c.name;
        EXPECT_EQ(-1, image.GetPixel(0, 0)) << c.name;
        EXPECT_FALSE(image.SetPixel(0, 0, 1)) << c.name;
        EXPECT_TRUE(image.FileBytes().IsEmpty()) << c.name;
    }
    DibImage image;
    EXPECT_FALSE(image.LoadFromMemory(nullptr, 100));
    std::string good = Info(1, 1, 24).Bytes();
    EXPECT_FALSE(image.LoadFromMemory(good.data(), 0));
    EXPECT_FALSE(image.LoadFromMemory(good.data(), -5));
    // The static form reports a width it cannot handle as -1, a value that no real row size has.
    EXPECT_EQ(-1, DibImage::RowSize(0, 24));
    EXPECT_EQ(-1, DibImage::RowSize(-3, 24));
    EXPECT_EQ(-1, DibImage::RowSize(0x7FFFFFFF, 32)) << "a row longer than a String can hold";
}

TEST(DibImageHeader, AFailedLoadLeavesNothingOfThePreviousImage) {
    DibImage image;
    ASSERT_TRUE(Load(image, Info(2, 2, 8, 256).Bytes()));
    // The index and the mask are set up on a good image first, because they are state beside the
    // packed bytes that a failed load has to reset as well.
    image.SetTransparentIndex(3);
    ASSERT_TRUE(image.BuildMask());
    EXPECT_FALSE(Load(image, Cut(Info(2, 2, 8, 256).Bytes(), 1)));
    EXPECT_EQ(0, image.Width());
    EXPECT_EQ(-1, image.TransparentIndex());
    EXPECT_TRUE(image.Mask().IsEmpty());
}

// ---------------------------------------------------------------------------
// Pixels

TEST(DibImagePixels, EveryDepthRoundTripsInBothRowDirections) {
    for (int bits : {1, 2, 4, 8, 16, 24, 32}) {
        for (int32 height : {3, -3}) {
            // Seven pixels leave a partly used byte at 1, 2 and 4 bits, so packing within a byte
            // and the row padding both come into play.
            const int32 width = 7;
            DibImage image;
            ASSERT_TRUE(Load(image, Info(width, height, bits, bits <= 8 ? 1u << bits : 0).Bytes()));
            // A 32-bit pixel carries only 24 bits of value, so it shares the limit of the 24-bit
            // one.
            const uint32 limit = bits >= 24 ? 0x1000000u : (1u << bits);
            // Gives neighbours different values at every depth, as both factors are odd. Pixel (1,
            // 0) is 42, which becomes 10 at 4 bits and 0 at 1 bit.
            auto value = [&](int32 x, int32 y) { return uint32(x * 37 + y * 1001 + 5) % limit; };
            for (int32 y = 0; y < 3; ++y) {
                for (int32 x = 0; x < width; ++x) ASSERT_TRUE(image.SetPixel(x, y, value(x, y)));
            }
            // Reading starts only after all pixels are written, so a write that spoils a neighbour
            // in the same byte or row shows up.
            for (int32 y = 0; y < 3; ++y) {
                for (int32 x = 0; x < width; ++x) {
                    EXPECT_EQ(int32(value(x, y)), image.GetPixel(x, y))
                        << bits << " bits, height " << height << ", pixel " << x << "," << y;
                }
            }
            // One step past each edge. At 1 bit, x = 7 would still fall inside the first byte of
            // the row, so the check must use the width and not the row size.
            for (auto outside : {std::make_pair(-1, 0), std::make_pair(width, 0), std::make_pair(0, -1),
                                 std::make_pair(0, 3)}) {
                EXPECT_EQ(-1, image.GetPixel(outside.first, outside.second)) << bits;
                EXPECT_FALSE(image.SetPixel(outside.first, outside.second, 0)) << bits;
            }
            // The block keeps its size: at 1 bit that is 40 for the header, 8 for two colours and
            // three rows of 4, together 60.
            EXPECT_EQ(40 + (bits <= 8 ? 4u << bits : 0u) + 3 * uint32(image.RowSize()),
                      uint32(image.Packed().Length()))
                << "nothing written outside the rows";
        }
    }
}

TEST(DibImagePixels, StoredBytesOfEachDepth) {
    // The top row of a bottom-up image is stored last; of a top-down one,
    // first. Each case writes pixel (1, 0) of a 2 x 2 image.
    struct Case {
        int bits;
        int32 height;
        uint32 value;
        size_t rowStart;  // from the pixel offset
        std::string rowBytes;
    } cases[] = {
        {24, 2, 0x112233, 8, std::string("\0\0\0\x11\x22\x33\0\0", 8)},
        {24, -2, 0x112233, 0, std::string("\0\0\0\x11\x22\x33\0\0", 8)},
        {32, 2, 0x445566, 8, std::string("\0\0\0\0\x44\x55\x66\0", 8)},
        {16, 2, 0xABCD, 4, std::string("\0\0\xAB\xCD", 4)},
        {8, 2, 0x7F, 4, std::string("\0\x7F\0\0", 4)},
        {4, 2, 0xA, 4, std::string("\x0A\0\0\0", 4)},
        {2, 2, 0x3, 4, std::string("\x30\0\0\0", 4)},
        {1, 2, 1, 4, std::string("\x40\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        std::string bytes = Info(2, c.height, c.bits, c.bits <= 8 ? 1u << c.bits : 0).Bytes();
        // The fourth byte of a 32-bit pixel is cleared by the write.
        if (c.bits == 32) bytes[40 + c.rowStart + 7] = 'x';
        DibImage image;
        ASSERT_TRUE(Load(image, bytes));
        ASSERT_TRUE(image.SetPixel(1, 0, c.value));
        EXPECT_EQ(c.rowBytes, Std(image.Packed()).substr(image.PixelOffset() + c.rowStart, c.rowBytes.size()))
            << c.bits << " bits, height " << c.height;
    }
}

TEST(DibImagePalette, ColoursAreStoredBlueFirstAndTheTableGrowsBeforeThePixels) {
    DibImage image;
    ASSERT_TRUE(Load(image, Info(3, 2, 8, 2, 2).Bytes()));
    // A pixel may hold an index that the table does not have yet: 9 is accepted with two colours
    // present.
    ASSERT_TRUE(image.SetPixel(2, 1, 9));
    // Entry 5 needs six colours, so four entries of 4 bytes go in before the pixels and their
    // offset moves from 48 to 64.
    ASSERT_TRUE(image.SetPaletteColour(5, 0x00332211));
    EXPECT_EQ(6u, image.ColourCount());
    EXPECT_EQ(40u + 6 * 4, image.PixelOffset());
    const std::string packed = Std(image.Packed());
    EXPECT_EQ(6u, uint32(uint8_t(packed[32])) | uint32(uint8_t(packed[33])) << 8) << "colours-used follows";
    // Blue is the high byte of the colour value: 0x00332211 has blue 33, green 22 and red 11.
    EXPECT_EQ(std::string("\x33\x22\x11\0", 4), packed.substr(40 + 5 * 4, 4));
    EXPECT_EQ(std::string(12, '\0'), packed.substr(40 + 2 * 4, 12)) << "the new entries before it are black";
    EXPECT_EQ(9, image.GetPixel(2, 1)) << "the pixels moved with the table";

    // The grown image reads back the same from its file.
    DibImage copy;
    ASSERT_TRUE(copy.LoadFromFileBytes(image.FileBytes()));
    EXPECT_EQ(6u, copy.ColourCount());
    EXPECT_EQ(9, copy.GetPixel(2, 1));

    ASSERT_TRUE(image.SetPaletteColour(0, 0x00FFFFFF));
    EXPECT_EQ(6u, image.ColourCount()) << "an entry inside the table does not grow it";
    // The limit is what the pixel depth can index, not the present size of the table.
    EXPECT_FALSE(image.SetPaletteColour(256, 0));
    EXPECT_FALSE(image.SetPaletteColour(-1, 0));

    DibImage core;
    ASSERT_TRUE(Load(core, CoreBitmap(2, 2, 4)));
    ASSERT_TRUE(core.SetPaletteColour(15, 0x00030201));
    // Core entries have no fourth byte, so entry 15 starts at 12 + 45.
    EXPECT_EQ(std::string("\x03\x02\x01", 3), Std(core.Packed()).substr(12 + 15 * 3, 3));
    EXPECT_FALSE(core.SetPaletteColour(16, 0)) << "4-bit pixels cannot index entry 16";

    DibImage trueColour;
    ASSERT_TRUE(Load(trueColour, Info(2, 2, 24).Bytes()));
    // At 24 bits the pixels hold their colours directly, so no palette entry can be set.
    EXPECT_FALSE(trueColour.SetPaletteColour(0, 0));
}

TEST(DibImageMask, WhiteWhereThePixelHasTheTransparentIndex) {
    for (int32 height : {2, -2}) {
        DibImage image;
        ASSERT_TRUE(Load(image, Info(10, height, 8, 256).Bytes()));
        EXPECT_FALSE(image.BuildMask()) << "no transparent index";
        image.SetTransparentIndex(5);
        image.SetPixel(0, 0, 5);
        image.SetPixel(9, 0, 5);
        image.SetPixel(3, 1, 5);
        // Index 6 is a near miss that must stay black in the mask.
        image.SetPixel(4, 1, 6);
        ASSERT_TRUE(image.BuildMask());
        const std::string mask = Std(image.Mask());
        // The mask is a complete bitmap of its own: 40 bytes of header, two colours of 4 bytes,
        // and two rows of 4 bytes for 10 one-bit pixels.
        ASSERT_EQ(48u + 2 * 4, mask.size());
        EXPECT_EQ(48u, image.MaskPixelOffset());
        EXPECT_EQ(40, mask[0]);
        EXPECT_EQ(std::string("\x0A\0\0\0", 4), mask.substr(4, 4));
        // The height is copied with its sign, so the mask stores its rows in the same direction as
        // the image.
        EXPECT_EQ(uint32(height), uint32(uint8_t(mask[8])) | uint32(uint8_t(mask[9])) << 8 |
                                      uint32(uint8_t(mask[10])) << 16 | uint32(uint8_t(mask[11])) << 24);
        EXPECT_EQ(1, mask[14]) << "one bit per pixel";
        // Entry 0 is black and entry 1 white, so a set bit marks a transparent pixel.
        EXPECT_EQ(std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8), mask.substr(40, 8));
        // Pixels 0 and 9 of the top row set bit 7 of the first byte and bit 6 of the second,
        // giving 80 40; pixel 3 of the next row gives 10.
        const std::string top("\x80\x40\0\0", 4), second("\x10\0\0\0", 4);
        const std::string rows = height > 0 ? second + top : top + second;
        EXPECT_EQ(rows, mask.substr(48)) << "height " << height;
    }
}

// ---------------------------------------------------------------------------
// Bitmap files

TEST(DibImageFile, FileHeaderIsWrittenAndChecked) {
    const std::string packed = Info(3, 2, 8, 4, 4).Bytes();
    DibImage image;
    ASSERT_TRUE(Load(image, packed));
    const std::string file = Std(image.FileBytes());
    ASSERT_EQ(14 + packed.size(), file.size());
    EXPECT_EQ("BM", file.substr(0, 2));
    EXPECT_EQ(std::string("\0\0\0\0", 4), file.substr(6, 4));
    // Two bytes of the size field are enough to compare here, as the file has only 78 bytes: 14 +
    // 40 + 16 + 8.
    EXPECT_EQ(uint32(file.size()), uint32(uint8_t(file[2])) | uint32(uint8_t(file[3])) << 8);
    // The pixel offset in the file header counts from the start of the file, so it includes the 14
    // bytes of that header.
    EXPECT_EQ(14u + 40 + 16, uint32(uint8_t(file[10])));
    EXPECT_EQ(packed, file.substr(14));

    // The size field decides where the bitmap ends: the extra bytes are dropped, and the packed
    // data must equal the original.
    std::string trailing = file + "extra";
    std::string wrongMagic = file;
    wrongMagic[1] = 'X';
    std::string longer = file;
    Put32(longer, 2, uint32(file.size() + 1));
    std::string tiny = file;
    // A size of 14 covers the file header and leaves nothing for a bitmap, although the bytes are
    // there.
    Put32(tiny, 2, 14);
    std::string shorter = file;
    // The missing byte is present in the data, but the size field excludes it, so the last row
    // counts as cut.
    Put32(shorter, 2, uint32(file.size() - 1));
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"as written", file, true},
        {"bytes after the size the header gives", trailing, true},
        {"not \"BM\"", wrongMagic, false},
        {"a size beyond the file", longer, false},
        {"a size of the file header alone", tiny, false},
        {"a size that cuts the last row", shorter, false},
        {"the file header alone", file.substr(0, 14), false},
        {"\"BM\" alone", "BM", false},
    };
    for (const Case& c : cases) {
        DibImage loaded;
        EXPECT_EQ(c.loads, loaded.LoadFromFileBytes(String(c.bytes.data(), int32(c.bytes.size())))) << c.name;
        if (c.loads) {
            EXPECT_EQ(packed, Std(loaded.Packed())) << c.name;
        }
    }
}

}  // namespace
