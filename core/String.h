// String: the byte string of the whole system. It holds bytes (zero bytes
// included); its texts are UTF-8 (core/TextEncoding.h converts them for
// Windows). It owns its storage on the C heap and keeps two zero bytes after
// the text so that CStr() can be handed to any interface that wants a
// zero-terminated text (8- or 16-bit). Its own letter case is ASCII only
// (core/CaseFold.h folds every script); white space is space, tab, CR and
// LF.
//
// Sizes are signed 32-bit like the rest of the system's data formats; every
// size sum is computed in 64 bits and checked, so a request near ToEnd fails
// (Try operations) or ends in the out-of-memory path instead of wrapping.
#pragma once

#include <stdarg.h>

#include "core/Platform.h"

// Holds a text as a pointer, a length and a capacity, and offers building, searching and number
// reading on top of them. Short overloads of Assign and Compare, like EraseFrom, forward to one
// general form with ToEnd as the count, so a change to the general form reaches them too. The
// number parsers work on a bare cursor instead of an object, which lets the date parser alternate
// between them and its own character tests. A pointer taken from CStr or Data can go stale as soon
// as a later call replaces the block.
template <class T> class Array;

class String {
public:
    static const int32 ToEnd = 2147483647;

    // Flags of the number parsers.
    enum ParseFlags {
        SkipLeadingSpace = 0x01,
        SkipTrailingSpace = 0x02,
        // The time parser passes this for hours, minutes and seconds. The zone is read with flags
        // 0 instead, so "-0530" arrives as -530 and splits into -5 * 60 + -30 = -330 minutes.
        NoSign = 0x04,
        InvalidMarker = 0x08,
        SkipComma = 0x10,
        ThousandsCommas = 0x20,
        SpaceAfterSign = 0x40,
    };
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type. A genuine -2147483648 cannot be told apart from this
    // marker.
    static const int32 InvalidInt = (-2147483647 - 1);
    // A finite value just below the largest double, so it can be tested with ==, which a NaN would
    // not allow.
    static constexpr double InvalidDouble = 1.7e308;

    // Flags of FindLineEnd.
    enum LineFlags {
        // These bits overlap ParseFlags (0x10 is also SkipComma, 0x40 also SpaceAfterSign). Both
        // kinds travel as plain int, so the compiler does not notice a mix-up.
        SkipQuoted = 0x10,
        BreakIndex = 0x40,
        EndIsBreak = 0x80,
    };

    // The default set of the trimming calls and of ContainsWhiteSpace. IsWhiteSpace spells out its
    // characters separately, so a change to one needs the same change in the other.
    static const char* const WhiteSpace;

    String() {}
    String(const char* text);
    String(const char* bytes, int32 count);
    // Explicit, so that a lone char does not silently turn into a String where one is expected.
    explicit String(char c);
    String(const String& other);
    // The member initializers run first, so MoveFrom meets a valid empty object here and has no
    // old block to release.
    String(String&& other) noexcept { MoveFrom(other); }
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    static String FromInt(int32 value);
    static String FromInt64(int64 value);
    static String FromDouble(double value, int precision);
    static String Hex(uint64 value, int width);
    static String Format(const char* format, ...) LANTHORN_PRINTF(1, 2);

    // Storage
    void Clear();
    void SetLength(int32 n);
    void SetLengthReserve(int32 n, int32 extra);
    bool TrySetLength(int32 n);
    bool TrySetLengthExact(int32 n);
    bool EnsureLength(int32 n);
    bool EnsureLengthReserve(int32 n, int32 extra);
    char* AppendSpace(int32 n);
    char* TryAppendSpace(int32 n);
    int32 SyncLength();
    char* Detach();
    void Adopt(char* block, int32 n);
    void MoveFrom(String& other) noexcept;
    void Swap(String& other) noexcept;

    int32 Length() const { return length_; }
    int32 Capacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    // Out of line: called from hundreds of places, a call is smaller than
    // the test and the choice of the empty text.
    __attribute__((noinline)) const char* CStr() const;
    char* Data() { return data_; }
    const char* Data() const { return data_; }

