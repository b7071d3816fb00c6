// The memory stream's reading, seeking and writing rules, and the
// operations over any stream (texts, counted texts, blocks, repeated bytes,
// typed little-endian values).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/DataStream.h"

namespace {

// Pins down how an in-memory byte stream and the free functions built on it behave at their edges:
// short data, bad arguments and growth. Expected bytes pass through helpers that carry explicit
// lengths, so zero bytes inside them survive the comparison. Most tests build a fresh stream, move
// it with Seek, run one operation and then check result, content and position together, because a
// failed call has rules for all three. Writer functions go to a recording sink instead where the
// number and size of the single writes matter.
std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// The length comes from the std::string, not from a terminator, so test data may hold zero bytes.
// The stream starts at position 0 and must be moved before a write that is meant to append.
MemoryStream StreamOf(const std::string& bytes) {
    return MemoryStream(String(bytes.data(), static_cast<int32>(bytes.size())));
}

// A writer that records every write it receives; it can be told to refuse
// the write with a given number (1-based).
class RecordingWriter : public DataWriter {
public:
    // One entry per attempted write, in order, including an attempt that is then refused.
    std::vector<int32> sizes;
    std::string data;
    // 0 lets every write through, since attempts are numbered from 1.
    int failAt = 0;
    bool Write(const void* buffer, int32 count) override {
        // Recorded before the refusal check, so the size of the list is the number of the current
        // attempt. With failAt 2 the second call leaves two sizes but only the first call's data.
        sizes.push_back(count);
        if (failAt != 0 && static_cast<int>(sizes.size()) == failAt) return false;
        data.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return true;
    }
};

// ---------------------------------------------------------------------------
// MemoryStream reading

TEST(MemoryStreamRead, ReadCopiesOrFillsWithZerosAndStopsAtTheEnd) {
    // A short read still uses up what is left: from position 4 of 6, a read of 4 copies "ef",
    // zeroes the other two bytes, returns false and ends at 6.
    struct Case {
        int32 position, count;
        bool result;
        std::string bytes;
        int32 positionAfter;
    } cases[] = {
        {0, 4, true, "abcd", 4},
        {4, 4, false, std::string("ef\0\0", 4), 6},  // 2 left: copied, 2 zeroed
        {6, 2, false, std::string("\0\0", 2), 6},
        {2, 0, true, "", 2},
    };
    for (const Case& c : cases) {
        MemoryStream s = StreamOf("abcdef");
        ASSERT_TRUE(s.Seek(c.position));
        char buffer[8];
        // The filler makes an untouched byte distinguishable from one that the read set to zero.
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(c.result, s.Read(buffer, c.count)) << c.position << "+" << c.count;
        EXPECT_EQ(c.bytes, std::string(buffer, c.bytes.size()));
        EXPECT_EQ('x', buffer[c.bytes.size()]) << "nothing beyond count is touched";
        EXPECT_EQ(c.positionAfter, s.Tell());
    }
    MemoryStream s = StreamOf("abc");
    char b[4];
    // Bad arguments are turned down before anything moves, unlike the short read below, which
    // leaves the stream at its end.
    EXPECT_FALSE(s.Read(b, -1));
    EXPECT_FALSE(s.Read(nullptr, 1));
    EXPECT_EQ(0, s.Tell());
    EXPECT_FALSE(s.Read(b, 4));
    EXPECT_FALSE(s.Read(b, 1)) << "after a failed read every later read fails too";
}

TEST(MemoryStreamRead, ReadSomePeekAndHasMore) {
    MemoryStream s = StreamOf("abc");
    char buffer[8] = {0};
    EXPECT_EQ(2, s.ReadSome(buffer, 2));
    EXPECT_EQ('c', s.PeekByte());
    byte peeked = 0;
    EXPECT_TRUE(s.Peek(peeked));
    EXPECT_EQ('c', peeked);
    EXPECT_EQ(2, s.Tell());
    EXPECT_TRUE(s.HasMore());
    // Running short is no failure for ReadSome: it returns the one byte that was left, where Read
    // would return false.
    EXPECT_EQ(1, s.ReadSome(buffer + 2, 8));
    EXPECT_EQ("abc", std::string(buffer, 3));
    EXPECT_FALSE(s.HasMore());
    EXPECT_EQ(0, s.ReadSome(buffer, 8));
    // PeekByte gives 0 at the end, which a stored zero byte would give too; the result of Peek
    // tells the two apart.
    EXPECT_EQ(0, s.PeekByte());
    EXPECT_FALSE(s.Peek(peeked));
    EXPECT_EQ(0, s.ReadSome(nullptr, 8));

    MemoryStream empty;
    EXPECT_FALSE(empty.HasMore());
    EXPECT_EQ(0, empty.Tell());
    EXPECT_EQ(0, empty.Length());
}

TEST(MemoryStreamRead, SeekAcceptsTheEndButNothingOutside) {
    MemoryStream s = StreamOf("0123456789");
    ASSERT_TRUE(s.Seek(4));
    // The length itself, 10, is a valid target because appending starts there; 11 and -1 are
    // refused and leave the position at 4.
    struct Case {
        int32 target;
        bool result;
        int32 positionAfter;
    } cases[] = {{10, true, 10}, {11, false, 4}, {-1, false, 4}, {0, true, 0}, {4, true, 4}};
    for (const Case& c : cases) {
        ASSERT_TRUE(s.Seek(4));
        EXPECT_EQ(c.result, s.Seek(c.target)) << c.target;
        EXPECT_EQ(c.positionAfter, s.Tell()) << c.target;
    }
    ASSERT_TRUE(s.Seek(4));
    EXPECT_TRUE(s.SeekRelative(-4));
    EXPECT_EQ(0, s.Tell());
    EXPECT_FALSE(s.SeekRelative(-1));
    EXPECT_TRUE(s.SeekRelative(10));
    EXPECT_FALSE(s.SeekRelative(1));
    // ToEnd has no special meaning as a relative distance; it is refused like any other step out
    // of range.
    EXPECT_FALSE(s.SeekRelative(String::ToEnd));
    EXPECT_EQ(10, s.Tell());
}

// ---------------------------------------------------------------------------
// MemoryStream writing

TEST(MemoryStreamWrite, OverwritesInTheMiddleAndGrowsAtTheEnd) {
    // A write may straddle the end: at position 9 of 10, "x" replaces the "9" and "yz" extends the
    // stream to 12 bytes.
    struct Case {
        int32 position;
        std::string after;
        int32 positionAfter;
    } cases[] = {
        {2, "01xyz56789", 5},
        {9, "012345678xyz", 12},
        {10, "0123456789xyz", 13},
    };
    for (const Case& c : cases) {
        MemoryStream s = StreamOf("0123456789");
        ASSERT_TRUE(s.Seek(c.position));
        EXPECT_TRUE(s.Write("xyz", 3));
        EXPECT_EQ(c.after, Text(s.Buffer()));
        EXPECT_EQ(c.positionAfter, s.Tell());
    }
    MemoryStream s;
    // An empty write succeeds without effect, while a negative count or a null buffer is an error.
    EXPECT_TRUE(s.Write("x", 0));
    EXPECT_FALSE(s.Write("x", -1));
    EXPECT_FALSE(s.Write(nullptr, 1));
    EXPECT_EQ(0, s.Length());
}

TEST(MemoryStreamWrite, GrowsIn16KiBSteps) {
    MemoryStream s;
    ASSERT_TRUE(s.Write("0123456789", 10));
    // Growth reserves 16384 bytes beyond the length needed, so the first write of 10 gives a
    // capacity of 16394.
    EXPECT_EQ(10 + 16384, s.Buffer().Capacity());
    const char* block = s.Buffer().Data();
    std::string chunk(1000, 'k');
    // Sixteen more writes bring the length to 16010, still within 16394, so the block must not
    // move. The next 1000 need 17010, which forces a new reservation.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(s.Write(chunk.data(), 1000));
    EXPECT_EQ(block, s.Buffer().Data()) << "small writes stay in the reserved room";
    EXPECT_EQ(16010, s.Length());
    ASSERT_TRUE(s.Write(chunk.data(), 1000));
    EXPECT_EQ(17010 + 16384, s.Buffer().Capacity());
    // A terminating zero follows the content even though the length does not count it.
    EXPECT_EQ(0, s.Buffer().CStr()[s.Length()]);
}

TEST(MemoryStreamWrite, ReserveForWriteHandsOutTheBytesBeforeTheNewPosition) {
    MemoryStream s = StreamOf("ab");
    ASSERT_TRUE(s.Seek(2));
    // The position and length move at once, before the caller has filled the bytes; the returned
    // pointer is where the old position was.
    char* space = s.ReserveForWrite(3);
    ASSERT_NE(nullptr, space);
    memcpy(space, "cde", 3);
    EXPECT_EQ("abcde", Text(s.Buffer()));
    EXPECT_EQ(5, s.Tell());
    EXPECT_EQ(nullptr, s.ReserveForWrite(0));
    EXPECT_EQ(nullptr, s.ReserveForWrite(-2));
    EXPECT_EQ(5, s.Tell());
}

TEST(MemoryStreamWrite, CopyWithin) {
    // The source must start at 0 or later, hold at least one byte and end no later than the
    // current position. At position 5, 3+2 just fits; at position 4 it would take in a byte not
    // yet written and is refused.
    struct Case {
        int32 position, start, count;
        bool result;
        std::string after;
        int32 positionAfter;
    } cases[] = {
        {6, 1, 3, true, "abcdefbcd", 9},
        {2, 0, 2, true, "ababef", 4},   // inside the stream: overwrites, keeps the length
        {5, 3, 2, true, "abcdede", 7},  // reaches the position exactly
        {4, 3, 2, false, "abcdef", 4},  // passes the position
        {6, -1, 2, false, "abcdef", 6},
        {6, 0, 0, false, "abcdef", 6},
        {6, 0, -3, false, "abcdef", 6},
    };
    for (const Case& c : cases) {
        MemoryStream s = StreamOf("abcdef");
        ASSERT_TRUE(s.Seek(c.position));
        EXPECT_EQ(c.result, s.CopyWithin(c.start, c.count)) << c.position << " " << c.start << "+" << c.count;
        EXPECT_EQ(c.after, Text(s.Buffer()));
        EXPECT_EQ(c.positionAfter, s.Tell());
    }
    // A longer copy of a short pattern, made of several references.
    MemoryStream r = StreamOf("ab");
    ASSERT_TRUE(r.Seek(2));
    // Each round copies everything so far, doubling the length from 2 to 4, 8 and 16.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.CopyWithin(0, r.Tell()));
    EXPECT_EQ("abababababababab", Text(r.Buffer()));
}

// ---------------------------------------------------------------------------
// Operations over any stream

TEST(DataStreamOperations, ReadAtRestoresThePosition) {
    MemoryStream s = StreamOf("0123456789");
    ASSERT_TRUE(s.Seek(3));
    char b[4] = {0};
    EXPECT_TRUE(ReadAt(s, b, 2, 7));
    EXPECT_EQ("78", std::string(b, 2));
    EXPECT_EQ(3, s.Tell());
    EXPECT_FALSE(ReadAt(s, b, 4, 8));  // runs out
    EXPECT_EQ(3, s.Tell());
    memset(b, 'x', sizeof(b));
    EXPECT_FALSE(ReadAt(s, b, 2, 11));  // the seek fails: nothing is read
    EXPECT_EQ('x', b[0]);
    EXPECT_EQ(3, s.Tell());
    // With a count of 0 the position is not judged, so even 99 in a stream of 10 bytes succeeds.
    EXPECT_TRUE(ReadAt(s, b, 0, 99));
    EXPECT_FALSE(ReadAt(s, b, -1, 0));
}

TEST(DataStreamOperations, ReadText) {
    MemoryStream s = StreamOf(std::string("AB\0C", 4));
    String text("old");
    EXPECT_TRUE(ReadText(s, text));
    EXPECT_EQ("AB", Text(text));
    EXPECT_EQ(3, s.Tell());
    // The result tells only whether a terminator was found; the bytes read up to the end are still
    // delivered and replace the old text.
    EXPECT_FALSE(ReadText(s, text));  // "C" without its terminator
    EXPECT_EQ("C", Text(text));

    MemoryStream t = StreamOf("AB");
    EXPECT_FALSE(ReadText(t, text));
    EXPECT_EQ("AB", Text(text));
    MemoryStream e = StreamOf(std::string("\0", 1));
    EXPECT_TRUE(ReadText(e, text));
    EXPECT_EQ(0, text.Length());
}

TEST(DataStreamOperations, ReadCountedText) {
    // Hex escapes are split from "abc" in the literals because a, b and c are hex digits and would
    // be absorbed. The huge length is 0x7FFFFFF0, close to the int32 limit, with three bytes
    // behind it.
    struct Case {
        std::string bytes;
        bool result;
        std::string text;
    } cases[] = {
        {std::string("\3\0\0\0abcX", 8), true, "abc"},
        {std::string("\0\0\0\0abc", 7), true, ""},
        {std::string("\xFF\xFF\xFF\xFF" "abc", 7), false, "old"},  // length -1
        {std::string("\5\0\0\0abc", 7), false, ""},                // runs out: cleared
        {std::string("\3\0", 2), false, "old"},                    // the length itself runs out
        {std::string("\xF0\xFF\xFF\x7F" "abc", 7), false, ""},     // a damaged, huge length
    };
    for (const Case& c : cases) {
        MemoryStream s = StreamOf(c.bytes);
        // The earlier content shows which failures leave the text alone (no usable length) and
        // which clear it (a length that the data cannot meet).
        String text("old");
        EXPECT_EQ(c.result, ReadCountedText(s, text)) << c.bytes.size();
        EXPECT_EQ(c.text, Text(text)) << c.bytes.size();
    }
}

TEST(DataStreamOperations, ReadBlockAppend) {
    MemoryStream s = StreamOf("abcdef");
    String text("x");
    EXPECT_TRUE(ReadBlockAppend(s, &text, 2));
    EXPECT_EQ("xab", Text(text));
    // Zero and negative counts succeed and append nothing, unlike a negative count given to Read.
    EXPECT_TRUE(ReadBlockAppend(s, &text, 0));
    EXPECT_TRUE(ReadBlockAppend(s, &text, -3));
    EXPECT_FALSE(ReadBlockAppend(s, nullptr, 2));
    // Only four bytes remain for the nine requested, so the text must shrink back to its earlier
    // three, terminator included.
    EXPECT_FALSE(ReadBlockAppend(s, &text, 9));  // fails: the appended bytes go again
    EXPECT_EQ("xab", Text(text));
    EXPECT_EQ(0, text.CStr()[3]);
}

TEST(DataStreamOperations, Writers) {
    RecordingWriter w;
    EXPECT_TRUE(WriteText(w, "abc"));
    // Null and empty texts count as success without reaching the writer, so they leave no entry in
    // sizes.
    EXPECT_TRUE(WriteText(w, nullptr));
    EXPECT_TRUE(WriteText(w, ""));
    EXPECT_TRUE(WriteString(w, String(std::string("d\0e", 3).c_str(), 3)));
    EXPECT_TRUE(WriteString(w, String()));
    EXPECT_TRUE(WriteFormatted(w, "[%d|%s]", 42, "f"));
    // Both parts are joined into a single write of 4 bytes; an empty first part leaves a write of
    // 1.
    EXPECT_TRUE(WriteTwoTexts(w, String("gh"), String("ij")));
    EXPECT_TRUE(WriteTwoTexts(w, String(), String("k")));
    EXPECT_TRUE(WriteTwoTexts(w, String(), String()));
    EXPECT_EQ(std::string("abcd\0e[42|f]ghijk", 17), w.data);
    EXPECT_EQ((std::vector<int32>{3, 3, 6, 4, 1}), w.sizes);  // one write per call with bytes
}

TEST(DataStreamOperations, WriteRepeatedWritesPiecesOfAtMost1024) {
    RecordingWriter w;
    EXPECT_TRUE(WriteRepeated(w, 0x5A, 2500));
    EXPECT_EQ((std::vector<int32>{1024, 1024, 452}), w.sizes);
    EXPECT_EQ(std::string(2500, 0x5A), w.data);

    RecordingWriter one;
    EXPECT_TRUE(WriteRepeated(one, 0, 1024));
    EXPECT_EQ((std::vector<int32>{1024}), one.sizes);
    // Unlike an empty Write, a repeat count of 0 is refused.
    EXPECT_FALSE(WriteRepeated(one, 0, 0));
    EXPECT_FALSE(WriteRepeated(one, 0, -1));

    RecordingWriter failing;
    failing.failAt = 2;
    // 5000 bytes would take five pieces; the refusal of the second must end the loop.
    EXPECT_FALSE(WriteRepeated(failing, 1, 5000));
    EXPECT_EQ(2u, failing.sizes.size()) << "stops at the failed write";

    MemoryStream s;
    EXPECT_TRUE(WriteRepeated(s, 'z', 3000));
    EXPECT_EQ(std::string(3000, 'z'), Text(s.Buffer()));
}

TEST(DataStreamOperations, TypedLittleEndianReadsAndZerosWhenTheDataRunsOut) {
    double real = -2.5;
    std::string bytes("\x01\x00"            // flag byte, flag byte
                      "\xFE\xFF"            // 16-bit 0xFFFE
                      "\xFE\xFF\xFF\xFF"    // 32-bit -2
                      "\x78\x56\x34\x12"    // 32-bit unsigned
                      "\x01\x02\x03\x04\x05\x06\x07\x88",  // 64-bit
                      20);
    // The double is copied in the host's own byte order, so this expectation holds on a
    // little-endian machine with 8-byte doubles.
    bytes.append(reinterpret_cast<const char*>(&real), 8);
    bytes.append("\x07\x00", 2);  // a 32-bit value with only two bytes left
    MemoryStream s = StreamOf(bytes);
    EXPECT_TRUE(ReadFlagByte(s));
    EXPECT_FALSE(ReadFlagByte(s));
    // The same leading bytes FE FF give 65534 here and, widened with FF FF, -2 in the signed read
    // below, so the 16-bit value must not be sign-extended.
    EXPECT_EQ(0xFFFE, ReadUInt16(s));
    EXPECT_EQ(-2, ReadInt32(s));
    EXPECT_EQ(0x12345678u, ReadUInt32(s));
    EXPECT_EQ(0x8807060504030201ULL, ReadUInt64(s));
    EXPECT_EQ(-2.5, ReadReal(s));
    EXPECT_EQ(7, ReadInt32(s));  // the two missing bytes read as zeros
    // At the end the typed readers return zero or false with no error of their own, so a missing
    // value looks like a stored zero.
    EXPECT_EQ(0u, ReadUInt64(s));
    EXPECT_FALSE(ReadFlagByte(s));
    EXPECT_FALSE(s.HasMore());
}

}  // namespace
