// Texts of every script through the windowing library: window and control
// texts set and read, text lines drawn and measured as the wide calls draw
// them, and a typed character carried through the message pump. This test
// program runs in the Windows-1252 code page: a text that went through an
// ANSI entry point would show question marks.
#include <gtest/gtest.h>

#include <string>

#include "support/MemoryCanvas.h"
#include "support/UnicodeNames.h"
#include "ui/Drawing.h"
#include "ui/MessagePump.h"
#include "ui/WindowText.h"

namespace {

using test_support::UnicodeNames;
using test_support::WideOf;

std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

const int kItem = 101;

TEST(WindowText, TextsOfEveryScriptSetAndRead) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    HWND item = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 50, 20, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kItem)), nullptr, nullptr);
    ASSERT_NE(nullptr, item);
    for (const auto& name : UnicodeNames()) {
        SCOPED_TRACE(name.script);
        ASSERT_TRUE(SetWindowTextOf(parent, name.text.c_str()));
        wchar_t stored[256] = L"";
        GetWindowTextW(parent, stored, 256);
        EXPECT_EQ(WideOf(name.text), stored);
        EXPECT_EQ(name.text, Text(WindowTextOf(parent)));

        ASSERT_TRUE(SetItemText(parent, kItem, (name.text + "\r\n" + name.text).c_str()));
        EXPECT_EQ(name.text + "\r\n" + name.text, Text(WindowTextOf(item)));
    }
    EXPECT_FALSE(SetWindowTextOf(nullptr, "x"));
    EXPECT_EQ("", Text(WindowTextOf(nullptr)));
    DestroyWindow(parent);
}

// Lines drawn by the library look exactly like the same lines drawn by
// TextOutW, and are measured as GetTextExtentPoint32W measures them.
TEST(WindowText, LinesOfEveryScriptDrawnAsTheWideCallsDrawThem) {
    const std::string lines = "Zażółć gęślą\r\nΕλληνικά Привет\nملف";
    const std::wstring wide[] = {WideOf("Zażółć gęślą"), WideOf("Ελληνικά Привет"), WideOf("ملف")};
    Canvas drawn(400, 100), expected(400, 100);
    HFONT font = CreateFontByName("Tahoma", 18, 0);
    ASSERT_NE(nullptr, font);
    HGDIOBJ oldDrawn = SelectObject(drawn.Dc(), font);
    HGDIOBJ oldExpected = SelectObject(expected.Dc(), font);
    SetBkMode(drawn.Dc(), TRANSPARENT);
    SetBkMode(expected.Dc(), TRANSPARENT);

    DrawTextLines(drawn.Dc(), 5, 5, 390, 25, String(lines.c_str()), TextAlignment::Left);
    LONG widest = 0;
    for (int i = 0; i < 3; ++i) {
        TextOutW(expected.Dc(), 5, 5 + 25 * i, wide[i].c_str(), static_cast<int>(wide[i].size()));
        SIZE size;
        GetTextExtentPoint32W(expected.Dc(), wide[i].c_str(), static_cast<int>(wide[i].size()), &size);
        if (size.cx > widest) widest = size.cx;
    }
    int differences = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 400; ++x) differences += drawn.At(x, y) != expected.At(x, y);
    }
    EXPECT_EQ(0, differences);
    EXPECT_EQ(widest, MeasureTextLines(drawn.Dc(), String(lines.c_str())).cx);

    SelectObject(drawn.Dc(), oldDrawn);
    SelectObject(expected.Dc(), oldExpected);
    DeleteObject(font);
}

WPARAM g_typed = 0;

LRESULT CALLBACK RecordTyped(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) g_typed = wParam;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A character typed into a window reaches it whole through the pump.
TEST(WindowText, TypedCharacterReachesTheWindowWhole) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = RecordTyped;
    windowClass.lpszClassName = L"LanthornTypedCharacter";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    for (wchar_t typed : {L'\x0416', L'\x8AAC', L'\x0645', L'\x017C'}) {
        g_typed = 0;
        ASSERT_TRUE(PostMessageW(window, WM_CHAR, typed, 0));
        PumpMessages();
        EXPECT_EQ(static_cast<WPARAM>(typed), g_typed);
    }
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, nullptr);
}

}  // namespace