    // Assignment
    void Assign(const char* bytes, int32 n);
    void Assign(const char* text) { Assign(text, ToEnd); }
    // Passes the stored length, so zero bytes inside the text count as text. For an empty source
    // the pointer may be null with a count of 0, and for self-assignment it points into this
    // string's own block.
    void Assign(const String& other) { Assign(other.data_, other.length_); }
    void AssignBounded(const char* text, int32 max);
    void AppendAll(const char* const* list);
    void AssignAll(const char* const* list);

    // Access
    char CharAt(int32 i) const;
    char& CharRef(int32 i);
    char* PointerAt(int32 i);
    const char* PointerAt(int32 i) const;
    int32 Int32At(int32 i) const;
    uint16_t UInt16At(int32 i) const;
    bool SetInt32At(int32 i, int32 value);
    bool SetInt16At(int32 i, int16_t value);
    void Fill(char c);

    // Appending and inserting
    bool Splice(int32 pos, int32 removeCount, const char* bytes, int32 n);
    void Append(char c);
    void Append(const char* text);
    void Append(const String& other);
    void Append(const char* bytes, int32 n);
    void Insert(int32 pos, const char* text);
    void Insert(int32 pos, const String& text);
    void Prepend(char c);
    void AppendInt(int32 value);
    // The format is argument 2 for the compiler's check because the hidden object pointer counts
    // as the first; the static Format has none and uses 1 and 2.
    void AppendFormat(const char* format, ...) LANTHORN_PRINTF(2, 3);
    void AppendFormatV(const char* format, va_list args);
    void AssignFormat(const char* format, ...) LANTHORN_PRINTF(2, 3);
    void AppendLine(const char* text);
    bool EnsureLineBreak();
    void EnsureTrailingLineBreaks(int32 n);
    void Quote();
    void SurroundWith(char c);
    bool EnsureLeadingChar(char c);

    // Removing
    void Erase(int32 pos, int32 count);
    void EraseFrom(int32 pos) { Erase(pos, ToEnd); }
    int32 RemoveFirst(int32 n);
    int32 RemoveLast(int32 n);
    void RemoveBothEnds(int32 n);
    void KeepRange(int32 start, int32 count);
    bool RemoveLeadingChar(char c);
    bool RemoveTrailingChar(char c);
    int32 RemoveTrailingRun(char c);
    // The count comes before noCase, so a call that wants only noCase must still pass ToEnd. A
    // bare true in second place would convert to a count of 1.
    bool RemovePrefix(const char* text, int32 n = ToEnd, bool noCase = false);
    bool RemoveSuffix(const char* text, int32 n = ToEnd, bool noCase = false);
    bool StripEnclosing(char c);
    void Unquote();
    bool TruncateAtChar(char c);
    char PopFirstChar();
    bool RemoveLeadingCharInSet(const char* set);
    int32 RemoveOccurrences(const char* text, int32 maxCount, bool caseSensitive);
    int32 RemoveChars(const char* set);
    // The flag has the opposite sense to noCase in ReplaceAll: true here means an exact match.
    int32 ReplaceChar(char from, char to, bool caseSensitive = true);
    int32 ReplaceAll(const char* find, const char* replacement, bool noCase = false);

    // Trimming and tests
    int32 TrimLeft(const char* set = WhiteSpace);
    int32 TrimRight(const char* set = WhiteSpace);
    int32 Trim();
    bool IsBlank() const;
    bool ContainsOnly(const char* set) const;
    bool IsAllDigits() const { return ContainsOnly("0123456789"); }
    bool ContainsAnyOf(const char* set) const;
    bool ContainsWhiteSpace() const { return ContainsAnyOf(WhiteSpace); }
    void ToLower();
    void ToUpper();

