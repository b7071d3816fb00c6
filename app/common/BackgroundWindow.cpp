// The background window (see BackgroundWindow.h).
#include "app/common/BackgroundWindow.h"

#include "app/common/ProgramHandles.h"
#include "core/DibImage.h"
#include "core/FatalError.h"
#include "system/Fonts.h"
#include "ui/DibDrawing.h"
#include "ui/Drawing.h"
#include "ui/WindowText.h"

namespace {

const wchar_t kWindowClass[] = L"ZUD Window Class";

// Point sizes of the title and the subtitle per unit of their size settings.
const double kTitlePoints = 26;
const double kSubtitlePoints = 16;
// Below this size a text is drawn without checking its width.
const double kSmallestCheckedPoints = 6;
// A text never starts larger than this (a damaged size would otherwise
// be reduced one point at a time for ever).
const double kLargestPoints = 1000;

struct BackgroundState {
    const InstallerSettings* settings = nullptr;
    DibImage bitmap;
    // The settings' bitmap bytes were loaded (or refused).
    bool bitmapTaken = false;
    // Once the gradient failed, the plain colour is used for the rest of
    // the run.
    bool gradientFailed = false;
};

BackgroundState g_state;

COLORREF Colour(uint32 value) { return static_cast<COLORREF>(value & 0x00FFFFFF); }

void TakeBitmap(const InstallerSettings& s) {
    if (g_state.bitmapTaken || s.backgroundBitmap.IsEmpty()) return;
    g_state.bitmapTaken = true;
    if (g_state.bitmap.LoadFromMemory(s.backgroundBitmap.CStr(), s.backgroundBitmap.Length())) {
        g_state.bitmap.SetTransparentIndex(s.bitmapTransparentIndex);
    }
}

// Covers [0, width) x [0, height) with copies of the bitmap from the top
// left corner. One copy is drawn; the rest are doubled from it in memory,
// so a small bitmap on a large screen costs a few copies, not one call per
// tile.
void DrawTiles(HDC dc, const DibImage& image, int32 width, int32 height) {
    const int32 tileWidth = image.Width();
    const int32 tileHeight = image.RowCount();
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!canvas) {
        if (memory) DeleteDC(memory);
        for (int32 y = 0; y < height; y += tileHeight) {
            for (int32 x = 0; x < width; x += tileWidth) {
                RECT tile = {x, y, x + tileWidth, y + tileHeight};
                DrawDib(dc, image, tile, SRCCOPY);
            }
        }
        return;
    }
    HGDIOBJ old = SelectObject(memory, canvas);
    RECT first = {0, 0, tileWidth, tileHeight};
    DrawDib(memory, image, first, SRCCOPY);
    for (int32 done = tileWidth; done < width; done *= 2) {
        BitBlt(memory, done, 0, done, tileHeight, memory, 0, 0, SRCCOPY);
    }
    for (int32 done = tileHeight; done < height; done *= 2) {
        BitBlt(memory, 0, done, width, done, memory, 0, 0, SRCCOPY);
    }
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(canvas);
    DeleteDC(memory);
}

// The bitmap's place: bitmapSize percent of the client area about its
// centre, narrowed to the bitmap's proportions (mode 1) or the bitmap
// enlarged by the largest whole factor that fits (mode 2, else as mode 1),
// or the whole of it (any other mode).
RECT BitmapTarget(const InstallerSettings& s, const DibImage& image, int32 width, int32 height) {
    const int64 percent = s.bitmapSize > 100 ? 100 : s.bitmapSize;
    const int64 areaWidth = width * percent / 100;
    const int64 areaHeight = height * percent / 100;
    const int64 imageWidth = image.Width();
    const int64 imageHeight = image.RowCount();
    int64 drawWidth = areaWidth;
    int64 drawHeight = areaHeight;
    bool fit = s.stretchMode == 1;
    if (s.stretchMode == 2) {
        const int64 horizontal = areaWidth / imageWidth;
        const int64 vertical = areaHeight / imageHeight;
        const int64 factor = horizontal < vertical ? horizontal : vertical;
        if (factor > 0) {
            drawWidth = factor * imageWidth;
            drawHeight = factor * imageHeight;
        } else {
            fit = true;
        }
    }
    if (fit) {
        if (areaWidth * imageHeight > areaHeight * imageWidth) {
            drawWidth = areaHeight * imageWidth / imageHeight;
        } else {
            drawHeight = areaWidth * imageHeight / imageWidth;
        }
    }
    RECT target;
    target.left = static_cast<LONG>((width - drawWidth) / 2);
    target.top = static_cast<LONG>((height - drawHeight) / 2);
    target.right = static_cast<LONG>(target.left + drawWidth);
    target.bottom = static_cast<LONG>(target.top + drawHeight);
    return target;
}

void DrawBitmap(HDC dc, const InstallerSettings& s, const RECT& client) {
    DibImage& image = g_state.bitmap;
    const int32 width = client.right - client.left;
    const int32 height = client.bottom - client.top;
    if (image.IsEmpty() || s.bitmapSize <= 0 || width <= 0 || height <= 0) return;
    SetStretchBltMode(dc, COLORONCOLOR);
    if (s.stretchMode == 3) {
        DrawTiles(dc, image, width, height);
        return;
    }
    RECT target = BitmapTarget(s, image, width, height);
    if (target.right > target.left && target.bottom > target.top) DrawDibTransparent(dc, image, target);
}

