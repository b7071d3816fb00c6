// A 32-bit memory bitmap selected into a memory DC, for drawing tests: it
// starts filled with Canvas::Untouched, so that a test sees where nothing was
// drawn.
#pragma once

#include "system/Windows.h"
#include "ui/Drawing.h"

class Canvas {
public:
    static constexpr COLORREF Untouched = RGB(1, 2, 3);

    Canvas(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
        Fill(Untouched);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    RECT All() const { return RECT{0, 0, width_, height_}; }
    void Fill(COLORREF colour) { FillColour(dc_, All(), colour); }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};
