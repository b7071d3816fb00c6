// The background window made from the process's settings: its class,
// caption and placement, the background it erases (drawn into a memory
// bitmap by sending it the erase message: gradient ends, plain colour, the
// bitmap in its stretch modes with a transparent index) and the title it
// paints.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app/common/BackgroundWindow.h"
#include "app/common/ProgramHandles.h"
#include "format/InstallerSettings.h"
#include "support/DibFixture.h"
#include "support/MemoryCanvas.h"
#include "system/Windows.h"

namespace {

// Samples just outside the client area are compared with this value, so a match shows that the
// erase drew nothing there.
const COLORREF kUntouched = Canvas::Untouched;

// Allows each channel to differ by up to 3, so a red of 220 accepts 217 to 223. Only the gradient
// ends need this; plain fills and bitmap samples are compared exactly.
bool Near(COLORREF a, COLORREF b) {
    return abs(int(GetRValue(a)) - int(GetRValue(b))) <= 3 && abs(int(GetGValue(a)) - int(GetGValue(b))) <= 3 &&
           abs(int(GetBValue(a)) - int(GetBValue(b))) <= 3;
}

// A COLORREF keeps red in its lowest byte, so pure red prints as 0000FF and pure blue as FF0000 in
// failure messages.
std::string Hex(COLORREF c) {
    char text[16];
    wsprintfA(text, "%06X", unsigned(c));
    return text;
}

// The length is passed explicitly because image bytes contain zeros, at which a C string would
// end.
String S(const std::string& s) { return String(s.data(), int32(s.size())); }

// An 8-bit image: palette 1 red, 5 green; pixels by a function of x and y.
template <class F>
std::string EightBitImage(int32 width, int32 height, F index) {
    dib_fixture::InfoBitmap b;
    b.width = width;
    b.height = height;
    b.bits = 8;
    b.colours = 8;
    b.coloursUsed = 8;
    std::string bytes = b.Bytes();
    // The palette follows the 40-byte header with four bytes an entry, stored blue, green, red. So
    // 0x00FF0000 is red here, while the same number as a COLORREF would be blue.
    dib_fixture::Put32(bytes, 40 + 1 * 4, 0x00FF0000);
    dib_fixture::Put32(bytes, 40 + 5 * 4, 0x0000FF00);
    const size_t row = dib_fixture::RowBytes(width, 8);
    for (int32 y = 0; y < height; ++y) {
        // Pixels start at byte 72, after the header and 8 palette entries of 4 bytes. Rows are
        // stored bottom up: with height 2, y = 0 goes to the second stored row, so callers can
        // count y from the top.
        for (int32 x = 0; x < width; ++x) bytes[40 + 32 + size_t(height - 1 - y) * row + size_t(x)] = char(index(x, y));
    }
    return bytes;
}

class BackgroundWindowTest : public testing::Test {
protected:
    // The settings belong to the whole process, so values left by an earlier test must be
    // replaced. The start is plain blue with no bitmap or title; blue then marks the places a
    // bitmap leaves uncovered.
    void SetUp() override {
        InstallerSettings& s = Settings();
        s.flags = 0;
        s.taskbarText = "Lanthorn Test Setup";
        s.titleText = "";
        s.titlePosition = 0;
        s.subtitlePosition = 0;
        s.titleShadow = 0;
        s.topColor = RGB(0, 0, 255);
        s.bottomColor = RGB(0, 0, 255);
        s.monoColor = true;
        s.backgroundBitmap.Clear();
        s.bitmapTransparentIndex = -1;
        s.bitmapSize = 0;
        s.stretchMode = 0;
    }
    // Tests that make several windows also call this at the end of each round. Clearing the handle
    // keeps the framework's own final call from destroying the same window twice.
    void TearDown() override {
        if (Handles().backgroundWindow) DestroyWindow(Handles().backgroundWindow);
        Handles().backgroundWindow = nullptr;
    }

    // Creation also records the window in Handles(), which is how TearDown finds it.
    HWND Make() { return CreateBackgroundWindow(GetModuleHandleA(nullptr), nullptr, Settings()); }

    // A new window with the given client size, erased into a canvas larger
    // than that by 20 pixels each way.
    void EraseInto(Canvas& canvas, int width, int height) {
        HWND window = Make();
        ASSERT_NE(nullptr, window);
        // The samples are computed for an exact client size, so the size is set here and then
        // checked. A client rectangle starts at 0,0, which makes right and bottom its width and
        // height.
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        GetClientRect(window, &client);
        ASSERT_EQ(width, client.right);
        ASSERT_EQ(height, client.bottom);
        // The message carries the target DC in wParam, so the drawing lands in the canvas and does
        // not depend on what covers the window on screen. A nonzero result means the background
        // was erased.
        EXPECT_NE(0, SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.Dc()), 0));
    }
};

