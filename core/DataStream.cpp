// The memory stream and the operations over any data stream.
#include "core/DataStream.h"

#include <string.h>

namespace {
// GrowTo also takes this step off the largest end it accepts, so a bigger step lowers the size a
// stream can reach.
const int32 kGrowthStep = 16 * 1024;
const int32 kRepeatBlock = 1024;
}  // namespace

// ---------------------------------------------------------------------------
// MemoryStream

bool MemoryStream::Read(void* buffer, int32 count) {
    // A count of zero succeeds without looking at the buffer, while a negative count fails.
    if (count <= 0) return count == 0;
    if (!buffer) return false;
    int32 length = buffer_.Length();
    // The position can lie past the end if the text was shortened through Buffer(); that counts as
    // nothing available.
    int32 available = (position_ >= 0 && position_ < length) ? length - position_ : 0;
    if (available >= count) {
        memcpy(buffer, buffer_.CStr() + position_, static_cast<size_t>(count));
        position_ += count;
        return true;
    }
    // A short read still fills the whole buffer: with 3 bytes left and a count of 8, it copies 3,
    // zeroes 5, moves to the end and returns false. The typed reads below ignore that result and
    // rely on the zeros.
    if (available > 0) memcpy(buffer, buffer_.CStr() + position_, static_cast<size_t>(available));
    memset(static_cast<char*>(buffer) + available, 0, static_cast<size_t>(count - available));
    position_ = length;
    return false;
}

