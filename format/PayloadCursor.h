// The read cursor into the payload: a position over a byte range that the
// cursor does not own (the loaded ".setup" section, the joined archive or
// one unit of it). It knows where its bytes end; every read is checked
// against that end with 64-bit arithmetic, and a read that would pass it
// reports the cursor's corrupt-installer code instead of touching memory
// outside the range.
#pragma once

#include "core/Platform.h"
#include "core/String.h"
#include "format/PayloadFormat.h"

class PayloadCursor {
public:
    PayloadCursor() {}
    PayloadCursor(const void* start, int64 length) { Reset(start, length); }

    // Points the cursor at a new range, at its first byte.
    void Reset(const void* start, int64 length);
    // Shortens the range to its first `length` bytes (never lengthens it).
    void Limit(int64 length);
    // The code reported when a read passes the end (kCorruptPayloadOverrun
    // unless set otherwise).
    void SetOverrunCode(int code) { overrunCode_ = code; }

    const byte* Start() const { return start_; }
    const byte* Current() const { return start_ + position_; }
    int64 Length() const { return length_; }
    int64 Position() const { return position_; }
    int64 Remaining() const { return length_ - position_; }

    // Moves to an absolute position inside the range (the end included);
    // outside it reports the overrun code.
    void Seek(int64 position);
    void Skip(int64 count) { Seek(position_ + count); }

    // The three reads of the format; each advances the cursor.
    uint32 ReadWord();
    int32 ReadInt() { return static_cast<int32>(ReadWord()); }
    // A NUL-terminated text; the cursor moves past the NUL. A text whose NUL
    // lies beyond the end is an overrun.
    String ReadText();
    // count bytes copied into a String.
    String ReadBlock(int64 count);

    // True when count bytes are left (count may be negative: false).
    bool Has(int64 count) const { return count >= 0 && count <= length_ - position_; }

private:
    [[noreturn]] void Overrun() const;

    const byte* start_ = nullptr;
    int64 length_ = 0;
    int64 position_ = 0;
    int overrunCode_ = kCorruptPayloadOverrun;
};
