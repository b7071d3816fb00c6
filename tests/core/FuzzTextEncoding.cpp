// Fuzz target for the text encodings. The bytes are read both as UTF-8 and
// as UTF-16LE units: any units come back unit for unit through UTF-8 (lone
// surrogates included), strict UTF-8 comes back byte for byte through
// UTF-16, any bytes give at most one unit each, the check of UTF-8 agrees
// with the decoder, and folding letter case twice changes nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/CaseFold.h"
#include "core/TextEncoding.h"

namespace {

void Require(bool condition) {
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int32 count = static_cast<int32>(size);
    const String input(bytes, count);

    const int32 units = count / 2;
    String utf8 = Utf8FromUtf16(bytes, units);
    Require(utf8.Length() <= 3 * units);
    String back = Utf16FromUtf8(utf8);
    Require(back.Length() == 2 * units && memcmp(back.CStr(), bytes, static_cast<size_t>(2 * units)) == 0);

    String wide = Utf16FromUtf8(input);
    Require(wide.Length() <= 2 * count && wide.Length() % 2 == 0);
    int32 bad = -1;
    const bool valid = IsValidUtf8(input, &bad);
    int32 faults = 0, characters = 0;
    for (int32 pos = 0; pos < count;) {
        bool ok;
        int32 start = pos;
        DecodeUtf8(bytes, count, pos, ok);
        Require(pos > start && pos <= start + 4 && pos <= count);
        if (!ok && faults++ == 0) Require(start == bad);
        ++characters;
    }
    Require(valid == (faults == 0));
    if (valid) Require(Utf8FromUtf16(wide).Equals(input));

    String folded = FoldedText(input);
    Require(FoldedText(folded).Equals(folded));
    Require(EqualNoCaseAnyScript(input, folded));
    return 0;
}
