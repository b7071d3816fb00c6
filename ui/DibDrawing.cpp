// Drawing, loading and saving device-independent bitmaps (see DibDrawing.h).
#include "ui/DibDrawing.h"

#include <string.h>

#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"

namespace {

// A packed bitmap whose header and rows were checked by DibImage.
bool StretchPacked(HDC dc, const String& packed, uint32 pixelOffset, int32 width, int32 rows, const RECT& rect,
                   DWORD rasterOperation) {
    // The packed bytes begin with the bitmap header, so one buffer supplies both the BITMAPINFO
    // and, from pixelOffset on, the rows.
    const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(packed.CStr());
    return StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, width, rows,
                         packed.CStr() + pixelOffset, info, DIB_RGB_COLORS, rasterOperation) != 0;
}

}  // namespace

bool DrawDib(HDC dc, const DibImage& image, const RECT& rect, DWORD rasterOperation) {
    if (!dc || image.IsEmpty()) return false;
    return StretchPacked(dc, image.Packed(), image.PixelOffset(), image.Width(), image.RowCount(), rect,
                         rasterOperation);
}

void DrawDibTransparent(HDC dc, DibImage& image, const RECT& rect) {
    if (!dc || image.IsEmpty()) return;
    // The mask is asked for before the palette entry is changed below; without one there is
    // nothing to cut out.
    if (!image.BuildMask()) {
        DrawDib(dc, image, rect, SRCCOPY);
        return;
    }
    // SRCAND keeps the destination where the mask is white and turns it black where the mask is
    // black, which leaves a hole for the image to be ORed into.
    StretchPacked(dc, image.Mask(), image.MaskPixelOffset(), image.Width(), image.RowCount(), rect, SRCAND);
    // Black is 0, and ORing 0 leaves the destination as it is. Another colour in this entry would
    // tint the pixels that should show through.
    image.SetPaletteColour(image.TransparentIndex(), RGB(0, 0, 0));
    DrawDib(dc, image, rect, SRCPAINT);
}

bool LoadDibFromResource(DibImage& image, HINSTANCE instance, int32 id) {
    image.Reset();
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) return false;
    HDC screen = GetDC(nullptr);
    bool ok = false;
    // The format the system holds it in first. Asked this way the system
    // also writes the colour masks of a 16- or 32-bit bitmap (or a colour
    // table) behind the header: the answer needs room for the largest.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } format;
    memset(&format, 0, sizeof(format));
    format.header.biSize = sizeof(BITMAPINFOHEADER);
    if (screen && GetDIBits(screen, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS)) {
        const BITMAPINFOHEADER& h = format.header;
        const int32 rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        const int64 size = static_cast<int64>(DibImage::RowSize(h.biWidth, h.biBitCount)) * rows;
        const int32 rowSize24 = DibImage::RowSize(h.biWidth, 24);
        if (h.biWidth >= 1 && rows >= 1 && size > 0 && size == static_cast<int64>(h.biSizeImage) && rowSize24 > 0 &&
            static_cast<int64>(rowSize24) * rows < String::ToEnd - 64) {
            String packed;
            const int32 imageSize = rowSize24 * rows;
            char* bytes = packed.AppendSpace(static_cast<int32>(sizeof(BITMAPINFOHEADER)) + imageSize);
            BITMAPINFOHEADER header;
            memset(&header, 0, sizeof(header));
            header.biSize = sizeof(BITMAPINFOHEADER);
            header.biWidth = h.biWidth;
            header.biHeight = rows;
            header.biPlanes = 1;
            header.biBitCount = 24;
            header.biCompression = BI_RGB;
            header.biSizeImage = static_cast<DWORD>(imageSize);
            memcpy(bytes, &header, sizeof(header));
            ok = GetDIBits(screen, bitmap, 0, static_cast<UINT>(rows), bytes + sizeof(BITMAPINFOHEADER),
                           reinterpret_cast<BITMAPINFO*>(bytes), DIB_RGB_COLORS) == rows &&
                 image.LoadFromMemory(packed.CStr(), packed.Length());
        }
    }
    if (screen) ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    if (!ok) image.Reset();
    return ok;
}

bool LoadDibFromFile(DibImage& image, const String& path) {
    image.Reset();
    String name = path;
    // A blank name would otherwise be joined to the program's folder and looked up as a file.
    if (name.IsBlank()) return false;
    if (!IsAbsolutePath(name)) name = JoinPath(ProgramDirectory(), name);
    AddExtensionIfMissing(name, ".bmp");
    String file;
    if (ReadFileToString(name, file) != FileErrorCode::Success) return false;
    return image.LoadFromFileBytes(file);
}

bool SaveDibToFile(const DibImage& image, const String& path) {
    if (image.IsEmpty()) return false;
    return WriteFileFromString(path, image.FileBytes()) == FileErrorCode::Success;
}