// Unlike Read, this accepts fewer bytes than asked for, returns how many it copied and leaves the
// rest of the buffer alone; 0 means the end or an unusable argument.
int32 MemoryStream::ReadSome(void* buffer, int32 count) {
    if (!buffer || count <= 0) return 0;
    int32 length = buffer_.Length();
    if (position_ < 0 || position_ >= length) return 0;
    int32 n = length - position_ < count ? length - position_ : count;
    memcpy(buffer, buffer_.CStr() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

bool MemoryStream::Peek(byte& out) {
    if (!HasMore()) return false;
    out = static_cast<byte>(buffer_.CStr()[position_]);
    return true;
}

// The 0 given at the end looks the same as a stored zero byte; Peek tells the two apart.
byte MemoryStream::PeekByte() { return HasMore() ? static_cast<byte>(buffer_.CStr()[position_]) : 0; }

bool MemoryStream::SeekRelative(int32 delta) {
    // The sum is taken in 64 bits so that a large delta cannot wrap round into the valid range.
    int64 target = static_cast<int64>(Tell()) + delta;
    if (target < 0 || target > buffer_.Length()) return false;
    return Seek(static_cast<int32>(target));
}

bool MemoryStream::Seek(int32 position) {
    // The length itself is a valid position: nothing can be read there, and a write there appends.
    if (position < 0 || position > buffer_.Length()) return false;
    position_ = position;
    return true;
}

bool MemoryStream::GrowTo(int64 end) {
    // The check runs on the 64-bit end, before the narrowing cast below.
    if (end > String::ToEnd - 2 - kGrowthStep) return false;
    // The length only ever grows here, so overwriting bytes in the middle keeps what follows them.
    if (end > buffer_.Length()) buffer_.EnsureLengthReserve(static_cast<int32>(end), kGrowthStep);
    return true;
}

bool MemoryStream::Write(const void* buffer, int32 count) {
    if (count <= 0) return count == 0;
    if (!buffer) return false;
    char* target = ReserveForWrite(count);
    if (!target) return false;
    memcpy(target, buffer, static_cast<size_t>(count));
    return true;
}

char* MemoryStream::ReserveForWrite(int32 count) {
    if (count <= 0 || position_ < 0) return nullptr;
    int64 end = static_cast<int64>(position_) + count;
    if (!GrowTo(end)) return nullptr;
    // The pointer is taken after GrowTo so that it refers to the buffer as grown. The position
    // moves on before the bytes are there, so the caller must fill all of them.
    char* target = buffer_.Data() + position_;
    position_ = static_cast<int32>(end);
    return target;
}

bool MemoryStream::CopyWithin(int32 start, int32 count) {
    if (start < 0 || count <= 0) return false;
    if (position_ < 0 || position_ > buffer_.Length()) return false;
    // The source must end at or before the position, which keeps the two ranges apart as memcpy
    // requires. At position 100, start 90 allows a count of 10 but not 11.
    if (static_cast<int64>(start) + count > position_) return false;
    int64 end = static_cast<int64>(position_) + count;
    if (!GrowTo(end)) return false;
    memcpy(buffer_.Data() + position_, buffer_.Data() + start, static_cast<size_t>(count));
    position_ = static_cast<int32>(end);
    return true;
}

// ---------------------------------------------------------------------------
// Operations over any stream

bool ReadAt(DataReader& stream, void* buffer, int32 count, int32 offset) {
    if (count <= 0) return count == 0;
    int32 remembered = stream.Tell();
    if (!stream.Seek(offset)) return false;
    bool ok = stream.Read(buffer, count);
    // The position is put back even after a failed read, since a short read may have moved it.
    stream.Seek(remembered);
    return ok;
}

bool ReadText(DataReader& stream, String& text) {
    text.Clear();
    // Bytes are read one at a time (the terminator may be anywhere) but
    // appended in pieces, so a long text is not grown byte by byte.
    char piece[256];
    int32 used = 0;
    for (;;) {
        char c;
        bool ok = stream.Read(&c, 1);
        // A full piece is flushed only once the next byte has been read: byte 257 causes the first
        // 256 to be appended, then becomes the first byte of the emptied piece.
        if (!ok || c == 0 || used == static_cast<int32>(sizeof(piece))) {
            text.Append(piece, used);
            used = 0;
            // This test must precede the one for zero: a failed memory read also sets c to 0, and
            // a text without its terminator would pass as complete. The text keeps what was
            // gathered.
            if (!ok) return false;
            if (c == 0) return true;
        }
        piece[used++] = c;
    }
}

namespace {

// Reads count bytes onto the end of text; on failure the text is cut back to
// its old length. A count taken from damaged data must not make us allocate
// (and, through a failing Read, zero-fill) gigabytes for bytes that are not
// there, so large reads grow the text in steps as the bytes arrive.
const int32 kReadStep = 1 << 20;

// A count of 2,621,440 is read as two full steps and one of 524,288. On failure the text is
// restored, but the stream's position is not.
bool ReadAppending(DataReader& stream, String& text, int32 count) {
    int32 old = text.Length();
    for (int32 done = 0; done < count;) {
        int32 piece = count - done < kReadStep ? count - done : kReadStep;
        char* space = text.TryAppendSpace(piece);
        if (!space || !stream.Read(space, piece)) {
            text.SetLength(old);
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace

bool ReadCountedText(DataReader& stream, String& text) {
    int32 length;
    if (!stream.Read(&length, 4)) return false;
    // A negative length is refused before the text is cleared, so the old text survives that, but
    // not a failure in the bytes that follow.
    if (length < 0) return false;
    text.Clear();
    return ReadAppending(stream, text, length);
}

bool ReadBlockAppend(DataReader& stream, String* text, int32 count) {
    // Nothing to read counts as success, for negative counts and a null text too.
    if (count <= 0) return true;
    if (!text) return false;
    return ReadAppending(stream, *text, count);
}

bool WriteText(DataWriter& stream, const char* text) {
    if (!text) return true;
    int32 n = String::CLength(text);
    return n == 0 || stream.Write(text, n);
}

bool WriteString(DataWriter& stream, const String& text) {
    return text.Length() == 0 || stream.Write(text.CStr(), text.Length());
}

bool WriteFormatted(DataWriter& stream, const char* format, ...) {
    String text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    return WriteString(stream, text);
}

// Both texts are joined first so that the stream receives them in a single Write.
bool WriteTwoTexts(DataWriter& stream, const String& first, const String& second) {
    int64 total = static_cast<int64>(first.Length()) + second.Length();
    if (total == 0) return true;
    if (total > String::ToEnd - 2) return false;
    String joined;
    joined.SetLength(static_cast<int32>(total));
    if (first.Length() > 0) memcpy(joined.Data(), first.CStr(), static_cast<size_t>(first.Length()));
    if (second.Length() > 0) memcpy(joined.Data() + first.Length(), second.CStr(), static_cast<size_t>(second.Length()));
    return stream.Write(joined.CStr(), joined.Length());
}

bool WriteRepeated(DataWriter& stream, byte value, int32 count) {
    // Here a count of zero is a failure, unlike in Write.
    if (count <= 0) return false;
    char block[kRepeatBlock];
    memset(block, value, sizeof(block));
    while (count > 0) {
        // A count of 2500 goes out as 1024, 1024 and 452 bytes; if a later piece fails, the
        // earlier ones stay written.
        int32 piece = count < kRepeatBlock ? count : kRepeatBlock;
        if (!stream.Write(block, piece)) return false;
        count -= piece;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Typed reads

namespace {
// The width must not exceed 8, the size of the local array.
uint64 ReadLittleEndian(DataReader& stream, int width) {
    byte bytes[8] = {0};
    stream.Read(bytes, width);
    uint64 v = 0;
    // Starting from the last byte makes the result independent of the machine's byte order: 34 12
    // gives 0x12, then 0x1234.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[i];
    return v;
}
}  // namespace

bool ReadFlagByte(DataReader& stream) { return ReadLittleEndian(stream, 1) != 0; }
uint16_t ReadUInt16(DataReader& stream) { return static_cast<uint16_t>(ReadLittleEndian(stream, 2)); }
int32 ReadInt32(DataReader& stream) { return static_cast<int32>(static_cast<uint32>(ReadLittleEndian(stream, 4))); }
uint32 ReadUInt32(DataReader& stream) { return static_cast<uint32>(ReadLittleEndian(stream, 4)); }
uint64 ReadUInt64(DataReader& stream) { return ReadLittleEndian(stream, 8); }

double ReadReal(DataReader& stream) {
    uint64 bits = ReadLittleEndian(stream, 8);
    double value;
    // The bit pattern is copied, not converted as a number.
    memcpy(&value, &bits, sizeof(value));
    return value;
}
