// The drawing helpers on a memory bitmap: the gradient's end rows (through
// msimg32 and through the band emulation), text cut into lines, and the
// device-independent bitmap drawn plainly and with a transparent palette
// index, loaded from a resource and from a file and saved as one.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <type_traits>

#include "WindowsTestSupport.h"
#include "core/Array.h"
#include "core/DibImage.h"
#include "support/DibFixture.h"
#include "support/MemoryCanvas.h"
#include "system/Windows.h"
#include "ui/DibDrawing.h"
#include "ui/Drawing.h"

namespace {

// The program's own container helpers sit beside the system's GDI calls in
// the same files: a helper of theirs with a system name would win overload
// resolution for typed handles and free a GDI handle as heap memory.
static_assert(std::is_same<decltype(DeleteObject(HBRUSH())), BOOL>::value,
              "DeleteObject on a typed handle must be the system's");


// Each channel must be within the tolerance by itself. With a tolerance of 2, a red of 198 matches
// 200 and 197 does not, however close the other channels are.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

std::string Hex(COLORREF c) {
    char text[16];
    // A COLORREF keeps red in its lowest byte, so the text reads blue, green, red: RGB(200, 40,
    // 10) prints as 0A28C8.
    wsprintfA(text, "%06X", unsigned(c));
    return text;
}

TEST(Gradient, EndRowsHaveTheEndColoursAndAnEmptyRectangleIsNoFailure) {
    const COLORREF top = RGB(200, 40, 10), bottom = RGB(10, 90, 250);
    struct Case {
        const char* name;
        // Both gradient functions share this signature, so the same checks run on the system's
        // fill and on the emulation.
        bool (*fill)(HDC, const RECT&, COLORREF, COLORREF);
        // The height decides the bands: 701 rows in bands of 3 make 233 full ones and a last one
        // of 2 rows, which must still end in the exact bottom colour.
        int height;
        int tolerance;
    } cases[] = {
        {"GradientFill", FillGradient, 300, 2},
        {"bands of 1 pixel", FillGradientBands, 200, 0},
        {"bands of 3 pixels, the last one cut", FillGradientBands, 701, 0},
    };
    for (const Case& c : cases) {
        // Twenty rows more than the gradient leave 10 free above and 10 below, where painting
        // outside the area would show.
        Canvas canvas(8, c.height + 20);
        RECT area = {0, 10, 8, 10 + c.height};
        ASSERT_TRUE(c.fill(canvas.Dc(), area, top, bottom)) << c.name;
        EXPECT_TRUE(Near(top, canvas.At(3, 10), c.tolerance)) << c.name << ": " << Hex(canvas.At(3, 10));
        // The rectangle's bottom edge is exclusive, so the last painted row is 10 + height - 1.
        EXPECT_TRUE(Near(bottom, canvas.At(3, 9 + c.height), c.tolerance))
            << c.name << ": " << Hex(canvas.At(3, 9 + c.height));
        COLORREF middle = canvas.At(3, 10 + c.height / 2);
        // Red runs from 200 down to 10, so a value strictly between shows a real blend and not two
        // flat halves.
        EXPECT_TRUE(GetRValue(middle) < 200 && GetRValue(middle) > 10) << c.name << ": " << Hex(middle);
        EXPECT_EQ(Canvas::Untouched, canvas.At(3, 9)) << c.name << ": nothing above";
        EXPECT_EQ(Canvas::Untouched, canvas.At(3, 10 + c.height)) << c.name << ": nothing below";

        RECT empty = {0, 5, 8, 5};
        // Bottom lies above top. Row 4, checked below, is within the rows 2 to 5 that a fill with
        // swapped edges would paint.
        RECT inverted = {0, 5, 8, 2};
        EXPECT_TRUE(c.fill(canvas.Dc(), empty, top, bottom)) << c.name;
        EXPECT_TRUE(c.fill(canvas.Dc(), inverted, top, bottom)) << c.name;
        EXPECT_EQ(Canvas::Untouched, canvas.At(3, 4)) << c.name;
        // Nothing to paint counts as success, but a missing DC is a failure.
        EXPECT_FALSE(c.fill(nullptr, area, top, bottom)) << c.name;
    }
}

TEST(TextLines, LinesEndAtLineBreaksAndAreAlignedInTheirWidth) {
    Canvas canvas(400, 200);
    HFONT font = CreateFontByName("Arial", 20, 0);
    ASSERT_NE(nullptr, font);
    HGDIOBJ old = SelectObject(canvas.Dc(), font);
    SIZE one, wide;
    // Measured with the font already selected, these extents are the yardstick, so the test relies
    // on no fixed glyph sizes.
    GetTextExtentPoint32A(canvas.Dc(), "ab", 2, &one);
    GetTextExtentPoint32A(canvas.Dc(), "wwwwww", 6, &wide);

    SIZE lines = MeasureTextLines(canvas.Dc(), "ab\r\nwwwwww\nab\r\n");
    EXPECT_EQ(wide.cx, lines.cx) << "the widest line";
    EXPECT_EQ(3 * one.cy, lines.cy) << "three lines; the final break starts none";
    SIZE lone = MeasureTextLines(canvas.Dc(), "ab\rab");
    EXPECT_EQ(one.cy, lone.cy) << "a CR alone does not end a line";
    EXPECT_EQ(0, MeasureTextLines(canvas.Dc(), "").cy);

    // Right-aligned in 300 pixels from x = 50: the wide line ends at 350.
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), RGB(255, 255, 255));
    DrawTextLines(canvas.Dc(), 50, 10, 300, 30, "ab\nwwwwww", TextAlignment::Right);
    // The start values lie outside what a drawn text can give, so the checks below fail if no
    // white pixel is found.
    int rightmost = -1, leftmost = 400, lowest = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (canvas.At(x, y) == RGB(255, 255, 255)) {
                if (x > rightmost) rightmost = x;
                if (x < leftmost) leftmost = x;
                if (y > lowest) lowest = y;
            }
        }
    }
    // The ink of a letter need not fill its measured width, hence a margin of a few pixels on both
    // sides.
    EXPECT_TRUE(rightmost < 350 && rightmost > 340) << rightmost;
    EXPECT_TRUE(leftmost >= 350 - wide.cx - 1 && leftmost < 350 - wide.cx + 8) << leftmost;
    EXPECT_TRUE(lowest >= 40 && lowest < 40 + one.cy) << "the second line starts 30 pixels lower: " << lowest;
    // GDI does not delete a font while it is selected into a DC, so the old one goes back first.
    SelectObject(canvas.Dc(), old);
    DeleteObject(font);

    HFONT bold = CreateFontByName("Arial", 20, FontBold | FontItalic | FontUnderline | FontStrikeOut);
    LOGFONTA described = {};
    // GetObjectA returns the number of bytes it stored. Reading the font's description back shows
    // that each style flag reached it.
    ASSERT_EQ(int(sizeof(described)), GetObjectA(bold, sizeof(described), &described));
    EXPECT_EQ(FW_BOLD, described.lfWeight);
    EXPECT_TRUE(described.lfItalic && described.lfUnderline && described.lfStrikeOut);
    DeleteObject(bold);
}

