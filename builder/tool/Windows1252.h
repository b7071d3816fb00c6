// The installer's texts are in the Windows-1252 code page: the bytes below
// 0x80 and from 0xA0 on are the Unicode characters of the same number; the
// bytes 0x80 to 0x9F stand for the characters of this table.
#pragma once

#include <stdint.h>

#include <string>

namespace lanthorn {

// The Unicode character of a byte; 0 for the five bytes of 0x80 to 0x9F
// that the code page leaves unassigned.
uint32_t Windows1252CodePoint(unsigned char byte);

// Appends a Unicode character as UTF-8.
void AppendUtf8(std::string& out, uint32_t code);

// Windows-1252 text as UTF-8; an unassigned byte becomes the C1 control
// character of its number, as Windows converts it.
std::string Windows1252ToUtf8(const char* text, size_t size);

// A text of an installer as UTF-8: as it is when the installer's settings
// say its texts are UTF-8 (SettingsFlag::Utf8Texts), else from
// Windows-1252.
std::string InstallerTextToUtf8(const char* text, size_t size, bool utf8Texts);

}  // namespace lanthorn
