// The Windows side of DibImage (core/DibImage.h): drawing it stretched,
// with or without its transparent palette index, and loading it from a
// bitmap resource or a bitmap file, saving it as one. Rectangles are the
// system's (right and bottom just outside).
#pragma once

#include "core/DibImage.h"
#include "core/String.h"
#include "system/Windows.h"

// Stretches the whole image into the rectangle with the raster operation;
// false (nothing drawn) for a null dc or an empty image.
bool DrawDib(HDC dc, const DibImage& image, const RECT& rect, DWORD rasterOperation);

// Draws the image so that the destination shows through wherever a pixel
// has the image's transparent index: the mask (built once) is ANDed onto
// the destination, then the image, its transparent entry set to black for
// good, is ORed onto it. Without a transparent index, a plain copy.
void DrawDibTransparent(HDC dc, DibImage& image, const RECT& rect);

// Bitmap resource `id` of the module, as a 24-bit image with an info header
// and no colour table. False, and an empty image, when the resource is
// missing or the system does not deliver every row.
bool LoadDibFromResource(DibImage& image, HINSTANCE instance, int32 id);

// A bitmap file; a relative path is taken in the program's folder, and
// ".bmp" is added to a name without an extension. False, and an empty
// image, when the file cannot be read or is not a sound bitmap file.
bool LoadDibFromFile(DibImage& image, const String& path);
// Writes the image as a bitmap file; false for an empty image or a failed
// write.
bool SaveDibToFile(const DibImage& image, const String& path);
