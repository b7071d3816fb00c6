// Fills, text lines and fonts (see Drawing.h).
#include "ui/Drawing.h"

#include "system/SystemLibrary.h"
#include "system/WideText.h"

namespace {

// GradientFill is called through a pointer of this type, found at run time, so that a missing DLL
// leads to the banded fill and does not keep the program from starting.
typedef BOOL(WINAPI* GradientFillFunction)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// msimg32.dll is looked up once per process, found or not.
GradientFillFunction SystemGradientFill() {
    // The flag is set before the lookup, so a failure is remembered as null and not tried again at
    // each fill.
    static bool lookedUp = false;
    static GradientFillFunction function = nullptr;
    if (!lookedUp) {
        lookedUp = true;
        function = GetEntryPoint<GradientFillFunction>(LoadSystemLibrary("msimg32.dll"), "GradientFill");
    }
    return function;
}

// Shift 0 takes red, 8 green and 16 blue, the byte order of a COLORREF: RGB(10, 20, 30) gives 20
// at shift 8.
int32 ColourPart(COLORREF colour, int shift) { return static_cast<int32>((colour >> shift) & 0xFF); }

// One step of `count` between two colours, each part linearly.
COLORREF Blend(COLORREF from, COLORREF to, int32 step, int32 count) {
    // The division below is by count - 1, so a single step simply takes the first colour.
    if (count <= 1) return from;
    COLORREF result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32 a = ColourPart(from, shift);
        int32 b = ColourPart(to, shift);
        // Signed arithmetic lets a part fall as well as rise: from 200 to 100, step 1 of 5 is 200
        // + (-100) * 1 / 4 = 175, and step 4 is exactly 100.
        result |= static_cast<COLORREF>(a + (b - a) * step / (count - 1)) << shift;
    }
    return result;
}

// The next line of [p, end): where it starts and its length, with p moved
// past its line break. False at the end.
bool NextLine(const char*& p, const char* end, const char*& start, int32& length) {
    if (p >= end) return false;
    start = p;
    while (p < end && *p != '\n') ++p;
    const char* lineEnd = p;
    if (p < end) {
        ++p;  // the LF, and the CR before it
        // A CR is dropped only before an LF; one at the very end of the text stays in the line.
        // The test against start keeps an empty line from looking at the byte before it. "ab" CR
        // LF gives length 2.
        if (lineEnd > start && lineEnd[-1] == '\r') --lineEnd;
    }
    length = static_cast<int32>(lineEnd - start);
    return true;
}

}  // namespace

bool FillColour(HDC dc, const RECT& rect, COLORREF colour) {
    if (!dc) return false;
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush) return false;
    bool ok = FillRect(dc, &rect, brush) != 0;
    DeleteObject(brush);
    return ok;
}

bool FillGradientBands(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    if (!dc) return false;
    const int32 height = rect.bottom - rect.top;
    if (height <= 0 || rect.right <= rect.left) return true;
    // A height of 480 gives bands of 2 pixels, 100 gives 0 and is raised to 1, and 1000 gives 4
    // and is cut to 3.
    int32 band = height / 224;
    if (band < 1) band = 1;
    if (band > 3) band = 3;
    // Rounded up, so that a remainder gets a band of its own: 481 rows in bands of 2 make 241
    // bands, the last one cut to a single row below.
    const int32 count = (height + band - 1) / band;
    bool ok = true;
    for (int32 i = 0; i < count; ++i) {
        RECT part = rect;
        part.top = rect.top + i * band;
        part.bottom = part.top + band < rect.bottom ? part.top + band : rect.bottom;
        // A failed band is remembered, but the others are still drawn.
        if (!FillColour(dc, part, Blend(top, bottom, i, count))) ok = false;
    }
    return ok;
}

bool FillGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    if (!dc) return false;
    // Settled before the lookup, so an empty rectangle never causes the DLL to be loaded.
    if (rect.bottom <= rect.top || rect.right <= rect.left) return true;
    GradientFillFunction gradientFill = SystemGradientFill();
    if (!gradientFill) return FillGradientBands(dc, rect, top, bottom);
    TRIVERTEX vertices[2];
    const COLORREF colours[2] = {top, bottom};
    for (int i = 0; i < 2; ++i) {
        vertices[i].x = i == 0 ? rect.left : rect.right;
        vertices[i].y = i == 0 ? rect.top : rect.bottom;
        // TRIVERTEX holds 16 bits for each part, so the 8-bit value moves to the high byte: 0xFF
        // becomes 0xFF00.
        vertices[i].Red = static_cast<COLOR16>(ColourPart(colours[i], 0) << 8);
        vertices[i].Green = static_cast<COLOR16>(ColourPart(colours[i], 8) << 8);
        vertices[i].Blue = static_cast<COLOR16>(ColourPart(colours[i], 16) << 8);
        vertices[i].Alpha = 0;
    }
    // Indices into vertices: the rectangle runs from vertex 0, its top left, to vertex 1, its
    // bottom right.
    GRADIENT_RECT corners = {0, 1};
    return gradientFill(dc, vertices, 2, &corners, 1, GRADIENT_FILL_RECT_V) != 0;
}

SIZE MeasureTextLines(HDC dc, const String& text) {
    SIZE total = {0, 0};
    if (!dc) return total;
    const char* p = text.CStr();
    const char* end = p + text.Length();
    const char* start = nullptr;
    int32 length = 0;
    while (NextLine(p, end, start, length)) {
        SetTextJustification(dc, 0, 0);
        SIZE line = {0, 0};
        if (length > 0) {
            WideText characters(String(start, length));
            GetTextExtentPoint32W(dc, characters, characters.Length(), &line);
        } else {
            TEXTMETRICW metrics;
            if (GetTextMetricsW(dc, &metrics)) line.cy = metrics.tmHeight;
        }
        if (line.cx > total.cx) total.cx = line.cx;
        total.cy += line.cy;
    }
    return total;
}

void DrawTextLines(HDC dc, int32 x, int32 y, int32 width, int32 lineHeight, const String& text,
                   TextAlignment alignment) {
    if (!dc) return;
    const char* p = text.CStr();
    const char* end = p + text.Length();
    const char* start = nullptr;
    int32 length = 0;
    while (NextLine(p, end, start, length)) {
        if (length > 0) {
            WideText characters(String(start, length));
            SIZE line = {0, 0};
            SetTextJustification(dc, 0, 0);
            GetTextExtentPoint32W(dc, characters, characters.Length(), &line);
            int32 left = x;
            if (alignment == TextAlignment::Centre) left += (width - line.cx) / 2;
            if (alignment == TextAlignment::Right) left += width - line.cx;
            TextOutW(dc, left, y, characters, characters.Length());
        }
        y += lineHeight;
    }
}

HFONT CreateFontByName(const char* face, int32 height, uint32 style, int32 weight, BYTE charset,
                       BYTE outputPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily) {
    if (weight == 0) weight = (style & FontBold) ? FW_BOLD : FW_NORMAL;
    return CreateFontW(height, 0, 0, 0, weight, (style & FontItalic) != 0, (style & FontUnderline) != 0,
                       (style & FontStrikeOut) != 0, charset, outputPrecision, clipPrecision, quality,
                       pitchAndFamily, WideText(face).OrNull());
}
