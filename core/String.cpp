// The byte string: storage rules, editing, comparing, searching, line
// handling and number texts. See String.h for the invariants.
#include "core/String.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/Array.h"
#include "core/FatalError.h"
#include "core/Memory.h"

// Holds a run of bytes in one heap block and gives the editing, searching, comparing and parsing
// built on it. Changes of length pass through the SetLength family, which picks a block size,
// calls Resize when the block does not fit and then writes two zero bytes behind the text. Most
// insertions and removals come down to Splice, and formatted text to AppendFormatV. A length of
// zero frees the block, so data_ may be null and readers either test length_ first or go through
// CStr. Where an argument may point into the text being changed, the result is built aside and
// taken over with MoveFrom.
alignas(4) const char String::kEmpty[2] = {0, 0};

// An empty string has no block, so the shared two-zero constant stands in for it and the result is
// never null. It must only be read: writing through it would change what every empty string shows.
const char* String::CStr() const { return data_ ? data_ : kEmpty; }
const char* const String::WhiteSpace = " \r\n\t";

namespace {

// Plain char may be signed. Without this step a byte such as 0xE9 would become negative and smear
// one-bits over the higher bytes when numbers are put together with shifts.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline unsigned char Folded(char c) { return U(String::LowerChar(c)); }

// The length is passed in so that the set's own terminator is not searched; a zero byte in the
// text therefore never counts as a member. The test for zero length also keeps a null set away
// from memchr.
bool InSet(char c, const char* set, size_t setLength) {
    return setLength != 0 && memchr(set, c, setLength) != nullptr;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares count bytes, optionally folding ASCII case; the sign of the first
// differing pair.
int CompareBytes(const char* a, const char* b, int64 count, bool noCase) {
    for (int64 i = 0; i < count; ++i) {
        // Bytes are compared as unsigned values, so 0xE9 (233) sorts after 'z' (122). As signed
        // chars it would be -23 and sort before every ASCII letter.
        int x = noCase ? Folded(a[i]) : U(a[i]);
        int y = noCase ? Folded(b[i]) : U(b[i]);
        if (x != y) return Sign(x - y);
    }
    return 0;
}

bool BytesEqual(const char* a, const char* b, int32 count, bool noCase) {
    if (!noCase) return memcmp(a, b, static_cast<size_t>(count)) == 0;
    for (int32 i = 0; i < count; ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

}  // namespace

// Gives the block size for a text of n bytes, not a new length. The result is at least n + 2,
// which the two terminator bytes need: 10 gives 12, 64 gives 104, 16384 gives 20480. It is 64-bit
// because n + 4096 may pass the int32 range.
int64 StringGrowth(int64 n) {
    if (n < 64) return n + 2;
    if (n < 16384) return n + 40;
    return n + 4096;
}

// Null counts as empty, and a text longer than ToEnd is cut to ToEnd so that the result fits
// int32. The count stops at the first zero byte, so C texts cannot bring embedded zeros into a
// String, while the overloads with a count can.
int32 String::CLength(const char* text) {
    if (!text) return 0;
    size_t n = strlen(text);
    return n > static_cast<size_t>(ToEnd) ? ToEnd : static_cast<int32>(n);
}

// ---------------------------------------------------------------------------
// Construction

String::String(const char* text) { Assign(text, ToEnd); }
// The constructors work through Assign, which looks at the current block and may free it. The
// fields must therefore already be null and zero when a constructor's body runs.
String::String(const char* bytes, int32 count) { Assign(bytes, count); }
String::String(char c) { Assign(&c, 1); }
String::String(const String& other) { Assign(other.data_, other.length_); }
String::~String() { FreeBytes(data_); }

String& String::operator=(const String& other) {
    if (this != &other) Assign(other.data_, other.length_);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
}

String& String::operator=(const char* text) {
    Assign(text, ToEnd);
    return *this;
}

String String::FromInt(int32 value) {
    String s;
    s.AppendFormat("%d", value);
    return s;
}

String String::FromInt64(int64 value) {
    String s;
    s.AppendFormat("%" PRId64, value);
    return s;
}

String String::FromDouble(double value, int precision) {
    if (value == 0) value = 0;  // negative zero is written as zero
    String s;
    // A negative precision asks for the shortest form within six decimals: 2.5 is written as
    // "2.500000" and cut to "2.5"; 3 becomes "3.000000", then "3.", then "3". The zeros must go
    // before the point, and only when a point is there, or the zeros of a whole number would be
    // lost.
    if (precision < 0) {
        s.AppendFormat("%.6f", value);
        if (s.FindChar('.') >= 0) {
            s.RemoveTrailingRun('0');
            s.RemoveTrailingChar('.');
        }
    } else {
        s.AppendFormat("%.*f", precision, value);
    }
    return s;
}

String String::Hex(uint64 value, int width) {
    char digits[17];
    static const char kDigits[] = "0123456789ABCDEF";
    // Fills all sixteen digits from the lowest four bits upwards. The loop after it skips leading
    // zeros but stops before the last digit, so the value 0 gives "0" and not an empty text.
    for (int i = 15; i >= 0; --i) {
        digits[i] = kDigits[value & 15];
        value >>= 4;
    }
    digits[16] = 0;
    const char* p = digits;
    while (*p == '0' && p[1] != 0) ++p;
    String s;
    int32 n = CLength(p);
    // Width is a minimum and never cuts digits. Hex(0x1A, 4) has n = 2, so two zeros are laid down
    // first and "1A" is appended, giving "001A".
    if (width > n) {
        s.SetLength(width - n);
        s.Fill('0');
    }
    s.Append(p, n);
    return s;
}

String String::Format(const char* format, ...) {
    String s;
    va_list args;
    va_start(args, format);
    s.AppendFormatV(format, args);
    va_end(args);
    return s;
}

// ---------------------------------------------------------------------------
// Storage

void String::WriteTerminator() {
    // Needs a block of at least length_ + 2 bytes. Each path that sets length_ on a live block has
    // to end here, since CStr, the comparisons and the number parsers rely on a zero byte behind
    // the text.
    data_[length_] = 0;
    data_[length_ + 1] = 0;
}

// Changes only the block and capacity_. The caller must set the length afterwards, because a
// shrunken block may have lost its terminator and length_ may still hold the old count. With
// mayFail the result false leaves the string as it was; without it a failure ends the process.
bool String::Resize(int64 n, int64 blockSize, bool mayFail) {
    // Both limits are tested in 64 bits before anything is narrowed to int32. A text that would
    // fit by itself is still refused when the spare room StringGrowth adds takes the block past
    // ToEnd.
    if (blockSize > static_cast<int64>(ToEnd) || n > static_cast<int64>(ToEnd) - 2) {
        if (mayFail) return false;
        OutOfMemory(static_cast<uint64>(blockSize));
    }
    char* block = static_cast<char*>(mayFail ? TryReallocateBytes(data_, static_cast<size_t>(blockSize))
                                             : ReallocateBytes(data_, static_cast<size_t>(blockSize)));
    if (!block) return false;
    data_ = block;
    capacity_ = static_cast<int32>(blockSize);
    return true;
}

void String::Clear() {
    FreeBytes(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

void String::SetLengthInternal(int32 n) {
    length_ = n;
    WriteTerminator();
}

void String::SetLength(int32 n) {
    if (n <= 0) {
        Clear();
        return;
    }
    if (n == length_ && data_) return;
    // The block is replaced when the text and its two zeros do not fit, or when more than about a
    // kilobyte would lie idle. A text of 100 bytes gets a block of 140 and can grow to 138 in
    // place; a block of 10040 is kept down to a length of 9016 and exchanged below that. Bytes
    // added by growing are not cleared.
    if (n > capacity_ - 2 || n < capacity_ - 1024) Resize(n, StringGrowth(n), false);
    SetLengthInternal(n);
}

bool String::TrySetLength(int32 n) {
    if (n <= 0) {
        Clear();
        return true;
    }
    if (n == length_ && data_) return true;
    if (n > capacity_ - 2 || n < capacity_ - 1024) {
        if (!Resize(n, StringGrowth(n), true)) return false;
    }
    SetLengthInternal(n);
    return true;
}

bool String::TrySetLengthExact(int32 n) {
    if (n <= 0) {
        Clear();
        return true;
    }
    // Asks for n + 2 bytes with no spare room, and reallocates whenever the capacity differs from
    // that, even if the present block is large enough. The comparison is made in 64 bits so that n
    // + 2 cannot overflow.
    if (capacity_ != static_cast<int64>(n) + 2) {
        if (!Resize(n, static_cast<int64>(n) + 2, true)) return false;
    }
    SetLengthInternal(n);
    return true;
}

void String::SetLengthReserve(int32 n, int32 extra) {
    if (n <= 0) {
        Clear();
        return;
    }
    // Unlike SetLength this never gives memory back, so a buffer that is refilled keeps its room.
    // At least two bytes are added whatever extra says, because the terminator is written there.
    if (n > capacity_ - 2) Resize(n, static_cast<int64>(n) + (extra > 2 ? extra : 2), false);
    SetLengthInternal(n);
}

// Grows the text to n bytes but never shortens it. False means the block stayed where it was and
// pointers into it are still good; after true they must be fetched again. The added bytes hold
// whatever the block held.
bool String::EnsureLength(int32 n) {
    if (n > capacity_ - 2) {
        SetLength(n);
        return true;
    }
    if (n > length_) SetLengthInternal(n);
    return false;
}

bool String::EnsureLengthReserve(int32 n, int32 extra) {
    if (n > capacity_ - 2) {
        SetLengthReserve(n, extra);
        return true;
    }
    if (n > length_) SetLengthInternal(n);
    return false;
}

// Lengthens the text by n and returns the address of the new bytes, which the caller has to fill.
// The pointer holds only until the next change of length. With n of zero or less nothing changes
// and the result is the end of the text, or null when there is no block.
char* String::AppendSpace(int32 n) {
    int32 old = length_;
    if (n <= 0) return data_ ? data_ + old : nullptr;
    int64 wanted = static_cast<int64>(old) + n;
    if (wanted > ToEnd - 2) OutOfMemory(static_cast<uint64>(wanted));
    SetLength(static_cast<int32>(wanted));
    return data_ + old;
}

char* String::TryAppendSpace(int32 n) {
    int32 old = length_;
    if (n < 0) return nullptr;
    // Null is not proof of failure here: a request for zero bytes on a string without a block
    // returns it too.
    if (n == 0) return data_ ? data_ + old : nullptr;
    int64 wanted = static_cast<int64>(old) + n;
    if (wanted > ToEnd - 2) return nullptr;
    if (!TrySetLength(static_cast<int32>(wanted))) return nullptr;
    return data_ + old;
}

// For use after foreign code has written a zero-terminated text straight into the block. The
// length becomes the position of the first zero; if none is found, it becomes the full capacity
// less the two terminator bytes, which are then written again.
int32 String::SyncLength() {
    if (!data_) return 0;
    int32 limit = capacity_ - 2;
    const void* zero = memchr(data_, 0, static_cast<size_t>(limit));
    length_ = zero ? static_cast<int32>(static_cast<const char*>(zero) - data_) : limit;
    WriteTerminator();
    return length_;
}

// The caller becomes the owner of the block and must release it with FreeBytes. For a string
// without a block the result is null.
char* String::Detach() {
    char* block = data_;
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    return block;
}

// Takes ownership of block in every case, freeing it when there is nothing to keep. It must come
// from the functions of Memory.h, as it is reallocated to make room for the terminator, and must
// not be this string's own buffer, which Clear has freed by then.
void String::Adopt(char* block, int32 n) {
    Clear();
    if (!block || n < 1) {
        FreeBytes(block);
        return;
    }
    if (n > ToEnd - 2) {
        FreeBytes(block);
        OutOfMemory(static_cast<uint64>(n));
    }
    data_ = static_cast<char*>(ReallocateBytes(block, static_cast<size_t>(n) + 2));
    capacity_ = n + 2;
    SetLengthInternal(n);
}

void String::MoveFrom(String& other) noexcept {
    // Without this test a string moved onto itself would free its block and then end up empty.
    if (&other == this) return;
    FreeBytes(data_);
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

void String::Swap(String& other) noexcept {
    char* d = data_;
    int32 l = length_, c = capacity_;
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = d;
    other.length_ = l;
    other.capacity_ = c;
}

// ---------------------------------------------------------------------------
// Assignment

void String::Assign(const char* bytes, int32 n) {
    // A count below one or null bytes empty the string. ToEnd means "up to the first zero byte";
    // any other count is taken literally, so zero bytes inside the range are copied too.
    if (!bytes || n < 1) {
        Clear();
        return;
    }
    if (n == ToEnd) n = CLength(bytes);
    if (n < 1) {
        Clear();
        return;
    }
    // The source is part of this very text, for example its second half. The count is cut to what
    // lies between it and the end of the text, and the piece is copied into a new block before the
    // old one is freed, since freeing first would destroy the source.
    if (OwnsPointer(bytes)) {
        int32 available = length_ - static_cast<int32>(bytes - data_);
        if (n > available) n = available;
        if (n < 1) {
            Clear();
            return;
        }
        if (bytes == data_ && n == length_) return;
        int64 block = StringGrowth(n);
        char* fresh = static_cast<char*>(AllocateBytes(static_cast<size_t>(block)));
        memcpy(fresh, bytes, static_cast<size_t>(n));
        FreeBytes(data_);
        data_ = fresh;
        capacity_ = static_cast<int32>(block);
        SetLengthInternal(n);
        return;
    }
    // Replaces the whole text: ToEnd as the number of bytes to remove is cut to the present length
    // inside Splice. The current block is used again when its size suits the new length.
    Splice(0, ToEnd, bytes, n);
}

void String::AssignBounded(const char* text, int32 max) {
    if (!text) {
        Clear();
        return;
    }
    // Looks for a zero byte only within the first max bytes, so text need not be terminated if it
    // is at least max bytes long.
    int32 n = 0;
    while (n < max && text[n] != 0) ++n;
    Assign(text, n);
}

void String::AppendAll(const char* const* list) {
    if (!list) return;
    // The first pass adds up the lengths, so that one resize is enough and the second pass only
    // copies. The list ends with a null pointer, and empty pieces do no harm.
    int64 total = length_;
    bool fromOwnText = false;
    for (const char* const* p = list; *p; ++p) {
        total += CLength(*p);
        fromOwnText = fromOwnText || OwnsPointer(*p);
    }
    // The limit leaves room for the 8192 spare bytes asked for below plus the two terminator
    // bytes, so the block size stays within ToEnd.
    if (total > ToEnd - 8194) OutOfMemory(static_cast<uint64>(total));
    if (total == length_) return;
    if (fromOwnText) {
        // A piece lies inside our text, which growing may move and whose
        // terminator the first piece overwrites: build on a copy.
        String text(*this);
        text.AppendAll(list);
        MoveFrom(text);
        return;
    }
    int32 pos = length_;
    SetLengthReserve(static_cast<int32>(total), 8192);
    for (const char* const* p = list; *p; ++p) {
        int32 n = CLength(*p);
        memcpy(data_ + pos, *p, static_cast<size_t>(n));
        pos += n;
    }
}

void String::AssignAll(const char* const* list) {
    // Built aside: the pieces may come from the text being replaced.
    String text;
    text.AppendAll(list);
    MoveFrom(text);
}

// ---------------------------------------------------------------------------
// Access

char String::CharAt(int32 i) const { return (i >= 0 && i < length_) ? data_[i] : 0; }

char& String::CharRef(int32 i) {
    // An index outside the text has no byte a reference could stand for, so it ends the process,
    // whereas CharAt returns 0. An empty string fails for every index.
    if (i < 0 || i >= length_) INTERNAL_FATAL_ERROR();
    return data_[i];
}

char* String::PointerAt(int32 i) { return (i >= 0 && i < length_) ? data_ + i : nullptr; }
const char* String::PointerAt(int32 i) const { return (i >= 0 && i < length_) ? data_ + i : nullptr; }

int32 String::Int32At(int32 i) const {
    // The sum is taken in 64 bits because i + 4 could overflow for a large i. The result -1 also
    // stands for four stored bytes of 0xFF, so a caller that must tell them apart has to check the
    // length.
    if (i < 0 || static_cast<int64>(i) + 4 > length_) return -1;
    uint32 v = U(data_[i]) | (uint32(U(data_[i + 1])) << 8) | (uint32(U(data_[i + 2])) << 16) |
               (uint32(U(data_[i + 3])) << 24);
    return static_cast<int32>(v);
}

uint16_t String::UInt16At(int32 i) const {
    // Two bytes 34 12 (hex) read as 0x1234, the lower one first. A position without two bytes
    // gives 0xFFFF, which a stored FF FF gives as well.
    if (i < 0 || static_cast<int64>(i) + 2 > length_) return 0xFFFF;
    return static_cast<uint16_t>(U(data_[i]) | (U(data_[i + 1]) << 8));
}

bool String::SetInt32At(int32 i, int32 value) {
    if (i < 0 || static_cast<int64>(i) + 4 > length_) return false;
    uint32 v = static_cast<uint32>(value);
    for (int k = 0; k < 4; ++k) data_[i + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return true;
}

bool String::SetInt16At(int32 i, int16_t value) {
    if (i < 0 || static_cast<int64>(i) + 2 > length_) return false;
    uint16_t v = static_cast<uint16_t>(value);
    data_[i] = static_cast<char>(v & 0xFF);
    data_[i + 1] = static_cast<char>(v >> 8);
    return true;
}

void String::Fill(char c) {
    if (length_ > 0) memset(data_, c, static_cast<size_t>(length_));
}

// ---------------------------------------------------------------------------
// Appending and inserting

bool String::Splice(int32 pos, int32 removeCount, const char* bytes, int32 n) {
    if (pos < 0 || pos > length_) return false;
    if (!bytes) n = 0;
    // A removal may come without new bytes, and a count beyond the end is cut, which is why ToEnd
    // serves as "the rest". A pure insertion needs at least one byte.
    if (removeCount > 0) {
        if (n < 0) return false;
        if (removeCount > length_ - pos) removeCount = length_ - pos;
    } else {
        removeCount = 0;
        if (n <= 0) return false;
    }
    int64 newLength = static_cast<int64>(length_) + n - removeCount;
    if (newLength > ToEnd - 2) OutOfMemory(static_cast<uint64>(newLength));

    // Bytes from our own storage are copied aside first: the edit below may
    // move or reallocate them.
    const char* source = bytes;
    char local[256];
    char* heap = nullptr;
    if (n > 0 && OwnsPointer(bytes)) {
        char* copy = n <= static_cast<int32>(sizeof(local)) ? local : (heap = static_cast<char*>(AllocateBytes(static_cast<size_t>(n))));
        memcpy(copy, bytes, static_cast<size_t>(n));
        source = copy;
    }

    int32 tail = pos + removeCount;
    if (tail < length_) {
        int32 following = length_ - tail;
        // When the text grows, the block must be enlarged before the tail moves right, or the move
        // would write past its end. When it shrinks, the tail must move left first, because
        // SetLength puts its terminator at the new end and may cut the block. Equal counts leave
        // the tail in place.
        if (n > removeCount) {
            SetLength(static_cast<int32>(newLength));
            memmove(data_ + pos + n, data_ + tail, static_cast<size_t>(following));
        } else if (n < removeCount) {
            memmove(data_ + pos + n, data_ + tail, static_cast<size_t>(following));
            SetLength(static_cast<int32>(newLength));
        }
    } else {
        // Nothing follows the removed range, so the length alone decides. If pos + n is zero this
        // frees the block, and the copy below is skipped because n is zero.
        SetLength(pos + n);
    }
    if (n > 0) memcpy(data_ + pos, source, static_cast<size_t>(n));
    FreeBytes(heap);
    return true;
}

void String::Append(char c) { Splice(length_, 0, &c, 1); }
void String::Append(const char* text) { Splice(length_, 0, text, CLength(text)); }
// Appending a string to itself doubles it: Splice sees that the bytes are its own and copies them
// before the block can move.
void String::Append(const String& other) { Splice(length_, 0, other.data_, other.length_); }
void String::Append(const char* bytes, int32 n) { Splice(length_, 0, bytes, n); }
void String::Insert(int32 pos, const char* text) { Splice(pos, 0, text, CLength(text)); }
void String::Insert(int32 pos, const String& text) { Splice(pos, 0, text.data_, text.length_); }
void String::Prepend(char c) { Splice(0, 0, &c, 1); }
void String::AppendInt(int32 value) { AppendFormat("%d", value); }

void String::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void String::AppendFormatV(const char* format, va_list args) {
    if (!format) return;
    // Measure first, then format into space of exactly that size: no fixed
    // buffer can be overrun, whatever the arguments hold.
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and args stays fresh for the one
    // real formatting pass.
    va_copy(measure, args);
#if defined(_WIN32)
    int n = _vscprintf(format, measure);
#else
    int n = vsnprintf(nullptr, 0, format, measure);
#endif
    va_end(measure);
    // An empty result and a formatting error are treated alike: the text stays as it was.
    if (n <= 0) return;
    if (!data_) {
        // Nothing of ours can be among the arguments: format in place. The
        // block always has two bytes beyond the text, so n + 1 fits.
        AppendSpace(n);
        vsnprintf(data_, static_cast<size_t>(n) + 1, format, args);
        WriteTerminator();
        return;
    }
    // An argument may point into our own text, which growing would move:
    // format aside (on the stack when short), then append.
    char local[1024];
    // The test is strictly less than, because the formatted text also needs its zero byte: 1023
    // characters are the most that fit in the array.
    char* text = n < static_cast<int>(sizeof(local)) ? local : static_cast<char*>(AllocateBytes(static_cast<size_t>(n) + 1));
    vsnprintf(text, static_cast<size_t>(n) + 1, format, args);
    Append(text, n);
    if (text != local) FreeBytes(text);
}

void String::AssignFormat(const char* format, ...) {
    // Formatted into a new string before the old text goes: the arguments
    // may be taken from it.
    String text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    MoveFrom(text);
}

void String::AppendLine(const char* text) {
    Append(text);
    Append("\r\n", 2);
}

bool String::EnsureLineBreak() {
    if (EndsWithLineBreak()) return false;
    Append("\r\n", 2);
    return true;
}

void String::EnsureTrailingLineBreaks(int32 n) {
    int32 have = CountTrailingLineBreaks();
    // Only adds breaks. A text that already ends with more than n keeps them, and a CR LF pair
    // counts as one.
    for (; have < n; ++have) Append("\r\n", 2);
}

void String::Quote() { SurroundWith('"'); }

// Characters equal to c inside the text are not doubled or marked in any way. An empty string
// becomes the two delimiters alone.
void String::SurroundWith(char c) {
    Prepend(c);
    Append(c);
}

bool String::EnsureLeadingChar(char c) {
    if (length_ > 0 && data_[0] == c) return false;
    Prepend(c);
    return true;
}

// ---------------------------------------------------------------------------
// Removing

void String::Erase(int32 pos, int32 count) { Splice(pos, count, nullptr, 0); }

int32 String::RemoveFirst(int32 n) {
    if (n <= 0) return 0;
    int32 k = n < length_ ? n : length_;
    Erase(0, k);
    return k;
}

int32 String::RemoveLast(int32 n) {
    if (n <= 0) return 0;
    int32 k = n < length_ ? n : length_;
    if (k > 0) SetLength(length_ - k);
    return k;
}

void String::RemoveBothEnds(int32 n) {
    // The second call works on what the first one left, so a text shorter than 2n ends up empty:
    // "abc" with n = 2 becomes "c" and then "".
    RemoveFirst(n);
    RemoveLast(n);
}

void String::KeepRange(int32 start, int32 count) {
    // The end is cut before the start so that both numbers still refer to the original text:
    // "abcdef" with 2 and 3 has end 5, becomes "abcde" and then "cde". The 64-bit sum lets count
    // be ToEnd. A negative start shortens the range here (-1 and 3 keep two bytes), while Mid
    // first raises start to 0 and keeps three.
    int64 end = static_cast<int64>(start) + count;
    if (end < 0) end = 0;
    if (end < length_) Erase(static_cast<int32>(end), ToEnd);
    RemoveFirst(start);
}

bool String::RemoveLeadingChar(char c) {
    if (length_ == 0 || data_[0] != c) return false;
    Erase(0, 1);
    return true;
}

bool String::RemoveTrailingChar(char c) {
    if (length_ == 0 || data_[length_ - 1] != c) return false;
    SetLength(length_ - 1);
    return true;
}

int32 String::RemoveTrailingRun(char c) {
    int32 k = 0;
    while (k < length_ && data_[length_ - 1 - k] == c) ++k;
    if (k > 0) SetLength(length_ - k);
    return k;
}

bool String::RemovePrefix(const char* text, int32 n, bool noCase) {
    if (!text) return false;
    // With an explicit n exactly that many bytes of text are compared, so text must have them;
    // unlike StartsWith, nothing cuts n to the text's length. An empty prefix returns false.
    if (n == ToEnd) n = CLength(text);
    if (n <= 0 || length_ < n) return false;
    if (!BytesEqual(data_, text, n, noCase)) return false;
    Erase(0, n);
    return true;
}

bool String::RemoveSuffix(const char* text, int32 n, bool noCase) {
    if (!text) return false;
    if (n == ToEnd) n = CLength(text);
    if (n <= 0 || length_ < n) return false;
    if (!BytesEqual(data_ + length_ - n, text, n, noCase)) return false;
    SetLength(length_ - n);
    return true;
}

bool String::StripEnclosing(char c) {
    if (length_ == 0 || data_[0] != c || data_[length_ - 1] != c) return false;
    // A single character is both the first and the last one. It counts as an enclosing pair and
    // leaves an empty string.
    if (length_ == 1) {
        Clear();
        return true;
    }
    SetLength(length_ - 1);
    Erase(0, 1);
    return true;
}

void String::Unquote() {
    // Blanks outside the quotes have to go first, or the quotes would not be the first and last
    // bytes. The second Trim removes blanks that stood inside them. Only one pair of quotes is
    // taken off.
    Trim();
    StripEnclosing('"');
    Trim();
}

bool String::TruncateAtChar(char c) {
    int32 i = FindChar(c);
    if (i < 0) return false;
    EraseFrom(i);
    return true;
}

char String::PopFirstChar() {
    if (length_ == 0) return 0;
    char c = data_[0];
    Erase(0, 1);
    return c;
}

bool String::RemoveLeadingCharInSet(const char* set) {
    if (length_ == 0 || !set || !InSet(data_[0], set, strlen(set))) return false;
    Erase(0, 1);
    return true;
}

int32 String::RemoveOccurrences(const char* text, int32 maxCount, bool caseSensitive) {
    int32 m = CLength(text);
    if (m <= 0) return 0;
    int32 removed = 0;
    int32 pos = 0;
    while (removed < maxCount) {
        int32 i = Find(text, pos, !caseSensitive);
        if (i < 0) break;
        Erase(i, m);
        // The search goes on where the match was, not before it, so a match formed by joining the
        // two sides is left alone: removing "ab" from "aabb" gives "ab" and a count of 1.
        pos = i;
        ++removed;
    }
    return removed;
}

int32 String::RemoveChars(const char* set) {
    if (!set || length_ == 0) return 0;
    size_t setLength = strlen(set);
    int32 out = 0;
    for (int32 i = 0; i < length_; ++i) {
        // Compacts in place. The write index never passes the read index, so no byte is
        // overwritten before it has been looked at.
        if (!InSet(data_[i], set, setLength)) data_[out++] = data_[i];
    }
    int32 removed = length_ - out;
    if (removed > 0) SetLength(out);
    return removed;
}

int32 String::ReplaceChar(char from, char to, bool caseSensitive) {
    int32 count = 0;
    for (int32 i = 0; i < length_; ++i) {
        bool match = caseSensitive ? data_[i] == from : Folded(data_[i]) == Folded(from);
        if (match) {
            data_[i] = to;
            ++count;
        }
    }
    return count;
}

int32 String::ReplaceAll(const char* find, const char* replacement, bool noCase) {
    int32 m = CLength(find);
    if (m <= 0 || length_ == 0) return 0;
    // The replacement may be part of this string; work from a copy then.
    String replacementCopy;
    // Both arguments may be pieces of this string. They are copied before the first write, because
    // the replacing below overwrites and moves the text they point to.
    if (OwnsPointer(replacement)) {
        replacementCopy.Assign(replacement, ToEnd);
        replacement = replacementCopy.CStr();
    }
    String findCopy;
    if (OwnsPointer(find)) {
        findCopy.Assign(find, m);
        find = findCopy.CStr();
    }
    int32 r = CLength(replacement);

    // Collect the matches in the text as it is now; equal lengths are
    // replaced in place while searching.
    ValueArray<int32> matches;
    int32 count = 0;
    // Matches are taken from left to right and do not overlap, since the search resumes m bytes
    // further: "aaa" holds "aa" once. Going past the match also keeps a replacement already
    // written in place from being searched again.
    for (int32 pos = Find(find, 0, noCase); pos >= 0; pos = Find(find, pos + m, noCase)) {
        ++count;
        if (r == m) memcpy(data_ + pos, replacement, static_cast<size_t>(r));
        else matches.Append(pos);
    }
    if (count == 0 || r == m) return count;

    if (r < m) {
        // A shorter replacement is worked from left to right, since the write position never
        // passes the text still to be read. For "a--b--c" with "--" to "+", the matches are 1 and
        // 4: "+" goes to 1, "b" to 2, "+" to 3 and "c" to 4, and the length is then cut to 5.
        int32 write = matches.At(0);
        for (int32 k = 0; k < count; ++k) {
            int32 match = matches.At(k);
            if (r > 0) memcpy(data_ + write, replacement, static_cast<size_t>(r));
            write += r;
            int32 next = (k + 1 < count) ? matches.At(k + 1) : length_;
            int32 between = next - (match + m);
            memmove(data_ + write, data_ + match + m, static_cast<size_t>(between));
            write += between;
        }
        SetLength(write);
        return count;
    }

    int64 grown = static_cast<int64>(length_) + static_cast<int64>(count) * (r - m);
    if (grown > ToEnd - 2) OutOfMemory(static_cast<uint64>(grown));
    int32 oldLength = length_;
    SetLength(static_cast<int32>(grown));
    // A longer replacement is worked from the right, so that old text is moved before anything is
    // written over it. For "a-b" with "-" to "+++" the length grows from 3 to 5; "b" moves from 2
    // to 4, write falls to 1 and the three bytes go there. The text before the first match stays
    // where it is.
    int32 end = oldLength;        // end of the unprocessed old text
    int32 write = length_;        // end of the unwritten new text
    for (int32 k = count - 1; k >= 0; --k) {
        int32 match = matches.At(k);
        int32 after = end - (match + m);
        write -= after;
        memmove(data_ + write, data_ + match + m, static_cast<size_t>(after));
        write -= r;
        memcpy(data_ + write, replacement, static_cast<size_t>(r));
        end = match;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Trimming and tests

int32 String::TrimLeft(const char* set) {
    if (!set || length_ == 0) return 0;
    size_t setLength = strlen(set);
    int32 k = 0;
    while (k < length_ && InSet(data_[k], set, setLength)) ++k;
    if (k > 0) Erase(0, k);
    return k;
}

int32 String::TrimRight(const char* set) {
    if (!set || length_ == 0) return 0;
    size_t setLength = strlen(set);
    int32 k = 0;
    while (k < length_ && InSet(data_[length_ - 1 - k], set, setLength)) ++k;
    if (k > 0) SetLength(length_ - k);
    return k;
}

int32 String::Trim() {
    int32 n = TrimLeft(WhiteSpace);
    return n + TrimRight(WhiteSpace);
}

bool String::IsBlank() const { return ContainsOnly(WhiteSpace); }

bool String::ContainsOnly(const char* set) const {
    // With no set, only an empty text passes. An empty text passes for any set, so IsBlank is true
    // for it.
    size_t setLength = set ? strlen(set) : 0;
    for (int32 i = 0; i < length_; ++i) {
        if (!InSet(data_[i], set, setLength)) return false;
    }
    return true;
}

bool String::ContainsAnyOf(const char* set) const {
    if (!set) return false;
    size_t setLength = strlen(set);
    for (int32 i = 0; i < length_; ++i) {
        if (InSet(data_[i], set, setLength)) return true;
    }
    return false;
}

void String::ToLower() {
    for (int32 i = 0; i < length_; ++i) data_[i] = LowerChar(data_[i]);
}

void String::ToUpper() {
    for (int32 i = 0; i < length_; ++i) data_[i] = UpperChar(data_[i]);
}

// ---------------------------------------------------------------------------
// Comparing

bool String::Equals(const String& other) const {
    // The lengths are compared first, and the zero-length case keeps null blocks away from memcmp.
    // Zero bytes inside the text are compared like others.
    return length_ == other.length_ && (length_ == 0 || memcmp(data_, other.data_, static_cast<size_t>(length_)) == 0);
}

namespace {

// Three-way comparison of two byte texts of known lengths, each followed by a
// zero byte; the zero byte after the shorter one takes part.
int CompareTexts(const char* a, int32 aLength, const char* b, int32 bLength, bool noCase, int32 maxCount) {
    if (bLength == 0) return aLength == 0 ? 0 : 1;
    if (aLength == 0) return -1;
    // One more than the shorter length brings in its terminator, which decides between a text and
    // its own beginning: "ab" against "abc" compares three pairs, the last being 0 against 'c',
    // and gives -1.
    int64 count = static_cast<int64>(aLength < bLength ? aLength : bLength) + 1;
    if (count > maxCount) {
        // Two texts that both have bytes give -1 for a limit of zero or less. The tests for empty
        // texts above come first and do not look at the limit.
        if (maxCount <= 0) return -1;
        count = maxCount;
    }
    return CompareBytes(a, b, count, noCase);
}

}  // namespace

int String::Compare(const char* text, bool noCase, int32 maxCount) const {
    return CompareTexts(CStr(), length_, text ? text : "", CLength(text), noCase, maxCount);
}

int String::Compare(const String& text, bool noCase, int32 maxCount) const {
    return CompareTexts(CStr(), length_, text.CStr(), text.length_, noCase, maxCount);
}

int String::CompareNoCase(const char* a, const char* b) {
    int32 aLength = CLength(a), bLength = CLength(b);
    if (aLength == 0 && bLength == 0) return 0;
    if (aLength == 0) return -1;
    if (bLength == 0) return 1;
    return CompareTexts(a, aLength, b, bLength, true, ToEnd);
}

bool String::StartsWith(const char* text, int32 n, bool noCase) const {
    int32 textLength = CLength(text);
    // A count beyond the end of text is cut to it, so ToEnd compares the whole of it. A null or
    // empty text is not accepted as a beginning and gives false.
    if (n > textLength) n = textLength;
    if (n <= 0 || length_ < n) return false;
    return BytesEqual(data_, text, n, noCase);
}

// For an empty string the zero character matches, in line with the terminator that stands there.
bool String::StartsWithChar(char c) const { return length_ == 0 ? c == 0 : data_[0] == c; }
bool String::EndsWithChar(char c) const { return length_ == 0 ? c == 0 : data_[length_ - 1] == c; }

bool String::EndsWithLineBreak() const {
    return length_ > 0 && (data_[length_ - 1] == '\r' || data_[length_ - 1] == '\n');
}

// ---------------------------------------------------------------------------
// Searching

int32 String::Find(const char* text, int32 start, bool noCase) const {
    int32 m = CLength(text);
    if (m <= 0 || length_ == 0) return -1;
    if (start < 0) start = 0;
    // The last position at which m bytes still fit. It is negative when text is longer than the
    // string, and then neither loop runs.
    int32 last = length_ - m;
    if (!noCase) {
        for (int32 i = start; i <= last; ++i) {
            // memchr jumps to the next place where the first byte agrees. The count covers only
            // starting positions up to last: with length 5 and m = 2, last is 3, and from i = 1
            // three bytes are searched. A hit therefore has m bytes for memcmp.
            const void* hit = memchr(data_ + i, text[0], static_cast<size_t>(last - i + 1));
            if (!hit) return -1;
            i = static_cast<int32>(static_cast<const char*>(hit) - data_);
            if (memcmp(data_ + i, text, static_cast<size_t>(m)) == 0) return i;
        }
        return -1;
    }
    for (int32 i = start; i <= last; ++i) {
        if (BytesEqual(data_ + i, text, m, true)) return i;
    }
    return -1;
}

int32 String::FindChar(char c, int32 start, bool skipQuoted) const {
    if (start < 0) start = 0;
    for (int32 i = start; i < length_; ++i) {
        // Quoted parts are jumped over together with their quotes, so a search for the quote
        // character itself finds nothing in this mode. After an unclosed quote the rest of the
        // text counts as quoted and the result is -1.
        if (skipQuoted && data_[i] == '"') {
            int32 close = i + 1;
            while (close < length_ && data_[close] != '"') ++close;
            i = close;  // the closing quote (or the end) is passed over
            continue;
        }
        if (data_[i] == c) return i;
    }
    return -1;
}

int32 String::FindCharReverse(char c, int32 start) const {
    // Cutting start to the last index lets callers pass ToEnd for "from the end". In an empty
    // string start becomes -1 and the loop does not run.
    if (start > length_ - 1) start = length_ - 1;
    for (int32 i = start; i >= 0; --i) {
        if (data_[i] == c) return i;
    }
    return -1;
}

int32 String::FindFirstOf(const char* set, int32 start) const {
    if (!set || !*set) return -1;
    if (start < 0) start = 0;
    size_t setLength = strlen(set);
    for (int32 i = start; i < length_; ++i) {
        if (InSet(data_[i], set, setLength)) return i;
    }
    return -1;
}

int32 String::FindFirstNotOf(const char* set, int32 start) const {
    if (!set) return -1;
    if (start < 0) start = 0;
    // With an empty set no byte is a member, so the first byte at or after start is the answer,
    // whereas FindFirstOf returns -1 for such a set.
    size_t setLength = strlen(set);
    for (int32 i = start; i < length_; ++i) {
        if (!InSet(data_[i], set, setLength)) return i;
    }
    return -1;
}

int32 String::FindNumberStart(int32 start) const {
    if (start < 0) start = 0;
    for (int32 i = start; i < length_; ++i) {
        char c = data_[i];
        // A sign or point is accepted without looking at what follows. In "a-b5" the result is 1,
        // and ToInt, which starts there, finds no digit behind the sign and returns 0.
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return i;
    }
    return -1;
}

int32 String::FindLineEnd(int32 start, int flags) const {
    // The answer when there is no break: the length with EndIsBreak, so that the last line needs
    // no special case, otherwise -1. With BreakIndex a found break gives its own position; without
    // it, the start of the next line.
    int32 none = (flags & EndIsBreak) ? length_ : -1;
    if (start < 0 || start >= length_) return none;
    for (int32 i = start; i < length_; ++i) {
        char c = data_[i];
        if ((flags & SkipQuoted) && c == '"') {
            int32 close = i + 1;
            while (close < length_ && data_[close] != '"') ++close;
            if (close >= length_) return none;  // an unclosed quote: no break at all
            i = close;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (flags & BreakIndex) return i;
            char next = CharAt(i + 1);
            bool pair = (c == '\r' && next == '\n') || (c == '\n' && next == '\r');
            return pair ? i + 2 : i + 1;
        }
    }
    return none;
}

int32 String::CountTrailingLineBreaks() const {
    int32 count = 0;
    int32 i = length_ - 1;
    while (i >= 0 && (data_[i] == '\r' || data_[i] == '\n')) {
        char c = data_[i];
        // Walks backwards and takes two differing break characters as one break, while two equal
        // ones are two breaks: "\r\n\r\n" counts 2, and so does "\n\n".
        if (i > 0 && (data_[i - 1] == '\r' || data_[i - 1] == '\n') && data_[i - 1] != c) {
            i -= 2;
        } else {
            i -= 1;
        }
        ++count;
    }
    return count;
}

namespace {

// Walks the line breaks of a text (a CR LF or LF CR pair counts as one) and
// calls visit(position, breakLength) for each.
template <class Visit>
void ForEachLineBreak(const char* data, int32 length, Visit visit) {
    for (int32 i = 0; i < length; ++i) {
        char c = data[i];
        if (c != '\r' && c != '\n') continue;
        int32 breakLength = 1;
        if (i + 1 < length && (data[i + 1] == '\r' || data[i + 1] == '\n') && data[i + 1] != c) breakLength = 2;
        visit(i, breakLength);
        // The loop adds one more itself, so this steps over the second half of a pair, which would
        // otherwise be reported as a break of its own.
        i += breakLength - 1;
    }
}

}  // namespace

int32 String::NormalizeLineBreaks() {
    // Every break becomes CR LF: a lone CR or LF, or an LF CR pair, is a change.
    int32 changes = 0;
    int32 lone = 0;
    ForEachLineBreak(data_, length_, [&](int32 i, int32 breakLength) {
        if (breakLength == 1) {
            ++changes;
            ++lone;
        } else if (data_[i] == '\n') {
            ++changes;
        }
    });
    if (changes == 0) return 0;
    String out;
    // Only a lone CR or LF gets longer, by one byte; an LF CR pair is rewritten at the same
    // length. "a\nb\r\nc" has 6 bytes and one lone break, so the result needs 7.
    out.SetLength(length_ + lone);
    int32 write = 0;
    int32 runStart = 0;
    ForEachLineBreak(data_, length_, [&](int32 i, int32 breakLength) {
        memcpy(out.data_ + write, data_ + runStart, static_cast<size_t>(i - runStart));
        write += i - runStart;
        out.data_[write++] = '\r';
        out.data_[write++] = '\n';
        runStart = i + breakLength;
    });
    // The visitor copies only the text in front of each break, so what follows the last one is
    // still to be copied.
    memcpy(out.data_ + write, data_ + runStart, static_cast<size_t>(length_ - runStart));
    MoveFrom(out);
    return changes;
}

int32 String::ReplaceLineBreaks(const char* text) {
    int32 count = 0;
    int64 removed = 0;
    ForEachLineBreak(data_, length_, [&](int32, int32 breakLength) {
        ++count;
        removed += breakLength;
    });
    if (count == 0) return 0;
    int32 r = CLength(text);
    // For "a\r\nb\nc" and a one-byte text this is 6 - 3 + 2 = 5. Null or empty text gives r = 0,
    // and the breaks are simply removed.
    int64 newLength = length_ - removed + static_cast<int64>(count) * r;
    if (newLength > ToEnd - 2) OutOfMemory(static_cast<uint64>(newLength));
    String out;
    out.SetLength(static_cast<int32>(newLength));
    // Without this return the copying below would work on the null block of an empty result. It
    // happens when the text consists of breaks only and they are replaced by nothing.
    if (newLength == 0) {
        Clear();
        return count;
    }
    int32 write = 0;
    int32 runStart = 0;
    ForEachLineBreak(data_, length_, [&](int32 i, int32 breakLength) {
        memcpy(out.data_ + write, data_ + runStart, static_cast<size_t>(i - runStart));
        write += i - runStart;
        if (r > 0) memcpy(out.data_ + write, text, static_cast<size_t>(r));
        write += r;
        runStart = i + breakLength;
    });
    memcpy(out.data_ + write, data_ + runStart, static_cast<size_t>(length_ - runStart));
    MoveFrom(out);
    return count;
}

void String::TakeFirstLine(String& line) {
    for (int32 i = 0; i < length_; ++i) {
        char c = data_[i];
        // A zero byte ends a line as well as a break does and is removed with it, but it never
        // forms a pair. If no end is found, the whole text moves into line and this string is left
        // empty.
        if (c != '\r' && c != '\n' && c != 0) continue;
        int32 breakLength = 1;
        char next = CharAt(i + 1);
        if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) breakLength = 2;
        line.Assign(data_, i);
        Erase(0, i + breakLength);
        return;
    }
    if (&line != this) {
        line.MoveFrom(*this);
    }
}

// ---------------------------------------------------------------------------
// Taking apart

bool String::Mid(String& out, int32 start, int32 count) const {
    if (start < 0) start = 0;
    // Start is raised to 0 before this, and a count past the end is cut to what is there. An empty
    // range clears out and returns false.
    if (count > length_ - start) count = length_ - start;
    if (count <= 0) {
        out.Clear();
        return false;
    }
    if (&out == this) {
        const_cast<String*>(this)->KeepRange(start, count);
        return true;
    }
    out.Assign(data_ + start, count);
    return true;
}

void String::Extract(String& out, int32 start, int32 count) {
    Mid(out, start, count);
    // Mid has already kept just the range when out is this string, and erasing then would remove
    // part of the result. Otherwise the range is cut out with the same raised start that Mid used.
    if (&out != this) Erase(start < 0 ? 0 : start, count);
}

void String::TakeUntilChar(String& out, char c) {
    int32 i = FindChar(c);
    // Without the character the whole text counts as the piece and this string is left empty. When
    // it is found, it is dropped and belongs to neither part.
    if (i < 0) {
        if (&out != this) out.MoveFrom(*this);
        return;
    }
    String before(data_, i);
    Erase(0, i + 1);
    out.MoveFrom(before);
}

void String::TakeDelimited(String& out, char c, int32 pos) {
    if (pos < 0 || pos >= length_ || data_[pos] != c) {
        out.Clear();
        return;
    }
    String text;
    int32 i = pos + 1;
    int32 end = length_;  // one past the closing delimiter
    while (i < length_) {
        if (data_[i] == c) {
            // A doubled delimiter inside stands for one literal one. For the text "a""b"x with pos
            // 0, the output is a"b, end is 6, and x stays behind. Without a closing delimiter the
            // piece runs to the end of the text.
            if (i + 1 < length_ && data_[i + 1] == c) {
                text.Append(c);
                i += 2;
                continue;
            }
            end = i + 1;
            break;
        }
        text.Append(data_[i]);
        ++i;
    }
    Erase(pos, end - pos);
    out.MoveFrom(text);
}

bool String::SplitAt(const char* text, String& before, String& after) const {
    int32 i = Find(text, 0, false);
    if (i < 0) return false;
    // Both parts are copied before either output is written, so before or after may be this same
    // string. When text is not found, the outputs are left alone.
    String b(data_, i);
    String a(data_ + i + CLength(text), length_ - i - CLength(text));
    before.MoveFrom(b);
    after.MoveFrom(a);
    return true;
}

bool String::SplitAtIndex(int32 i, String& before, String& after) const {
    if (i < 0 || i >= length_) return false;
    String b(data_, i);
    String a(data_ + i + 1, length_ - i - 1);
    before.MoveFrom(b);
    after.MoveFrom(a);
    return true;
}

bool String::SplitAtLastChar(char c, String& before, String& after) const {
    return SplitAtIndex(FindCharReverse(c, ToEnd), before, after);
}

void String::TextFrom(String& out, const char* text, bool noCase) {
    int32 i = Find(text, 0, noCase);
    if (i < 0) {
        out.Clear();
        return;
    }
    Extract(out, i, ToEnd);
}

int32 String::Tokenize(Array<String>& list, const char* separators) const {
    size_t setLength = separators ? strlen(separators) : 0;
    int32 pieces = 0;
    int32 start = 0;
    // The loop runs one step past the last byte so that the final piece is closed like the others.
    // Neighbouring separators give no empty pieces: "a,,b" yields two. Pieces are added to what
    // list already holds.
    for (int32 i = 0; i <= length_; ++i) {
        if (i < length_ && !InSet(data_[i], separators, setLength)) continue;
        if (i > start) {
            list.Append(String(data_ + start, i - start));
            ++pieces;
        }
        start = i + 1;
    }
    return pieces;
}

int32 String::SplitToList(const char* text, char c, Array<String>& list) {
    if (!text || !*text) return 0;
    int32 pieces = 0;
    const char* start = text;
    for (const char* p = text;; ++p) {
        // Each separator ends a piece, even an empty one, so "a,,b" yields three and a trailing
        // separator gives an empty last piece, unlike in Tokenize. Only a null or empty text gives
        // none.
        if (*p == c || *p == 0) {
            list.Append(String(start, static_cast<int32>(p - start)));
            ++pieces;
            if (*p == 0) break;
            start = p + 1;
        }
    }
    return pieces;
}

// ---------------------------------------------------------------------------
// Numbers

namespace {

// Sign and digits shared by the integer parsers; the value wraps around in
// the width of T's unsigned form.
template <class U>
bool ParseInteger(const char*& cursor, int flags, U& value, bool& negative) {
    const char* p = cursor;
    if (!p) return false;
    if (flags & String::SkipLeadingSpace) {
        while (String::IsWhiteSpace(*p)) ++p;
    }
    negative = false;
    if (!(flags & String::NoSign) && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    value = 0;
    bool any = false;
    for (;;) {
        if (String::IsAsciiDigit(*p)) {
            // The value is unsigned, so too many digits wrap instead of overflowing: "4294967297"
            // read in 32 bits gives 1. No error is reported for it.
            value = static_cast<U>(value * 10u + static_cast<U>(*p - '0'));
            any = true;
            ++p;
        } else if (*p == ',' && (flags & String::ThousandsCommas)) {
            ++p;
        } else {
            break;
        }
    }
    if (!any) return false;
    if (flags & String::SkipTrailingSpace) {
        while (String::IsWhiteSpace(*p)) ++p;
    }
    if ((flags & String::SkipComma) && *p == ',') {
        ++p;
        if (flags & String::SkipTrailingSpace) {
            while (String::IsWhiteSpace(*p)) ++p;
        }
    }
    // Negating in the unsigned type also works for the lowest value: "-2147483648" holds
    // 2147483648 before and after this step, and the caller's cast turns it into the smallest
    // int32.
    if (negative) value = static_cast<U>(U(0) - value);
    cursor = p;
    return true;
}

}  // namespace

int32 String::ParseInt(const char*& cursor, int flags) {
    uint32 value;
    bool negative;
    // Without InvalidMarker a failure gives 0, the same as a parsed "0"; the caller can then tell
    // the two apart only by the cursor, which has not moved.
    if (!ParseInteger<uint32>(cursor, flags, value, negative)) return (flags & InvalidMarker) ? InvalidInt : 0;
    return static_cast<int32>(value);
}

int64 String::ParseInt64(const char*& cursor, int flags) {
    uint64 value;
    bool negative;
    if (!ParseInteger<uint64>(cursor, flags, value, negative)) return (flags & InvalidMarker) ? int64(InvalidInt) : 0;
    return static_cast<int64>(value);
}

double String::ParseDouble(const char*& cursor, int flags) {
    const char* p = cursor;
    double invalid = (flags & InvalidMarker) ? InvalidDouble : 0.0;
    if (!p) return invalid;
    if (flags & SkipLeadingSpace) {
        while (IsWhiteSpace(*p)) ++p;
    }
    bool negative = false;
    if (!(flags & NoSign) && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        if (flags & SpaceAfterSign) {
            while (*p == ' ') ++p;
        }
    }
    double value = 0;
    bool any = false;
    for (;;) {
        if (String::IsAsciiDigit(*p)) {
            value = value * 10 + (*p - '0');
            any = true;
            ++p;
        } else if (*p == ',' && (flags & ThousandsCommas)) {
            ++p;
        } else {
            break;
        }
    }
    if (*p == '.') {
        // The point alone is enough to count as a number, so "." gives 0 and ".5" gives 0.5.
        // Exponents are not read: "1e5" gives 1 and leaves the cursor at the "e".
        any = true;
        ++p;
        // Each digit is divided by its exact power of ten; multiplying by a
        // repeatedly divided 0.1 would put 0.30000000000000004 for "0.3".
        double power = 1;
        while (String::IsAsciiDigit(*p)) {
            power *= 10;
            value += (*p - '0') / power;
            ++p;
        }
    }
    if (!any) return invalid;
    if (flags & SkipTrailingSpace) {
        while (IsWhiteSpace(*p)) ++p;
    }
    cursor = p;
    return negative ? -value : value;
}

int32 String::ToInt(int32 start) const {
    int32 i = FindNumberStart(start);
    if (i < 0) return 0;
    // The parser is given no length; it stops at the zero byte behind the text at the latest. "x =
    // 1,234" starts at index 4 and gives 1234.
    const char* p = data_ + i;
    return ParseInt(p, ThousandsCommas);
}

int64 String::ToInt64() const {
    int32 i = FindNumberStart(0);
    if (i < 0) return 0;
    const char* p = data_ + i;
    return ParseInt64(p, ThousandsCommas);
}

double String::ToDouble(int32 start) const {
    int32 i = FindNumberStart(start);
    if (i < 0) return 0;
    const char* p = data_ + i;
    return ParseDouble(p, ThousandsCommas | SpaceAfterSign);
}

int64 String::ParseDigits64() const {
    const char* p = CStr();
    return ParseInt64(p, NoSign);
}

int32 String::IntAt(int32& pos) const {
    // InvalidInt is returned only for a position outside the text. If no number stands at pos, the
    // result is 0 and pos does not move, so a loop over a list has to step on by itself.
    if (pos < 0 || pos >= length_) return InvalidInt;
    const char* p = data_ + pos;
    int32 value = ParseInt(p, 0);
    pos = static_cast<int32>(p - data_);
    return value;
}

uint32 String::Hash() const {
    uint32 sum = 0x79E2BC9Du;
    int32 i = 0;
    for (; i + 4 <= length_; i += 4) {
        // Whole groups of four bytes are added as little-endian numbers. Addition ignores order,
        // so "abcdefgh" and "efghabcd" hash alike, and equal hashes do not prove equal texts.
        sum += U(data_[i]) | (uint32(U(data_[i + 1])) << 8) | (uint32(U(data_[i + 2])) << 16) |
               (uint32(U(data_[i + 3])) << 24);
    }
    // The one to three bytes left over are added with their sign: a byte 0xFF lowers the sum by
    // one instead of adding 255. Changing this would change the hash of texts that end in such
    // bytes.
    for (; i < length_; ++i) sum += static_cast<uint32>(static_cast<int32>(static_cast<signed char>(data_[i])));
    sum += static_cast<uint32>(length_);
    return sum;
}

// ---------------------------------------------------------------------------
// Concatenation

String operator+(const String& a, char c) {
    String s(a);
    s.Append(c);
    return s;
}

String operator+(const String& a, const char* b) {
    String s(a);
    s.Append(b);
    return s;
}

String operator+(const String& a, const String& b) {
    String s(a);
    s.Append(b);
    return s;
}

String operator+(const char* a, const String& b) {
    String s(a);
    s.Append(b);
    return s;
}
