// The Windows boundary of the program's texts (see WideText.h).
#include "system/WideText.h"

namespace {

uint32 g_ansiCodePage = 0;

}  // namespace

WideText::WideText(const char* text) : null_(!text), units_(Utf16FromUtf8(text, String::ToEnd)) {}

WideText::WideText(const String& text) : units_(Utf16FromUtf8(text)) {}

String Utf8FromWide(const wchar_t* text, int32 count) {
    if (!text) return String();
    if (count < 0) {
        count = 0;
        while (text[count]) ++count;
    }
    return Utf8FromUtf16(reinterpret_cast<const char*>(text), count);
}

String WideResult(WideFill fill, const void* context, DWORD size) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        String buffer;
        buffer.SetLength(static_cast<int32>(2 * size));
        wchar_t* characters = reinterpret_cast<wchar_t*>(buffer.Data());
        characters[0] = 0;
        DWORD n = fill(characters, size, context);
        if (n == 0) return String();
        if (n < size) return Utf8FromWide(characters, static_cast<int32>(n));
        size = n + 1 > 2 * size ? n + 1 : 2 * size;
    }
    return String();
}

uint32 SystemAnsiCodePage() {
    if (g_ansiCodePage) return g_ansiCodePage;
    DWORD codePage = 0;
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<wchar_t*>(&codePage), sizeof(codePage) / sizeof(wchar_t))) {
        codePage = 0;
    }
    // A locale without an ANSI code page (one of Unicode alone) answers 0.
    return codePage ? codePage : CP_ACP;
}

void SetSystemAnsiCodePage(uint32 codePage) { g_ansiCodePage = codePage; }

String CodePageTextToUtf8(const char* bytes, int32 length, uint32 codePage) {
    if (!bytes || length <= 0) return String();
    int units = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (units <= 0) return String();
    String wide;
    wide.SetLength(2 * units);
    MultiByteToWideChar(codePage, 0, bytes, length, reinterpret_cast<wchar_t*>(wide.Data()), units);
    return Utf8FromUtf16(wide);
}

void AnsiTextToUtf8(String& text) {
    // ASCII is the same in every ANSI code page: nothing to convert.
    bool ascii = true;
    for (int32 i = 0; i < text.Length() && ascii; ++i) ascii = static_cast<unsigned char>(text.CharAt(i)) < 0x80;
    if (ascii) return;
    text = CodePageTextToUtf8(text.CStr(), text.Length(), SystemAnsiCodePage());
}

void WideIntoBuffer(const char* text, wchar_t* buffer, int32 size) {
    if (size <= 0) return;
    buffer[0] = 0;
    if (!text) return;
    // A UTF-8 text never has more UTF-16 units than bytes: size - 1 bytes,
    // cut before a whole character, always fit.
    int32 length = 0;
    while (text[length] && length < size - 1) ++length;
    if (text[length]) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    int n = length > 0 ? MultiByteToWideChar(CP_UTF8, 0, text, length, buffer, size - 1) : 0;
    buffer[n > 0 ? n : 0] = 0;
}
