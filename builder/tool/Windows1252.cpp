// The Windows-1252 code page.
#include "builder/tool/Windows1252.h"

namespace lanthorn {

namespace {

// Indexed by byte - 0x80. A zero marks an unassigned byte: 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
const uint16_t kHighBytes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

uint32_t Windows1252CodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighBytes[byte - 0x80];
    return byte;
}

// The lead byte carries the length and top bits, and each following byte six more bits. 0x20AC
// takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string Windows1252ToUtf8(const char* text, size_t size) {
    std::string out;
    // One byte per character is the least needed; characters from 0x80 on take two or three, and
    // the string then grows by itself.
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = Windows1252CodePoint(c);
        // Code 0 falls back to the byte's own number: 0x81 becomes U+0081, written C2 81. A zero
        // byte also lands here and stays a zero byte, so it does not end the text.
        AppendUtf8(out, code ? code : c);
    }
    return out;
}

std::string InstallerTextToUtf8(const char* text, size_t size, bool utf8Texts) {
    return utf8Texts ? std::string(text, size) : Windows1252ToUtf8(text, size);
}

}  // namespace lanthorn
