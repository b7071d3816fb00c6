// Drawing helpers: solid and gradient fills, text drawn line by line, and
// fonts made by face name. Rectangles are the system's: right and bottom
// lie just outside (as GetClientRect gives them).
#pragma once

#include "core/Platform.h"
#include "core/String.h"
#include "system/Windows.h"

// Fills the rectangle with a temporary solid brush of the colour.
bool FillColour(HDC dc, const RECT& rect, COLORREF colour);

// A vertical gradient from `top` at the top row to `bottom` at the last
// row, through GradientFill of msimg32.dll (loaded from the system folder
// once per process); where that DLL or entry point is missing, through
// FillGradientBands. False when the fill failed; an empty rectangle is
// filled at once.
bool FillGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);
// The gradient in horizontal bands of solid colour: band height = height
// / 224, kept within 1 to 3 pixels; the colour steps linearly from `top`
// in the first band to `bottom` in the last.
bool FillGradientBands(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);

// Lines of a text end at CR LF or LF; the line break is neither measured
// nor drawn, and a final line break does not start another line.
enum class TextAlignment { Left = 0, Centre = 1, Right = 2 };

// The widest line and the sum of the lines' heights in the selected font
// (each measured with text justification reset).
SIZE MeasureTextLines(HDC dc, const String& text);
// Draws each line at x (plus (width - line width) / 2 centred, or width -
// line width right-aligned), starting at y and moving down by lineHeight.
void DrawTextLines(HDC dc, int32 x, int32 y, int32 width, int32 lineHeight, const String& text,
                   TextAlignment alignment);

// Font style bits.
const uint32 FontBold = 1;
const uint32 FontItalic = 2;
const uint32 FontUnderline = 4;
const uint32 FontStrikeOut = 16;

// CreateFontW with the height, width 0, the face and the style bits; a
// weight of 0 means 700 with FontBold, else 400.
HFONT CreateFontByName(const char* face, int32 height, uint32 style, int32 weight = 0,
                       BYTE charset = DEFAULT_CHARSET, BYTE outputPrecision = OUT_DEFAULT_PRECIS,
                       BYTE clipPrecision = CLIP_DEFAULT_PRECIS, BYTE quality = DEFAULT_QUALITY,
                       BYTE pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE);