// ---------------------------------------------------------------------------
// Bitmaps

// A 4 x 2 image of 8 bits: palette 1 red, 5 green; the left half index 5,
// the right half index 1.
DibImage HalfTransparentImage(int32 height) {
    // The palette begins right after the 40-byte header with 4 bytes per entry, so entry 5 lies at
    // 40 + 5 * 4 = 60.
    dib_fixture::InfoBitmap b;
    b.width = 4;
    b.height = height;
    b.bits = 8;
    b.colours = 8;
    b.coloursUsed = 8;
    std::string bytes = b.Bytes();
    dib_fixture::Put32(bytes, 40 + 1 * 4, 0x00FF0000);  // stored blue, green, red: red
    dib_fixture::Put32(bytes, 40 + 5 * 4, 0x0000FF00);  // green
    DibImage image;
    // An ASSERT cannot be used in a function that returns a value, so a failed load is reported
    // and the function carries on.
    EXPECT_TRUE(image.LoadFromMemory(bytes.data(), int32(bytes.size())));
    for (int32 y = 0; y < 2; ++y) {
        // Both rows get the same indices, so the picture looks the same whether its rows are
        // stored bottom-up or top-down.
        for (int32 x = 0; x < 4; ++x) image.SetPixel(x, y, x < 2 ? 5 : 1);
    }
    return image;
}