void EraseBackground(HWND window, HDC dc) {
    const InstallerSettings* s = g_state.settings;
    if (!s) return;
    RECT client;
    GetClientRect(window, &client);
    const bool plain = s->monoColor || s->topColor == s->bottomColor;
    if (!plain && !g_state.gradientFailed &&
        !FillGradient(dc, client, Colour(s->topColor), Colour(s->bottomColor))) {
        g_state.gradientFailed = true;
    }
    if (plain || g_state.gradientFailed) FillColour(dc, client, Colour(s->topColor));
    TakeBitmap(*s);
    DrawBitmap(dc, *s, client);
}

// One text of the window at a position: 1-3 at the top, 4-6 at the
// bottom; 2 and 5 centred, 3 and 6 right-aligned, the others left-aligned.
// The font shrinks a point at a time until the text fits the width, down
// to a size small enough to be drawn as it is.
void DrawBackgroundText(HDC dc, const RECT& client, const String& text, const String& fontList, double points,
                        COLORREF colour, int32 position, int32 shadow) {
    if (text.IsBlank() || position == 0) return;
    const int32 clientWidth = client.right - client.left;
    const int32 clientHeight = client.bottom - client.top;
    const String face = FirstInstalledFont(fontList.CStr());
    const int32 pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    double size = points > 0 ? points : 0;  // also for a size that is not a number
    if (size > kLargestPoints) size = kLargestPoints;

    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    SIZE extent = {0, 0};
    bool measured = false;
    for (;;) {
        font = CreateFontByName(face.CStr(), static_cast<int32>(pixelsPerInch * size / 72), 0, FW_NORMAL,
                                DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY);
        if (!font) return;
        previous = SelectObject(dc, font);
        if (size <= kSmallestCheckedPoints) break;
        extent = MeasureTextLines(dc, text);
        measured = true;
        if (extent.cx + shadow + 2 < clientWidth) break;
        SelectObject(dc, previous);
        DeleteObject(font);
        size -= 1;
    }
    if (!measured) extent = MeasureTextLines(dc, text);

    TextAlignment alignment = TextAlignment::Left;
    if (position == 2 || position == 5) alignment = TextAlignment::Centre;
    if (position == 3 || position == 6) alignment = TextAlignment::Right;
    const int32 top = (position >= 4 && position <= 6) ? clientHeight - extent.cy - shadow - 1 : 1;
    TEXTMETRICW metrics;
    const int32 lineHeight = GetTextMetricsW(dc, &metrics) ? metrics.tmHeight : extent.cy;
    const int32 width = clientWidth - 2 * shadow - 4;

    SetBkMode(dc, TRANSPARENT);
    if (shadow > 0) {
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextLines(dc, shadow + 2, top + shadow, width, lineHeight, text, alignment);
    }
    SetTextColor(dc, colour);
    DrawTextLines(dc, 2, top, width, lineHeight, text, alignment);
    SelectObject(dc, previous);
    DeleteObject(font);
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const InstallerSettings* s = g_state.settings;
    if (dc && s) {
        RECT client;
        GetClientRect(window, &client);
        DrawBackgroundText(dc, client, DisplayTitle(*s), s->titleFont, s->titleSize * kTitlePoints,
                           Colour(s->titleColor), s->titlePosition, s->titleShadow);
        DrawBackgroundText(dc, client, DisplaySubtitle(*s), s->subtitleFont, s->subtitleSize * kSubtitlePoints,
                           Colour(s->subtitleColor), s->subtitlePosition, 0);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK BackgroundProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        EraseBackground(window, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_PAINT:
        Paint(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void FailToCreate() { FatalError("Failed to create the installer's window.  Please reboot your machine and try again."); }

}  // namespace

String DisplayTitle(const InstallerSettings& settings) {
    if (settings.titleText.IsBlank()) return LookUpString(settings, StringRow::SetupTitle);
    return ReplaceTextTokens(settings.titleText.CStr(), TokensOf(settings));
}

String DisplaySubtitle(const InstallerSettings& settings) {
    return ReplaceTextTokens(settings.subtitleText.CStr(), TokensOf(settings));
}

HWND CreateBackgroundWindow(HINSTANCE instance, HWND parent, const InstallerSettings& settings) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = BackgroundProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        if (!RegisterClassW(&windowClass)) FailToCreate();
        registered = true;
    }
    g_state.settings = &settings;
    g_state.bitmap.Reset();
    g_state.bitmapTaken = false;

    RECT area = {0, 0, 0, 0};
    bool fullScreen = settings.Has(SettingsFlag::FullScreenBackground);
    if (!fullScreen && !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        fullScreen = true;
        area = RECT{0, 0, 0, 0};
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, parent, nullptr, instance, nullptr);
    if (!window) FailToCreate();
    Handles().backgroundWindow = window;
    SetWindowTextOf(window, settings.taskbarText.CStr());
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, fullScreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    InvalidateRect(window, nullptr, TRUE);
    return window;
}

void RedrawBackgroundWindow() {
    if (Handles().backgroundWindow) InvalidateRect(Handles().backgroundWindow, nullptr, TRUE);
}
