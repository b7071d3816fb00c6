// JSON string literals.
#include "builder/tool/Json.h"

#include <stdio.h>

#include "builder/tool/Windows1252.h"

namespace lanthorn {

namespace {

// The length of the well-formed UTF-8 character at text[i], 0 when there is
// none (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8Length(const std::string& text, size_t i) {
    // The lead byte gives the length and the first bits, and each following byte adds six. For C3
    // A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9, length 2.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n;
    uint32_t code;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is refused before the loop could read past it.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    // A backslash, 'u', four digits and the final zero take 7 of the 8 bytes.
                    snprintf(escape, sizeof(escape), "\\u%04x", c);
                    out += escape;
                } else if (c < 0x80) {
                    out += char(c);
                } else {
                    size_t n = Utf8Length(utf8, i);
                    if (n == 0) {
                        // Only this one byte is replaced; reading resumes at the next, so two bad
                        // bytes in a row give two U+FFFD.
                        AppendUtf8(out, 0xFFFD);
                    } else {
                        out.append(utf8, i, n);
                        // The increment after the switch accounts for the last byte.
                        i += n - 1;
                    }
                }
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonQuote1252(const char* text, size_t size) { return JsonQuote(Windows1252ToUtf8(text, size)); }

std::string JsonQuoteInstallerText(const char* text, size_t size, bool utf8Texts) {
    return utf8Texts ? JsonQuote(std::string(text, size)) : JsonQuote1252(text, size);
}

}  // namespace lanthorn