TEST_F(BackgroundWindowTest, ClassCaptionAndPlacement) {
    for (bool fullScreen : {false, true}) {
        Settings().flags = fullScreen ? SettingsFlag::FullScreenBackground : 0;
        HWND window = Make();
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(window, Handles().backgroundWindow);
        char text[64] = "";
        GetClassNameA(window, text, sizeof(text));
        EXPECT_STREQ("ZUD Window Class", text);
        GetWindowTextA(window, text, sizeof(text));
        EXPECT_STREQ("Lanthorn Test Setup", text) << "the taskbar text is the caption";
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_NE(0, GetWindowLongA(window, GWL_STYLE) & WS_POPUP);
        EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER));
        EXPECT_EQ(fullScreen, IsZoomed(window) != 0) << "full screen is shown maximised";
        if (!fullScreen) {
            RECT area, placed;
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            GetWindowRect(window, &placed);
            EXPECT_TRUE(EqualRect(&area, &placed)) << "the work area";
        }
        // The first window must be gone before the next round creates its own and checks the
        // recorded handle.
        TearDown();
    }
}

TEST_F(BackgroundWindowTest, GradientEndsAndPlainColour) {
    InstallerSettings& s = Settings();
    s.topColor = RGB(220, 30, 10);
    s.bottomColor = RGB(10, 120, 240);
    s.monoColor = false;
    {
        Canvas canvas(84, 276);
        // Rows 0 to 255 and columns 0 to 63 belong to the window, so row 256 and column 64 are the
        // first ones outside it.
        EraseInto(canvas, 64, 256);
        EXPECT_TRUE(Near(s.topColor, canvas.At(10, 0))) << Hex(canvas.At(10, 0));
        EXPECT_TRUE(Near(s.bottomColor, canvas.At(10, 255))) << Hex(canvas.At(10, 255));
        EXPECT_EQ(kUntouched, canvas.At(10, 256));
        EXPECT_EQ(kUntouched, canvas.At(64, 10));
        TearDown();
    }
    // Equal colours, or the plain-colour setting: the top colour throughout.
    s.monoColor = true;
    // The list copies both colours before the body changes bottomColor. Round one has different
    // colours with monoColor on; round two has equal colours with monoColor off, so each condition
    // is tested alone.
    for (COLORREF bottom : {s.bottomColor, s.topColor}) {
        s.bottomColor = bottom;
        s.monoColor = bottom != s.topColor;
        Canvas canvas(84, 276);
        EraseInto(canvas, 64, 256);
        for (int y : {0, 100, 255}) EXPECT_EQ(s.topColor, canvas.At(30, y)) << y;
        TearDown();
    }
}

TEST_F(BackgroundWindowTest, BitmapInItsStretchModesWithTheTransparentIndex) {
    InstallerSettings& s = Settings();
    // The left two columns are green and the right two red. With index 5 transparent at 40 x 20,
    // columns 0 to 19 show the blue background and 20 to 39 stay red.
    const std::string halves = EightBitImage(4, 2, [](int32 x, int32) { return x < 2 ? 5 : 1; });
    const std::string red100 = EightBitImage(100, 100, [](int32, int32) { return 1; });
    // One green pixel at the top left of a 3 x 2 tile shows where each copy begins: 9,2 is green
    // again, while 4,3 falls on a red pixel. Green is expected even though index 5 is set as
    // transparent.
    const std::string corner = EightBitImage(3, 2, [](int32 x, int32 y) { return x == 0 && y == 0 ? 5 : 1; });
    const COLORREF blue = RGB(0, 0, 255), red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    struct Sample {
        int x, y;
        COLORREF colour;
    };
    // Samples sit on both sides of each expected edge. Half of 200 x 100 is 100 x 50, centred on
    // columns 50 to 149 and rows 25 to 74. In 350 x 250 the smaller whole factor is 2, giving
    // columns 75 to 274 and rows 25 to 224. In 80 x 40 that factor is 0, so the image is fitted to
    // 40 x 40 at columns 20 to 59.
    struct Case {
        const char* name;
        const std::string& bitmap;
        int32 transparent, size, mode, width, height;
        std::vector<Sample> samples;
    } cases[] = {
        {"stretched, index 5 transparent", halves, 5, 100, 0, 40, 20,
         {{1, 1, blue}, {18, 18, blue}, {21, 1, red}, {39, 19, red}}},
        {"half the size about the centre", red100, -1, 50, 0, 200, 100,
         {{49, 50, blue}, {50, 25, red}, {149, 74, red}, {150, 74, blue}, {100, 24, blue}, {100, 75, blue}}},
        {"whole factor: 100 x 100 in 350 x 250 at 200 x 200", red100, -1, 100, 2, 350, 250,
         {{74, 30, blue}, {75, 25, red}, {274, 224, red}, {275, 200, blue}, {100, 24, blue}, {100, 225, blue}}},
        {"fitted: 4 x 2 in 100 x 100 at 100 x 50", halves, -1, 100, 1, 100, 100,
         {{50, 24, blue}, {10, 25, green}, {90, 74, red}, {50, 75, blue}}},
        {"whole factor 0 falls back to fitting", red100, -1, 100, 2, 80, 40,
         {{19, 20, blue}, {20, 1, red}, {59, 38, red}, {60, 20, blue}}},
        {"tiled from the top left, whatever the size", corner, 5, 1, 3, 10, 5,
         {{0, 0, green}, {1, 0, red}, {3, 0, green}, {9, 2, green}, {4, 3, red}}},
    };
    for (const Case& c : cases) {
        s.backgroundBitmap = S(c.bitmap);
        s.bitmapTransparentIndex = c.transparent;
        s.bitmapSize = c.size;
        s.stretchMode = c.mode;
        Canvas canvas(c.width + 20, c.height + 20);
        EraseInto(canvas, c.width, c.height);
        for (const Sample& sample : c.samples) {
            EXPECT_EQ(Hex(sample.colour), Hex(canvas.At(sample.x, sample.y)))
                << c.name << " at " << sample.x << "," << sample.y;
        }
        EXPECT_EQ(kUntouched, canvas.At(c.width, c.height)) << c.name << ": nothing outside the window";
        TearDown();
    }
}

