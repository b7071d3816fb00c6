// JSON text for the builder's listings (--dump --json, verify --json).
#pragma once

#include <string>

namespace lanthorn {

// A JSON string literal, quotes included, of UTF-8 text: quotes,
// backslashes and control characters escaped; a byte that does not belong
// to a well-formed UTF-8 character becomes U+FFFD.
std::string JsonQuote(const std::string& utf8);

// A JSON string literal of Windows-1252 text.
std::string JsonQuote1252(const char* text, size_t size);

// A JSON string literal of a text of an installer: UTF-8 when its settings
// say so (SettingsFlag::Utf8Texts), else Windows-1252, the code page the
// builder writes such installers in.
std::string JsonQuoteInstallerText(const char* text, size_t size, bool utf8Texts);

}  // namespace lanthorn
