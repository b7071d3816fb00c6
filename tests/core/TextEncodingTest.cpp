// UTF-8 and UTF-16: a table of texts both ways, the strict check with the
// byte of the first fault, broken sequences and what they become, lone
// surrogates kept through a round trip, and the longest path Windows takes
// written in three-byte letters. The folding of letter case in every script.
#include <gtest/gtest.h>

#include <string>

#include "core/CaseFold.h"
#include "core/TextEncoding.h"

namespace {

String Bytes(const std::string& text) { return String(text.data(), static_cast<int32>(text.size())); }
std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// UTF-16LE bytes of the given units.
std::string Units(std::initializer_list<uint32> units) {
    std::string bytes;
    for (uint32 unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(TextEncoding, TextsBothWays) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string utf16;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Setup.exe", Units({'S', 'e', 't', 'u', 'p', '.', 'e', 'x', 'e'})},
        {"Polish", "Zażółć gęślą", Units({'Z', 'a', 0x17C, 0xF3, 0x142, 0x107, ' ', 'g', 0x119, 0x15B, 'l', 0x105})},
        {"Greek", "Ελληνικά", Units({0x395, 0x3BB, 0x3BB, 0x3B7, 0x3BD, 0x3B9, 0x3BA, 0x3AC})},
        {"Russian", "Привет", Units({0x41F, 0x440, 0x438, 0x432, 0x435, 0x442})},
        {"Japanese", "説明書", Units({0x8AAC, 0x660E, 0x66F8})},
        {"Arabic", "ملف", Units({0x645, 0x644, 0x641})},
        {"emoji outside the basic plane", "\xF0\x9F\x93\xA6.txt", Units({0xD83D, 0xDCE6, '.', 't', 'x', 't'})},
        {"largest character", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
        {"last of the plane", "\xEF\xBF\xBF", Units({0xFFFF})},
        {"zero byte inside", std::string("a\0b", 3), Units({'a', 0, 'b'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsValidUtf8(Bytes(c.utf8)));
        String wide = Utf16FromUtf8(Bytes(c.utf8));
        EXPECT_EQ(c.utf16, Text(wide));
        EXPECT_EQ(c.utf8, Text(Utf8FromUtf16(wide)));
        // The two zero bytes after the text end it as a wide text.
        if (!wide.IsEmpty()) {
            EXPECT_EQ(0, wide.CStr()[wide.Length()] | wide.CStr()[wide.Length() + 1]);
        }
    }
    EXPECT_EQ(Units({0x41F, 0x440}), Text(Utf16FromUtf8("Пр", String::ToEnd)));
    EXPECT_TRUE(Utf16FromUtf8(nullptr, String::ToEnd).IsEmpty());
    EXPECT_TRUE(Utf8FromUtf16(nullptr, 4).IsEmpty());
}

// Bytes that are no strict UTF-8: where the fault starts, and what the
// conversion makes of them (one U+FFFD for each broken part; an encoded
// surrogate its own unit).
TEST(TextEncoding, BrokenSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        int32 badPosition;
        std::string utf16;
    } cases[] = {
        {"lone continuation byte", "a\x80z", 1, Units({'a', 0xFFFD, 'z'})},
        {"Windows-1252 e acute", "caf\xE9", 3, Units({'c', 'a', 'f', 0xFFFD})},
        {"overlong slash", "\xC0\xAF", 0, Units({0xFFFD, 0xFFFD})},
        {"overlong three bytes", "\xE0\x80\xAF", 0, Units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"cut after two of three bytes", "\xE8\xAA" "x", 0, Units({0xFFFD, 'x'})},
        {"cut at the end", "ok\xF0\x9F\x93", 2, Units({'o', 'k', 0xFFFD})},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"lead byte F5", "\xF5\x80", 0, Units({0xFFFD, 0xFFFD})},
        {"encoded high surrogate", "\xED\xA0\xBD", 0, Units({0xD83D})},
        {"encoded low surrogate after text", "x\xED\xB3\xA6", 1, Units({'x', 0xDCE6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32 bad = -1;
        EXPECT_FALSE(IsValidUtf8(Bytes(c.bytes), &bad));
        EXPECT_EQ(c.badPosition, bad);
        EXPECT_EQ(c.utf16, Text(Utf16FromUtf8(Bytes(c.bytes))));
    }
}

// A UTF-16 name with a lone surrogate (NTFS allows one) comes back unit for
// unit, so that a listed name can always be opened again.
TEST(TextEncoding, LoneSurrogatesSurviveTheRoundTrip) {
    const std::string names[] = {
        Units({'a', 0xD800}),          // high at the end
        Units({0xDC00, 'b'}),          // low at the start
        Units({0xDBFF, 0xDBFF, 0xDFFF}),  // a high before a pair
        Units({0xDFFF, 0xD800, 'c'}),  // low then high: no pair
    };
    for (const std::string& units : names) {
        String utf8 = Utf8FromUtf16(Bytes(units));
        EXPECT_EQ(units, Text(Utf16FromUtf8(utf8)));
        // Such a text is no strict UTF-8: the builder would refuse it.
        EXPECT_FALSE(IsValidUtf8(utf8));
    }
}

// MAX_PATH holds 259 characters and the zero: written in three-byte
// letters such a path is 777 bytes of UTF-8, and exactly 259 units.
TEST(TextEncoding, LongestPathInThreeByteLetters) {
    String path("C:\\");
    while (path.Length() < 3 + 256 * 3) path.Append("説");
    ASSERT_EQ(3 + 256 * 3, path.Length());
    String wide = Utf16FromUtf8(path);
    EXPECT_EQ(2 * 259, wide.Length());
    EXPECT_EQ(0x8AAC, wide.UInt16At(2 * 258));
    EXPECT_TRUE(Utf8FromUtf16(wide).Equals(path));
}

TEST(TextEncoding, AppendUtf8EachLength) {
    String out;
    for (uint32 code : {0x24u, 0xA2u, 0x20ACu, 0x10348u}) AppendUtf8(out, code);
    EXPECT_EQ("$\xC2\xA2\xE2\x82\xAC\xF0\x90\x8D\x88", Text(out));
}

// ---------------------------------------------------------------------------

TEST(CaseFold, NamesThatDifferOnlyInCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"ПРИВЕТ.txt", "привет.TXT", true},
        {"ZAŻÓŁĆ GĘŚLĄ", "zażółć gęślą", true},
        {"ΕΛΛΗΝΙΚΆ", "ελληνικά", true},
        {"ΟΔΟΣ", "οδος", true},  // final sigma folds as sigma
        {"ΟΔΟΣ", "οδοσ", true},
        {"ՀԱՅԵՐԵՆ", "հայերեն", true},   // Armenian
        {"ᏣᎳᎩ", "ꮳꮃꭹ", true},           // Cherokee: lower case folds to upper
        {"ＡＢＣ", "ａｂｃ", true},       // full width
        {"Ⅻ", "ⅻ", true},               // Roman numeral
        {"STRAẞE", "straße", true},      // capital sharp s
        {"\xE2\x84\xAA" "elvin", "kelvin", true},  // U+212A KELVIN SIGN
        {"ſtop", "stop", true},          // long s
        {"説明書", "説明書", true},
        {"straße", "strasse", false},    // no full folding
        {"İstanbul", "istanbul", false}, // dotted capital I has no simple folding
        {"ıi", "ii", false},             // nor has dotless i
        {"Привет", "Прівет", false},
        {"caf\xE9", "CAF\xC9", false},   // no UTF-8: bytes compared as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.same, EqualNoCaseAnyScript(String(c.a), String(c.b)));
    }
    EXPECT_EQ("привет.txt", Text(FoldedText(String("ПРИВЕТ.TXT"))));
    EXPECT_EQ(0x3C3u, FoldCase(0x3A3));
    EXPECT_EQ(0x1F600u, FoldCase(0x1F600));
    EXPECT_EQ(0xFFFFu, FoldCase(0xFFFF));
}

// Folding twice gives what folding once gave, for every character of the
// plane; a character's fold is never folded further.
TEST(CaseFold, FoldedFormsStayFolded) {
    for (uint32 code = 0; code < 0x10000; ++code) {
        uint32 folded = FoldCase(code);
        ASSERT_EQ(folded, FoldCase(folded)) << std::hex << code;
    }
}

}  // namespace