// The title's pixels, read back from the window on the screen.
struct Ink {
    // The limits start inverted so that the first bright pixel sets all four. With a count of 0
    // they mean nothing.
    int count = 0, left = 100000, right = -1, top = 100000, bottom = -1;
};

Ink TitleInk(HWND window) {
    Ink ink;
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            // Bright on the black background (edges may be smoothed).
            COLORREF c = GetPixel(dc, x, y);
            // CLR_INVALID has all its bits set and would pass for white, so it is excluded before
            // the channels are tested.
            if (c == CLR_INVALID || GetRValue(c) < 128 || GetGValue(c) < 128 || GetBValue(c) < 128) continue;
            ++ink.count;
            if (x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (y < ink.top) ink.top = y;
            if (y > ink.bottom) ink.bottom = y;
        }
    }
    ReleaseDC(window, dc);
    return ink;
}

TEST_F(BackgroundWindowTest, TitleAtItsPositionShrinksToTheWidth) {
    InstallerSettings& s = Settings();
    s.topColor = s.bottomColor = RGB(0, 0, 0);
    s.titleColor = RGB(255, 255, 255);
    s.titleFont = "No Such Face, Arial";
    s.titleSize = 1;
    struct Case {
        const char* name;
        const char* title;
        byte position;
        bool right, bottom;
    } cases[] = {
        {"position 6: right-aligned at the bottom", "Setup", 6, true, true},
        {"position 1: left at the top", "Setup", 1, false, false},
        {"too wide: smaller until it fits", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 1, false, false},
    };
    for (const Case& c : cases) {
        s.titleText = c.title;
        s.titlePosition = c.position;
        HWND window = Make();
        SetWindowPos(window, HWND_TOP, 0, 0, 400, 200, SWP_SHOWWINDOW);
        // The title is read from the window itself, so painting must finish before this call
        // returns; the test runs no message loop.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Ink ink = TitleInk(window);
        // Without ink, left would still be 100000 and pass for right-aligned, so the count is
        // checked first.
        ASSERT_GT(ink.count, 20) << c.name;
        // The window is 400 x 200, so a title beginning past 200 lies wholly in the right half,
        // and one beginning below 100 wholly in the lower half.
        EXPECT_EQ(c.right, ink.left > 200) << c.name << ": " << ink.left;
        EXPECT_EQ(c.bottom, ink.top > 100) << c.name << ": " << ink.top;
        EXPECT_GE(ink.left, 2) << c.name;
        // Column 399 is the last one; ink reaching it would suggest a title cut off rather than
        // shrunk.
        EXPECT_LT(ink.right, 399) << c.name << ": not cut at the right edge";
        EXPECT_LT(ink.bottom, 199) << c.name;
        TearDown();
    }
    // No position: no title, even with a text.
    s.titlePosition = 0;
    // The title text is still the wide one from the last case, so only the position can suppress
    // it.
    HWND window = Make();
    SetWindowPos(window, HWND_TOP, 0, 0, 400, 200, SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(0, TitleInk(window).count);
}

}  // namespace
