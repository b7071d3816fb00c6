// Text encodings. The program's texts are UTF-8 (String is a byte string;
// its texts are UTF-8), and Windows takes and gives UTF-16: this is the one
// conversion between the two, portable so that it is tested and fuzzed
// natively. system/WideText.h puts it at the Windows boundary.
//
// UTF-16 is held as little-endian bytes in a String, two bytes a unit; the
// String's two zero bytes after its text end it as a wide text.
//
// The conversion loses nothing that Windows can give: a lone surrogate of a
// UTF-16 name (NTFS allows them) becomes the three bytes that would encode
// it, and those three bytes become the same surrogate again, so a listed
// name always opens. Other bytes that are not UTF-8 become U+FFFD, one for
// each maximal part of a broken sequence, as Windows converts them.
// IsValidUtf8 is the strict test: encoded surrogates, overlong forms and
// values beyond U+10FFFF fail it.
#pragma once

#include "core/String.h"

// The replacement character.
const uint32 kReplacementCharacter = 0xFFFD;

// The character at text[pos] (pos < length); pos moves past it. `valid` is
// false for bytes that are no strict UTF-8 (they give U+FFFD, an encoded
// surrogate gives its own value).
uint32 DecodeUtf8(const char* text, int32 length, int32& pos, bool& valid);

// Strict UTF-8. length String::ToEnd: up to the zero byte. `badPosition`
// (when given) receives the byte where the first fault starts.
bool IsValidUtf8(const char* text, int32 length, int32* badPosition = nullptr);
inline bool IsValidUtf8(const String& text, int32* badPosition = nullptr) {
    return IsValidUtf8(text.CStr(), text.Length(), badPosition);
}

// Appends a character (up to U+10FFFF, surrogates included) as UTF-8.
void AppendUtf8(String& out, uint32 code);

// Whether every byte is below 0x80: a text every code page writes alike.
bool IsAsciiText(const String& text);

// The UTF-16LE bytes of a UTF-8 text (length String::ToEnd: up to the zero
// byte).
String Utf16FromUtf8(const char* text, int32 length);
inline String Utf16FromUtf8(const String& text) { return Utf16FromUtf8(text.CStr(), text.Length()); }
// The UTF-8 text of `units` UTF-16LE units at `bytes`.
String Utf8FromUtf16(const char* bytes, int32 units);
inline String Utf8FromUtf16(const String& bytes) { return Utf8FromUtf16(bytes.CStr(), bytes.Length() / 2); }