TEST(DibDrawing, TransparentIndexShowsWhatLayBelow) {
    // A positive height means rows stored from the bottom up, a negative one from the top down;
    // both must draw alike.
    for (int32 height : {2, -2}) {
        Canvas canvas(40, 20);
        canvas.Fill(RGB(0, 0, 255));
        DibImage image = HalfTransparentImage(height);
        image.SetTransparentIndex(5);
        // Stretched from 4 x 2 to 40 x 20, each pixel covers 10 x 10. Index 5 fills x 0 to 19 and
        // index 1 x 20 to 39, so the samples at 18 and 22 lie on either side of the border.
        DrawDibTransparent(canvas.Dc(), image, canvas.All());
        EXPECT_EQ(RGB(0, 0, 255), canvas.At(2, 2)) << height;
        EXPECT_EQ(RGB(0, 0, 255), canvas.At(18, 17)) << height;
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(22, 2)) << height;
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(38, 17)) << height;
        // Drawing with a transparent index changes the image itself: green is gone from its
        // palette, so the plain case below needs a fresh image.
        EXPECT_EQ(std::string(4, '\0'), std::string(image.Packed().CStr() + 40 + 5 * 4, 4))
            << "palette entry 5 is black afterwards";

        // Without a transparent index the image is copied.
        DibImage plain = HalfTransparentImage(height);
        canvas.Fill(RGB(0, 0, 255));
        DrawDibTransparent(canvas.Dc(), plain, canvas.All());
        EXPECT_EQ(RGB(0, 255, 0), canvas.At(2, 2)) << height;
        EXPECT_EQ(RGB(255, 0, 0), canvas.At(38, 17)) << height;
    }
    // An empty image or no DC draws nothing.
    Canvas canvas(4, 4);
    DibImage empty;
    EXPECT_FALSE(DrawDib(canvas.Dc(), empty, canvas.All(), SRCCOPY));
    DrawDibTransparent(canvas.Dc(), empty, canvas.All());
    // DrawDibTransparent gives no result to test, so an untouched pixel has to show that it drew
    // nothing.
    EXPECT_EQ(Canvas::Untouched, canvas.At(1, 1));
    DibImage image = HalfTransparentImage(2);
    EXPECT_FALSE(DrawDib(nullptr, image, canvas.All(), SRCCOPY));
}

TEST(DibDrawing, CoreHeaderImageIsDrawn) {
    std::string bytes = dib_fixture::CoreBitmap(2, 1, 4);
    // The core header is 12 bytes and its palette entries are 3 bytes, blue first, without a
    // filler byte. Entry 3 therefore starts at 12 + 9 = 21.
    bytes[12 + 3 * 3 + 0] = char(0xFF);  // entry 3: blue
    DibImage image;
    ASSERT_TRUE(image.LoadFromMemory(bytes.data(), int32(bytes.size())));
    image.SetPixel(1, 0, 3);
    Canvas canvas(20, 10);
    ASSERT_TRUE(DrawDib(canvas.Dc(), image, canvas.All(), SRCCOPY));
    // The two pixels cover 10 columns each: x = 2 falls on the first, left at index 0, and x = 17
    // on the second, set to index 3.
    EXPECT_EQ(RGB(0, 0, 0), canvas.At(2, 5));
    EXPECT_EQ(RGB(0, 0, 255), canvas.At(17, 5));
}

