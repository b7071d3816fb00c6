// JSON text for the builder's listings (--dump --json, verify --json).
#pragma once

#include <string>

namespace lanthorn {

// A JSON string literal, quotes included, of UTF-8 text: quotes,
// backslashes and control characters escaped; a byte that does not belong
// to a well-formed UTF-8 character becomes U+FFFD.
std::string JsonQuote(const std::string& utf8);

// A JSON string literal of Windows-1252 text (the installer's own texts).
std::string JsonQuote1252(const char* text, size_t size);

}  // namespace lanthorn
