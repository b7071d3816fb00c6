// DibImage: one Windows device-independent bitmap held as a packed bitmap
// (header, colour table and pixel rows in one String), with the portable
// part of its handling: reading the header, single pixels, palette
// colours, the 1-bit mask of a transparent palette index, and the bytes of
// a bitmap file. Drawing and the Windows sources live in ui/DibDrawing.h.
//
// Every byte the image reads has been checked against the packed length
// when the header was accepted: a truncated or inconsistent bitmap is
// refused, never read past.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

class DibImage {
public:
    // Sizes of the two headers understood: the old core header (RGB
    // triples in the colour table) and the info header (RGB quads).
    static const int32 CoreHeaderSize = 12;
    static const int32 InfoHeaderSize = 40;

    DibImage() {}

    // All numbers 0, no transparent index, no bytes.
    void Reset();

    // A packed bitmap (no file header); false, and an empty image, for a
    // null or empty input or one whose header is refused.
    bool LoadFromMemory(const void* bytes, int32 count);
    // The bytes of a bitmap file: the 14-byte file header ("BM", then the
    // file size), followed by the packed bitmap. False, and an empty image,
    // for anything else.
    bool LoadFromFileBytes(const String& file);
    // The bytes of a bitmap file for this image; empty when there is none.
    String FileBytes() const;

    // Reads the header of the packed bytes and checks the colour table and
    // the pixel rows against their length. On failure the image is reset.
    bool ParseHeader();

    // Bytes per stored row: the row's bits rounded up to whole 32-bit
    // words; -1 when the width or bit count cannot describe a row.
    static int32 RowSize(int32 width, uint32 bitsPerPixel);
    int32 RowSize() const { return RowSize(width_, bitsPerPixel_); }
    // Number of rows, whatever the direction they are stored in.
    int32 RowCount() const { return height_ < 0 ? -height_ : height_; }

    // Pixels by row from the top. 1, 2, 4 and 8 bits: the palette index;
    // 16 bits: the two stored bytes, the first one high; 24 and 32 bits:
    // 0xBBGGRR, blue being the first stored byte. -1 outside the image.
    int32 GetPixel(int32 x, int32 y) const;
    // The same encoding; writing 32 bits clears the fourth byte. False
    // outside the image.
    bool SetPixel(int32 x, int32 y, uint32 value);
    // Stores a colour (0x00BBGGRR as Windows' COLORREF) in the colour table
    // of an image of 8 bits per pixel or fewer, growing the table of an
    // info header up to the entry. False for other images and for an index
    // the pixels cannot hold.
    bool SetPaletteColour(int32 index, uint32 colour);

    // Builds the mask once: a packed 1-bit image of the same size, white
    // (1) where the pixel equals the transparent index, black elsewhere.
    // False when there is no image or no transparent index.
    bool BuildMask();

    int32 Width() const { return width_; }
    // As in the header: positive for rows stored bottom-up, negative for
    // rows stored top-down.
    int32 Height() const { return height_; }
    uint32 BitsPerPixel() const { return bitsPerPixel_; }
    uint32 ColourCount() const { return colourCount_; }
    uint32 ColourEntrySize() const { return colourEntrySize_; }
    uint32 PixelOffset() const { return pixelOffset_; }
    uint32 MaskPixelOffset() const { return maskPixelOffset_; }
    int32 TransparentIndex() const { return transparentIndex_; }
    void SetTransparentIndex(int32 index) { transparentIndex_ = index; }
    const String& Packed() const { return packed_; }
    const String& Mask() const { return mask_; }
    bool IsEmpty() const { return width_ == 0; }

private:
    // Byte offset of row y counted from the top.
    int32 RowOffset(int32 y) const;

    int32 width_ = 0;
    int32 height_ = 0;
    uint32 bitsPerPixel_ = 0;
    uint32 colourCount_ = 0;
    uint32 colourEntrySize_ = 0;
    uint32 pixelOffset_ = 0;
    uint32 maskPixelOffset_ = 0;
    int32 transparentIndex_ = -1;
    String packed_;
    String mask_;
};