TEST(DibFiles, ResourceAndFileGiveTheSamePixels) {
    // Resource 1 of this program is the side picture, run-length coded as
    // the installer carries it; the file is the same picture in plain 4-bit
    // rows. The system's reading of the coded resource gives its pixels.
    DibImage file;
    ASSERT_TRUE(LoadDibFromFile(file, testsupport::WindowsPath(LANTHORN_SIDE_PICTURE).c_str()));
    ASSERT_EQ(4u, file.BitsPerPixel());
    DibImage resource;
    ASSERT_TRUE(LoadDibFromResource(resource, GetModuleHandleA(nullptr), 1));
    // The resource comes back as 24 bits although the picture has 4, so its pixels are colours,
    // not indices, and follow the header directly.
    EXPECT_EQ(24u, resource.BitsPerPixel());
    EXPECT_EQ(40u, resource.PixelOffset()) << "no colour table";
    ASSERT_EQ(file.Width(), resource.Width());
    ASSERT_EQ(file.RowCount(), resource.RowCount());
    for (int32 y = 0; y < file.RowCount(); y += 7) {
        for (int32 x = 0; x < file.Width(); x += 5) {
            // In the 4-bit file GetPixel gives a palette index, so the colour is looked up in the
            // table behind the header.
            const char* entry = file.Packed().CStr() + 40 + 4 * file.GetPixel(x, y);
            // Palette bytes are blue, green, red, and blue goes to the top as in a COLORREF: 10 20
            // 30 in hex becomes 0x102030. Without the casts, a signed char above 0x7F would spread
            // its sign into the higher bytes.
            int32 colour = (uint8_t(entry[0]) << 16) | (uint8_t(entry[1]) << 8) | uint8_t(entry[2]);
            ASSERT_EQ(colour, resource.GetPixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_FALSE(LoadDibFromResource(resource, GetModuleHandleA(nullptr), 999));
    // resource held a picture before this call, so a failed load must also clear what was there.
    EXPECT_TRUE(resource.IsEmpty());
}

TEST(DibFiles, SavedFileLoadsBackInTheProgramFolderWithItsExtension) {
    DibImage image = HalfTransparentImage(2);
    const std::string folder = testsupport::OwnFolder();
    // The process id keeps test programs running at the same time from sharing a file.
    const std::string name = "dib-test-" + std::to_string(GetCurrentProcessId());
    const std::string path = folder + "\\" + name + ".bmp";
    ASSERT_TRUE(SaveDibToFile(image, path.c_str()));
    DibImage loaded;
    EXPECT_TRUE(LoadDibFromFile(loaded, name.c_str())) << "relative to the program, \".bmp\" added";
    EXPECT_EQ(5, loaded.GetPixel(0, 0));
    EXPECT_EQ(1, loaded.GetPixel(3, 1));
    // Header, palette and pixels must all survive the round trip byte for byte.
    EXPECT_TRUE(image.Packed().Equals(loaded.Packed()));

    // A file that is not a bitmap leaves an empty image.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(handle, "MZ not a bitmap", 15, &written, nullptr);
    CloseHandle(handle);
    EXPECT_FALSE(LoadDibFromFile(loaded, path.c_str()));
    EXPECT_TRUE(loaded.IsEmpty());
    DeleteFileA(path.c_str());
    // The same load again, now with the file gone.
    EXPECT_FALSE(LoadDibFromFile(loaded, path.c_str()));
    DibImage empty;
    EXPECT_FALSE(SaveDibToFile(empty, path.c_str()));
    // The failed save must not leave a file behind, not even an empty one.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

}  // namespace
