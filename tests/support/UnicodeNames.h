// Names of many scripts that the Windows tests carry through the program,
// and conversions through Windows's own UTF-8 code page, so that what a
// test expects does not come from the conversion under test.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace test_support {

struct UnicodeName {
    const char* script;
    std::string text;  // UTF-8
};

// Polish, Greek, Russian, Japanese, Arabic and an emoji outside the basic
// plane (two UTF-16 units).
inline std::vector<UnicodeName> UnicodeNames() {
    return {
        {"Polish", "Zażółć gęślą"},
        {"Greek", "Ελληνικά"},
        {"Russian", "Привет"},
        {"Japanese", "説明書"},
        {"Arabic", "ملف"},
        {"emoji", "\xF0\x9F\x93\xA6 box"},
    };
}

inline std::wstring WideOf(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

inline std::string Utf8Of(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

// A path below `folder` of exactly `characters` UTF-16 characters, the
// part below the folder written in three-byte letters, in components of at
// most 80 letters (240 bytes: a Unix file system under Wine takes 255).
// 259 characters is the longest path MAX_PATH holds.
inline std::string ThreeByteLetterPath(const std::string& folder, int characters = MAX_PATH - 1) {
    static const char* const kLetters[] = {"説", "明", "書", "語"};
    std::string path = folder;
    int remaining = characters - static_cast<int>(WideOf(folder).size());
    int letter = 0;
    while (remaining > 1) {
        path += '\\';
        --remaining;
        int n = remaining < 80 ? remaining : 80;
        if (remaining - n == 1) --n;  // no component of nothing after a last backslash
        for (int i = 0; i < n; ++i) path += kLetters[letter++ % 4];
        remaining -= n;
    }
    return path;
}

}  // namespace test_support
