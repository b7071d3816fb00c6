// Fuzz target for the packed bitmap: whatever the bytes, a load either
// fails with an empty image or accepts a header whose colour table and rows
// lie inside the bytes; pixels, palette colours, the mask and the file bytes
// then never reach outside them. The first byte chooses whether the rest is
// a bitmap file or a packed bitmap, and the transparent index.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "core/DibImage.h"

namespace {

void Require(bool condition) {
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16)) return 0;
    const bool file = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int32 count = static_cast<int32>(size - 1);
    DibImage image;
    const bool loaded = file ? image.LoadFromFileBytes(String(bytes, count)) : image.LoadFromMemory(bytes, count);
    if (!loaded) {
        Require(image.Width() == 0 && image.Packed().IsEmpty() && image.GetPixel(0, 0) == -1);
        return 0;
    }
    // What was accepted fits: a String may hold more than its length, which
    // the address sanitizer cannot see, so the bounds are checked here.
    Require(image.Width() >= 1 && image.RowCount() >= 1 && image.RowSize() >= 1);
    Require(int64_t(image.PixelOffset()) + int64_t(image.RowSize()) * image.RowCount() <= image.Packed().Length());

    // Every pixel of the first rows and columns, and the far corner, round
    // trip through SetPixel.
    const int32 lastX = image.Width() - 1;
    const int32 lastY = image.RowCount() - 1;
    for (int32 y = 0; y <= lastY && y < 16; ++y) {
        for (int32 x = 0; x <= lastX && x < 64; ++x) {
            int32 value = image.GetPixel(x, y);
            Require(value >= 0);
            Require(image.SetPixel(x, y, uint32(value)));
            Require(image.GetPixel(x, y) == value);
        }
    }
    Require(image.GetPixel(lastX, lastY) >= 0);
    Require(image.GetPixel(lastX + 1, 0) == -1 && image.GetPixel(0, lastY + 1) == -1);

    const int32 index = data[0] >> 1;
    image.SetTransparentIndex(index);
    if (image.BuildMask()) {
        const int32 maskRow = DibImage::RowSize(image.Width(), 1);
        Require(int64_t(image.MaskPixelOffset()) + int64_t(maskRow) * image.RowCount() <= image.Mask().Length());
    }
    if (image.SetPaletteColour(index, 0x00123456)) {
        Require(image.BitsPerPixel() <= 8 && uint32(index) < image.ColourCount());
    }
    Require(int64_t(image.PixelOffset()) + int64_t(image.RowSize()) * image.RowCount() <= image.Packed().Length());

    // The file bytes read back as the same image.
    DibImage copy;
    Require(copy.LoadFromFileBytes(image.FileBytes()));
    Require(copy.Width() == image.Width() && copy.Height() == image.Height() &&
            copy.PixelOffset() == image.PixelOffset() && copy.Packed().Equals(image.Packed()));
    return 0;
}
