// UTF-8 and UTF-16 (see TextEncoding.h).
#include "core/TextEncoding.h"

namespace {

// Texts above this many bytes or units are not converted (their result
// would not fit a String).
const int32 kLargestConverted = 0x3FFFFFF0 / 2;

void PutUnit(char* out, int32& n, uint32 unit) {
    out[n++] = static_cast<char>(unit & 0xFF);
    out[n++] = static_cast<char>(unit >> 8);
}

// The UTF-8 bytes of a character at `out` + n.
void PutUtf8(char* out, int32& n, uint32 code) {
    if (code < 0x80) {
        out[n++] = static_cast<char>(code);
        return;
    }
    int extra = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char kLead[4] = {0, 0xC0, 0xE0, 0xF0};
    out[n++] = static_cast<char>(kLead[extra] | (code >> (6 * extra)));
    while (extra-- > 0) out[n++] = static_cast<char>(0x80 | ((code >> (6 * extra)) & 0x3F));
}

}  // namespace

uint32 DecodeUtf8(const char* text, int32 length, int32& pos, bool& valid) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    uint32 code = bytes[pos++];
    valid = code < 0x80;
    if (valid) return code;
    // The lead byte tells how many bytes follow (C2-DF one, E0-EF two,
    // F0-F4 three) and the range of the second one; the later ones are
    // always 0x80 to 0xBF.
    int extra = (code >= 0xC2) + (code >= 0xE0) + (code >= 0xF0);
    if (extra == 0 || code > 0xF4) return kReplacementCharacter;
    uint32 low = code == 0xE0 ? 0xA0 : code == 0xF0 ? 0x90 : 0x80;
    uint32 high = code == 0xF4 ? 0x8F : 0xBF;
    code &= 0x7Fu >> (extra + 1);
    for (; extra > 0; --extra) {
        uint32 next = pos < length ? bytes[pos] : 0;
        // The bytes read so far are the broken part; the one that broke
        // it starts the next character.
        if (next < low || next > high) return kReplacementCharacter;
        code = (code << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
        ++pos;
    }
    // An encoded surrogate is kept for the way back to UTF-16.
    valid = code < 0xD800 || code > 0xDFFF;
    return code;
}

bool IsValidUtf8(const char* text, int32 length, int32* badPosition) {
    if (!text) return true;
    if (length == String::ToEnd) length = String::CLength(text);
    for (int32 pos = 0; pos < length;) {
        int32 start = pos;
        bool valid;
        DecodeUtf8(text, length, pos, valid);
        if (!valid) {
            if (badPosition) *badPosition = start;
            return false;
        }
    }
    return true;
}

void AppendUtf8(String& out, uint32 code) {
    char bytes[4];
    int32 n = 0;
    PutUtf8(bytes, n, code);
    out.Append(bytes, n);
}

String Utf16FromUtf8(const char* text, int32 length) {
    String out;
    if (!text) return out;
    if (length == String::ToEnd) length = String::CLength(text);
    if (length <= 0 || length > kLargestConverted) return out;
    // Every byte gives at most one unit (four bytes give two).
    out.SetLength(2 * length);
    char* units = out.Data();
    int32 n = 0;
    for (int32 pos = 0; pos < length;) {
        bool valid;
        uint32 code = DecodeUtf8(text, length, pos, valid);
        if (code >= 0x10000) {
            code -= 0x10000;
            PutUnit(units, n, 0xD800 | (code >> 10));
            code = 0xDC00 | (code & 0x3FF);
        }
        PutUnit(units, n, code);
    }
    out.SetLength(n);
    return out;
}

String Utf8FromUtf16(const char* bytes, int32 units) {
    String out;
    if (!bytes || units <= 0 || units > kLargestConverted) return out;
    // A unit gives at most three bytes (a pair four).
    out.SetLength(3 * units);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    char* text = out.Data();
    int32 n = 0;
    for (int32 i = 0; i < units; ++i) {
        uint32 code = in[2 * i] | (in[2 * i + 1] << 8);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units) {
            uint32 next = in[2 * i + 2] | (in[2 * i + 3] << 8);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        PutUtf8(text, n, code);
    }
    out.SetLength(n);
    return out;
}

bool IsAsciiText(const String& text) {
    for (int32 i = 0; i < text.Length(); ++i) {
        if (static_cast<byte>(text.CharAt(i)) >= 0x80) return false;
    }
    return true;
}
