// The Windows boundary of the program's texts. Inside, texts are UTF-8
// Strings; Windows takes and gives UTF-16. Every function of system/ and
// ui/ hands its texts to the wide (W) entry points through a WideText and
// turns what they give back into UTF-8 with Utf8FromWide or WideResult, so
// that any name of any script reaches the system as it is written, whatever
// the system's code page. Buffers are sized in characters.
//
// Payloads of the old kind hold their texts in the system's ANSI code page:
// AnsiTextToUtf8 converts them (the program hands it to the settings
// reader, which applies it once to each text as it reads them).
#pragma once

#include "core/String.h"
#include "core/TextEncoding.h"
#include "system/Windows.h"

// A UTF-8 text converted to a zero-terminated UTF-16 text it owns.
class WideText {
public:
    WideText(const char* text);
    WideText(const String& text);

    // Never null: an empty text for a null one.
    const wchar_t* Get() const { return reinterpret_cast<const wchar_t*>(units_.CStr()); }
    operator const wchar_t*() const { return Get(); }
    // Null for a null text: for the parameters that take null as "none".
    const wchar_t* OrNull() const { return null_ ? nullptr : Get(); }
    // The text for a call that may write into it (CreateProcessW's command
    // line); null when it is empty.
    wchar_t* Writable() { return reinterpret_cast<wchar_t*>(units_.Data()); }
    // In UTF-16 units, the count Windows's limits (MAX_PATH) are given in.
    int32 Length() const { return units_.Length() / 2; }

private:
    bool null_ = false;
    String units_;
};

// Converts a UTF-8 text into a buffer of `size` wide characters without
// allocating (for a report of exhausted memory); a longer text is cut, the
// result always ends with a zero.
void WideIntoBuffer(const char* text, wchar_t* buffer, int32 size);

// The UTF-8 text of `count` wide characters (-1: up to the zero).
String Utf8FromWide(const wchar_t* text, int32 count = -1);

// A text that a system call writes into a buffer of `size` characters:
// `fill(buffer, size, context)` returns the characters written without the
// zero, 0 for a failure (an empty result), or at least `size` when the
// buffer is too small, which is then made larger (to the size asked for
// when the call tells it) and the call repeated.
typedef DWORD (*WideFill)(wchar_t* buffer, DWORD size, const void* context);
String WideResult(WideFill fill, const void* context = nullptr, DWORD size = MAX_PATH + 1);

// The system's ANSI code page: the system locale's, asked with
// GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), since
// under the program's manifest GetACP() answers 65001 (UTF-8).
uint32 SystemAnsiCodePage();
// The code page SystemAnsiCodePage answers from now on (0: the system's
// again). The tests read payloads of the old kind with a code page of
// their choice.
void SetSystemAnsiCodePage(uint32 codePage);

// A text of the code page as UTF-8 (through MultiByteToWideChar).
String CodePageTextToUtf8(const char* bytes, int32 length, uint32 codePage);
// In place, from the system's ANSI code page.
void AnsiTextToUtf8(String& text);
