// The UTF-16LE bytes of an ASCII text, as the wide registry calls store it.
#pragma once

#include <string>

inline std::string WideBytes(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}