    // Comparing
    bool Equals(const String& other) const;
    int Compare(const char* text) const { return Compare(text, false, ToEnd); }
    int Compare(const String& text) const { return Compare(text, false, ToEnd); }
    int CompareNoCase(const char* text) const { return Compare(text, true, ToEnd); }
    int CompareNoCase(const String& text) const { return Compare(text, true, ToEnd); }
    int Compare(const char* text, bool noCase, int32 maxCount) const;
    int Compare(const String& text, bool noCase, int32 maxCount) const;
    static int CompareNoCase(const char* a, const char* b);
    bool StartsWith(const char* text, int32 n = ToEnd, bool noCase = false) const;
    bool StartsWithChar(char c) const;
    bool EndsWithChar(char c) const;
    bool EndsWithLineBreak() const;
    // Tests for >= 0 because a match at the very start has index 0.
    bool ContainsNoCase(const char* text) const { return Find(text, 0, true) >= 0; }

    // Searching
    int32 Find(const char* text, int32 start = 0, bool noCase = false) const;
    int32 FindChar(char c, int32 start = 0, bool skipQuoted = false) const;
    int32 FindCharReverse(char c, int32 start = ToEnd) const;
    int32 FindFirstOf(const char* set, int32 start = 0) const;
    int32 FindFirstNotOf(const char* set, int32 start = 0) const;
    int32 FindNumberStart(int32 start = 0) const;
    int32 FindLineEnd(int32 start, int flags) const;
    int32 CountTrailingLineBreaks() const;
    int32 NormalizeLineBreaks();
    int32 ReplaceLineBreaks(const char* text);
    void TakeFirstLine(String& line);

    // Taking apart
    bool Mid(String& out, int32 start, int32 count) const;
    void Extract(String& out, int32 start, int32 count);
    void TakeUntilChar(String& out, char c);
    void TakeDelimited(String& out, char c, int32 pos);
    bool SplitAt(const char* text, String& before, String& after) const;
    bool SplitAtIndex(int32 i, String& before, String& after) const;
    bool SplitAtLastChar(char c, String& before, String& after) const;
    void TextFrom(String& out, const char* text, bool noCase);
    int32 Tokenize(Array<String>& list, const char* separators) const;
    static int32 SplitToList(const char* text, char c, Array<String>& list);

    // Numbers
    static int32 ParseInt(const char*& cursor, int flags);
    static int64 ParseInt64(const char*& cursor, int flags);
    static double ParseDouble(const char*& cursor, int flags);
    int32 ToInt(int32 start = 0) const;
    int64 ToInt64() const;
    double ToDouble(int32 start = 0) const;
    int64 ParseDigits64() const;
    int32 IntAt(int32& pos) const;

    // Case helpers shared with the rest of the library.
    static char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
    static char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
    static bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
    // The zero byte is not in the set, so a loop that skips white space stops at the terminator.
    static bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static int32 CLength(const char* text);

    // Hash of the keyed table (sum of little-endian words, bytes, length).
    uint32 Hash() const;

private:
    // Aligned as a 16-bit character: the empty text is an empty wide text
    // too.
    alignas(4) static const char kEmpty[2];

    // The sizes are 64-bit so that a sum such as 2147483647 + 2 arrives intact and can be refused;
    // in 32 bits it would overflow before any check.
    bool Resize(int64 n, int64 blockSize, bool mayFail);
    void SetLengthInternal(int32 n);
    // Recognizes a source that lies in this string's own block, which would dangle if growth moved
    // the block. The range runs to capacity_, not length_, and excludes the end itself.
    bool OwnsPointer(const char* p) const { return data_ && p >= data_ && p < data_ + capacity_; }
    void WriteTerminator();

    char* data_ = nullptr;
    int32 length_ = 0;
    int32 capacity_ = 0;
};

String operator+(const String& a, char c);
String operator+(const String& a, const char* b);
String operator+(const String& a, const String& b);
String operator+(const char* a, const String& b);
// Since the constructor from const char* is implicit, comparing with a literal also lands here, at
// the price of a temporary String.
inline bool operator==(const String& a, const String& b) { return a.Equals(b); }
inline bool operator!=(const String& a, const String& b) { return !a.Equals(b); }

// Growth size of a block for a text of n bytes.
int64 StringGrowth(int64 n);
