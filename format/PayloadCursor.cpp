// The bounded payload cursor.
#include "format/PayloadCursor.h"

#include <string.h>

#include "core/LittleEndian.h"
#include "format/PayloadContainer.h"

// Reads words, texts and blocks from a byte range it does not own, testing the bytes left before
// position_ moves. A failed test goes to Overrun, which never returns, so the code after it relies
// on the test having passed.
void PayloadCursor::Reset(const void* start, int64 length) {
    start_ = static_cast<const byte*>(start);
    length_ = (start_ && length > 0) ? length : 0;
    position_ = 0;
}

void PayloadCursor::Limit(int64 length) {
    if (length < 0) length = 0;
    if (length < length_) length_ = length;
    // Pulls a position past the new end back to it, so Remaining cannot go negative.
    if (position_ > length_) position_ = length_;
}

void PayloadCursor::Overrun() const { ReportCorruptInstaller(overrunCode_); }

void PayloadCursor::Seek(int64 position) {
    if (position < 0 || position > length_) Overrun();
    position_ = position;
}

uint32 PayloadCursor::ReadWord() {
    if (!Has(4)) Overrun();
    const byte* p = start_ + position_;
    position_ += 4;
    return LoadLittle32(p);
}

String PayloadCursor::ReadText() {
    const byte* p = start_ + position_;
    int64 remaining = Remaining();
    const void* nul = remaining > 0 ? memchr(p, 0, static_cast<size_t>(remaining)) : nullptr;
    if (!nul) Overrun();
    int64 n = static_cast<const byte*>(nul) - p;
    // Tested while n is still 64 bits wide, before the cast to int32.
    if (n > String::ToEnd - 2) Overrun();
    String text(reinterpret_cast<const char*>(p), static_cast<int32>(n));
    // A two-character text at position 10 leaves the cursor at 13.
    position_ += n + 1;
    return text;
}

String PayloadCursor::ReadBlock(int64 count) {
    if (!Has(count) || count > String::ToEnd - 2) Overrun();
    String block(reinterpret_cast<const char*>(start_ + position_), static_cast<int32>(count));
    position_ += count;
    return block;
}
