// The byte string: storage and growth rules, editing, comparing, searching,
// line handling, taking apart and number texts. Every case that edits a
// string also checks the storage invariants (two zero bytes after the text,
// no storage for an empty text).
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/String.h"

namespace {

// As a count it means all that is left of the text. The storage tests also use it as a length too
// large to allocate.
const int32 ToEnd = String::ToEnd;

// A String from a std::string, zero bytes included.
String Bytes(const std::string& text) { return String(text.data(), static_cast<int32>(text.size())); }
// Copies by length, not up to the first zero byte, so comparisons also see zero bytes inside the
// text and whatever follows them.
std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// The storage rules every operation must leave behind.
::testing::AssertionResult Sound(const String& s) {
    // An empty text has a null Data() and no capacity, yet CStr() must still point at a readable
    // zero byte. Returning here also keeps the checks below from reading through the null pointer.
    if (s.Length() == 0) {
        if (s.Data() != nullptr || s.Capacity() != 0) return ::testing::AssertionFailure() << "empty text keeps storage";
        if (s.CStr() == nullptr || s.CStr()[0] != 0) return ::testing::AssertionFailure() << "CStr of empty string";
        return ::testing::AssertionSuccess();
    }
    if (s.Data() == nullptr) return ::testing::AssertionFailure() << "text without storage";
    // Capacity counts the two zero bytes, so "abc" needs at least 5. This has to hold before the
    // next check may read Data()[Length() + 1].
    if (s.Capacity() < s.Length() + 2) return ::testing::AssertionFailure() << "capacity " << s.Capacity() << " for " << s.Length();
    if (s.Data()[s.Length()] != 0 || s.Data()[s.Length() + 1] != 0)
        return ::testing::AssertionFailure() << "missing zero bytes after the text";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Storage

TEST(StringStorage, GrowthSizesAndWhenTheBlockIsKept) {
    String s;
    s.Assign("0123456789", 10);
    // 10 bytes of text plus the two zero bytes; a short text gets no further slack.
    EXPECT_EQ(12, s.Capacity());

    // SetLength(from) sets the starting block, SetLength(to) then keeps or replaces it. From 100
    // the block is 140: 138 + 2 fits, 139 + 2 does not and gives 139 + 40 = 179. From 2000 it is
    // 2040: at 1100 only 940 bytes are free and it stays, at 1000 it would be 1040 and it is
    // replaced. 20001 would fit into 24096, but 4095 free bytes are too many, so it becomes 20001
    // + 4096.
    struct Case {
        int32 from, to, capacityAfter;
    } cases[] = {
        {100, 138, 140},    // still fits
        {100, 139, 179},    // one more than fits: regrown
        {2000, 1100, 2040}, // less than 1,024 bytes would stay free
        {2000, 1000, 1040}, // more than 1,024 bytes would stay free
        {10, 63, 65},       // below 64: two bytes of slack
        {10, 64, 104},      // 64 and up: 40 bytes
        {10, 16383, 16423},
        {10, 16384, 20480}, // 16 KiB and up: 4,096 bytes
        {20000, 20001, 24097},
    };
    for (const Case& c : cases) {
        String t;
        t.SetLength(c.from);
        // A known byte in every position lets the last check of the loop tell kept contents from
        // new, unset bytes.
        t.Fill('x');
        t.SetLength(c.to);
        EXPECT_EQ(c.capacityAfter, t.Capacity()) << c.from << " -> " << c.to;
        EXPECT_EQ(c.to, t.Length());
        EXPECT_TRUE(Sound(t));
        // Looks at the last byte that both lengths share: index 99 for 100 -> 138, index 999 for
        // 2000 -> 1000.
        EXPECT_EQ('x', t.CharAt(std::min(c.from, c.to) - 1)) << "contents kept";
    }
}

// Each edit leaves nothing of "aaaaa", by a different route: negative lengths count as zero,
// counts beyond the text are cut to it, and a Mid that starts past the end empties its target even
// when that is the string itself.
TEST(StringStorage, EveryWayToAnEmptyTextFreesTheStorage) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*edit)(String&);
    } cases[] = {
        {"SetLength(0)", [](String& s) { s.SetLength(0); }},
        {"SetLength(-3)", [](String& s) { s.SetLength(-3); }},
        {"SetLengthReserve(0)", [](String& s) { s.SetLengthReserve(0, 100); }},
        {"Erase all", [](String& s) { s.Erase(0, ToEnd); }},
        {"EraseFrom(0)", [](String& s) { s.EraseFrom(0); }},
        {"RemoveFirst", [](String& s) { s.RemoveFirst(99); }},
        {"RemoveLast", [](String& s) { s.RemoveLast(5); }},
        {"KeepRange empty", [](String& s) { s.KeepRange(2, 0); }},
        {"Assign empty", [](String& s) { s.Assign(""); }},
        {"Assign null", [](String& s) { s.Assign(nullptr, 3); }},
        {"ReplaceAll everything", [](String& s) { s.ReplaceAll("a", ""); }},
        {"RemoveChars", [](String& s) { s.RemoveChars("a \t"); }},
        {"RemoveTrailingRun", [](String& s) { s.RemoveTrailingRun('a'); }},
        {"TrimLeft", [](String& s) { s.TrimLeft("a"); }},
        {"Mid onto itself", [](String& s) { s.Mid(s, 9, 2); }},
        {"AssignFormat empty", [](String& s) { s.AssignFormat("%s", ""); }},
    };
    for (const Case& c : cases) {
        String s("aaaaa");
        c.edit(s);
        EXPECT_EQ(0, s.Length()) << c.name;
        EXPECT_TRUE(Sound(s)) << c.name;
    }
    String blank(" \t\r\n ");
    // Trim returns the number of bytes removed. Here that is all five: space, tab, carriage
    // return, line feed, space.
    EXPECT_EQ(5, blank.Trim());
    EXPECT_TRUE(Sound(blank));
}

TEST(StringStorage, SetLengthReserveGrowsWithRoomAndNeverShrinks) {
    String s;
    // The reserve is added to the length: 10 + 100 = 110. The two zero bytes lie inside the
    // reserve and are not added on top.
    s.SetLengthReserve(10, 100);
    EXPECT_EQ(110, s.Capacity());
    s.SetLengthReserve(5, 100);
    EXPECT_EQ(110, s.Capacity());
    EXPECT_EQ(5, s.Length());
    EXPECT_TRUE(Sound(s));
    // 108 + 2 fills the block of 110 exactly, so this is the longest text it can hold.
    s.SetLengthReserve(108, 0);  // still fits
    EXPECT_EQ(110, s.Capacity());
    // A reserve of 1 would leave room for only one zero byte, so it is raised to two: 200 + 2 =
    // 202.
    s.SetLengthReserve(200, 1);  // at least two bytes beyond the text
    EXPECT_EQ(202, s.Capacity());
    EXPECT_TRUE(Sound(s));
}

TEST(StringStorage, EnsureLengthGrowsInPlaceUntilTheBlockIsFull) {
    String s;
    s.SetLength(100);  // block of 140
    s.Fill('a');
    // The result tells whether the block had to be regrown, not whether the length changed. A
    // shorter request such as 50 leaves both the text and the block alone.
    EXPECT_FALSE(s.EnsureLength(50));
    EXPECT_EQ(100, s.Length());
    // The length does change here, from 100 to 120, but 122 bytes fit into the 140, so the answer
    // is still false.
    EXPECT_FALSE(s.EnsureLength(120));
    EXPECT_EQ(120, s.Length());
    EXPECT_EQ(140, s.Capacity());
    EXPECT_TRUE(Sound(s));
    // 139 + 2 = 141 is one byte more than the block holds, so it is regrown to 139 + 40 = 179.
    EXPECT_TRUE(s.EnsureLength(139));
    EXPECT_EQ(179, s.Capacity());
    EXPECT_EQ(139, s.Length());

    String r;
    EXPECT_TRUE(r.EnsureLengthReserve(10, 1000));
    EXPECT_EQ(1010, r.Capacity());
    // 900 + 2 fits into 1010. The reserve of 1000 counts only when a new block is needed; it does
    // not force one.
    EXPECT_FALSE(r.EnsureLengthReserve(900, 1000));
    EXPECT_EQ(900, r.Length());
    EXPECT_EQ(1010, r.Capacity());
    EXPECT_TRUE(Sound(r));
}

TEST(StringStorage, TryOperationsRefuseImpossibleSizesAndLeaveTheStringAlone) {
    String s("abc");
    // Remembered so that the checks below can show that a refused request leaves the very same
    // block in place, not just equal text.
    const char* before = s.Data();
    // Both lengths leave no room for the two zero bytes, and the Try forms answer false where
    // SetLength would end the process.
    EXPECT_FALSE(s.TrySetLength(ToEnd));
    EXPECT_FALSE(s.TrySetLengthExact(ToEnd - 1));
    // 3 bytes of text plus ToEnd - 2 would make ToEnd + 1, so the sum has to be checked before it
    // is used as a size.
    EXPECT_EQ(nullptr, s.TryAppendSpace(ToEnd - 2));
    EXPECT_EQ(nullptr, s.TryAppendSpace(-1));
    EXPECT_EQ("abc", Text(s));
    EXPECT_EQ(before, s.Data());
    EXPECT_TRUE(Sound(s));

    EXPECT_TRUE(s.TrySetLengthExact(6));
    // The exact form adds only the two zero bytes, 6 + 2 = 8.
    EXPECT_EQ(8, s.Capacity());
    // The result points at the first new byte, index 6, which was the old end of the text. The
    // length already includes the new space, so the caller has to fill it.
    char* space = s.TryAppendSpace(2);
    ASSERT_NE(nullptr, space);
    EXPECT_EQ(s.Data() + 6, space);
    EXPECT_EQ(8, s.Length());
}

TEST(StringStorage, SizesNearTheLimitEndInTheOutOfMemoryReportNotAWrap) {
    EXPECT_EXIT(
        {
            String s;
            s.SetLength(ToEnd);
        },
        testing::ExitedWithCode(1), "Out Of Memory");
    // The length asked for is reasonable on neither side alone: 3 + (ToEnd - 2) passes ToEnd by
    // one, and a wrapped sum would look like a small size.
    EXPECT_EXIT(
        {
            String s("abc");
            s.AppendSpace(ToEnd - 2);
        },
        testing::ExitedWithCode(1), "Out Of Memory");
    // The length by itself stays below ToEnd; only adding the reserve of 8192 goes beyond it.
    EXPECT_EXIT(
        {
            String s;
            s.SetLengthReserve(ToEnd - 10, 8192);
        },
        testing::ExitedWithCode(1), "Out Of Memory");
    // 6 + (ToEnd - 3) is ToEnd + 3. The source holds just "x", so the size must be rejected before
    // any byte is copied from it.
    EXPECT_EXIT(
        {
            String s("abcdef");
            s.Splice(3, 0, "x", ToEnd - 3);
        },
        testing::ExitedWithCode(1), "Out Of Memory");
}

TEST(StringStorage, SyncLengthStopsAtTheFirstZeroByteOrTheBlockEnd) {
    String s;
    s.SetLength(20);
    // 12 bytes are "hello", a zero byte, "world" and the closing zero. SyncLength has to stop at
    // the first zero, at 5, and "world" is no longer part of the text.
    memcpy(s.Data(), "hello\0world", 12);
    EXPECT_EQ(5, s.SyncLength());
    EXPECT_EQ("hello", Text(s));
    // Only the length is corrected; the block of 20 + 2 bytes is not shrunk.
    EXPECT_EQ(22, s.Capacity());

    // Overwrites the whole block, the two zero bytes included, so there is no zero left to find.
    // SyncLength must then stop two bytes before the end of the block, at 22 - 2 = 20, and put the
    // zero bytes back.
    memset(s.Data(), 'x', static_cast<size_t>(s.Capacity()));
    EXPECT_EQ(20, s.SyncLength());
    EXPECT_TRUE(Sound(s));

    String empty;
    EXPECT_EQ(0, empty.SyncLength());
}

TEST(StringStorage, DetachAdoptMoveAndSwapHandOverBlocks) {
    String s("abc");
    // The string gives up its block and is empty afterwards; the caller owns the block until Adopt
    // takes it over below.
    char* block = s.Detach();
    EXPECT_TRUE(Sound(s));
    EXPECT_STREQ("abc", block);

    String t;
    // Takes the block without being told its size, so the capacity is counted as length + 2 = 4.
    // The 'c' at index 2 must be overwritten by a zero byte for Sound to pass.
    t.Adopt(block, 2);
    EXPECT_EQ("ab", Text(t));
    EXPECT_EQ(4, t.Capacity());
    EXPECT_TRUE(Sound(t));

    String u;
    u.Adopt(static_cast<char*>(malloc(5)), 0);  // freed, string stays empty
    EXPECT_TRUE(Sound(u));
    // A null block with a length of 5 must give an empty string, not a length without storage.
    u.Adopt(nullptr, 5);
    EXPECT_TRUE(Sound(u));

    String v("other");
    // Replaces "other" with the block of t and leaves t empty, as a valid string without storage.
    v.MoveFrom(t);
    EXPECT_EQ("ab", Text(v));
    EXPECT_TRUE(Sound(t));
    String w("xyz");
    v.Swap(w);
    EXPECT_EQ("xyz", Text(v));
    EXPECT_EQ("ab", Text(w));

    // The cast does what std::move does. w is looked at afterwards on purpose: a moved-from string
    // must be a valid empty one.
    String moved(static_cast<String&&>(w));
    EXPECT_EQ("ab", Text(moved));
    EXPECT_TRUE(Sound(w));
}

TEST(StringStorage, CopiesNeverShareStorage) {
    String a("text");
    String b(a);
    String c;
    c = a;
    EXPECT_NE(a.Data(), b.Data());
    EXPECT_NE(a.Data(), c.Data());
    // Writes through a reference into the block of b; if the copy shared its block, a would change
    // to "next" as well.
    b.CharRef(0) = 'n';
    EXPECT_EQ("text", Text(a));
    const String& alias = a;
    // Assigning a string to itself must not free the text before it is copied.
    a = alias;
    EXPECT_EQ("text", Text(a));
}

// ---------------------------------------------------------------------------
// Assignment

TEST(StringAssign, FromItsOwnStorage) {
    String s("hello world");
    // The source lies in the block that is being assigned to, so its bytes must be read before
    // that block is freed or overwritten. 5 + 2 gives the capacity of 7.
    s.Assign(s.PointerAt(6), 5);
    EXPECT_EQ("world", Text(s));
    EXPECT_EQ(7, s.Capacity());
    EXPECT_TRUE(Sound(s));

    const char* block = s.Data();
    s.Assign(s.Data(), s.Length());  // the whole text: nothing happens
    EXPECT_EQ(block, s.Data());
    EXPECT_EQ("world", Text(s));

    // Without a count the source runs up to the zero byte, so index 1 of "world" gives "orld".
    s.Assign(s.PointerAt(1));  // a C string inside the text
    EXPECT_EQ("orld", Text(s));
}

TEST(StringAssign, BoundedAndFromLists) {
    String s;
    // The count is an upper limit: "abcdef" is cut to 3 bytes, while "ab" ends at its own zero
    // byte even though 10 are allowed. A null source gives an empty text.
    s.AssignBounded("abcdef", 3);
    EXPECT_EQ("abc", Text(s));
    s.AssignBounded("ab", 10);
    EXPECT_EQ("ab", Text(s));
    s.AssignBounded(nullptr, 10);
    EXPECT_TRUE(Sound(s));

    String t("x");
    // Only the null pointer ends a list. The empty string in the middle adds nothing, and "bc"
    // after it is still taken.
    const char* list[] = {"a", "", "bc", nullptr};
    t.AppendAll(list);
    EXPECT_EQ("xabc", Text(t));
    // 4 bytes of text, "xabc", plus a reserve of 8192 that list appends leave for further ones.
    EXPECT_EQ(4 + 8192, t.Capacity());
    EXPECT_TRUE(Sound(t));
    t.AssignAll(list);
    EXPECT_EQ("abc", Text(t));
    // A list with no entries assigns an empty text and so frees the block of t.
    const char* none[] = {nullptr};
    t.AssignAll(none);
    EXPECT_TRUE(Sound(t));
}

TEST(StringAssign, ListsMayNameTheStringItself) {
    String s("ab");
    // Two entries point into the block of s, which may move when the text grows. Both must still
    // read the old "ab", which gives "ab" + "ab" + "-" + "ab".
    const char* twice[] = {s.CStr(), "-", s.CStr(), nullptr};
    s.AppendAll(twice);
    EXPECT_EQ("abab-ab", Text(s));
    EXPECT_TRUE(Sound(s));

    String q("path");
    // AssignAll replaces the text that the middle entry points at, so the new text must be
    // complete before the old one goes away.
    const char* quoted[] = {"\"", q.CStr(), "\"", nullptr};
    q.AssignAll(quoted);
    EXPECT_EQ("\"path\"", Text(q));
    EXPECT_TRUE(Sound(q));
}

// ---------------------------------------------------------------------------
// Access

TEST(StringAccess, ValuesInsideTheTextAndHarmlessMissesOutside) {
    String s = Bytes(std::string("\x01\x02\x03\x04\x05", 5));
    // The lowest byte comes first: bytes 01 02 03 04 read as 0x04030201. Index 1 is the last that
    // has four bytes, and a read from an odd position must work too.
    EXPECT_EQ(0x04030201, s.Int32At(0));
    EXPECT_EQ(0x05040302, s.Int32At(1));
    // Index 2 would need bytes 2 to 5, but the text ends at 4. A miss gives -1, the same value
    // that four FF bytes inside the text would give.
    EXPECT_EQ(-1, s.Int32At(2));
    EXPECT_EQ(-1, s.Int32At(-1));
    EXPECT_EQ(0x0504, s.UInt16At(3));
    // The 16-bit miss value is 0xFFFF, because the result is unsigned; two bytes are needed and
    // index 4 has one.
    EXPECT_EQ(0xFFFF, s.UInt16At(4));
    EXPECT_EQ(0xFFFF, s.UInt16At(-1));

    // Replaces bytes 1 to 4 with 44 33 22 11 and leaves byte 0 and the length alone.
    EXPECT_TRUE(s.SetInt32At(1, 0x11223344));
    EXPECT_EQ(std::string("\x01\x44\x33\x22\x11", 5), Text(s));
    EXPECT_FALSE(s.SetInt32At(2, 7));
    // -2 is 0xFFFE in 16 bits, stored as FE FF at indexes 3 and 4.
    EXPECT_TRUE(s.SetInt16At(3, -2));
    EXPECT_EQ(std::string("\x01\x44\x33\xFE\xFF", 5), Text(s));
    EXPECT_FALSE(s.SetInt16At(4, 1));
    EXPECT_FALSE(s.SetInt16At(-1, 1));

    EXPECT_EQ(0, s.CharAt(5));
    EXPECT_EQ(0, s.CharAt(-1));
    // CharAt(5) reads as 0, but there is no pointer to index 5 although a zero byte is stored
    // there: only positions inside the text have one.
    EXPECT_EQ(nullptr, s.PointerAt(5));
    EXPECT_EQ(s.Data() + 4, s.PointerAt(4));
    s.Fill('z');
    EXPECT_EQ("zzzzz", Text(s));

    String empty;
    EXPECT_EQ(nullptr, empty.PointerAt(0));
    EXPECT_STREQ("", empty.CStr());
}

// ---------------------------------------------------------------------------
// Splice and what is built on it

TEST(StringSplice, InsertsRemovesAndRefuses) {
    struct Case {
        const char* text;
        int32 pos, removeCount;
        const char* bytes;
        int32 n;
        // False means refused, with the text unchanged. That covers a call with nothing to remove
        // and nothing to insert, and a negative byte count, which is refused even when there is
        // something to remove.
        bool result;
        const char* after;
    } cases[] = {
        {"hello", 5, 0, "!", 1, true, "hello!"},
        {"hello", 0, 0, ">", 1, true, ">hello"},
        {"hello", 1, 3, "EY", 2, true, "hEYo"},
        {"hello", 1, 1, "ABC", 3, true, "hABCllo"},
        {"hello", 1, 99, "i", 1, true, "hi"},
        {"hello", 0, 2, nullptr, 5, true, "llo"},  // null bytes count as none
        {"hello", 2, -3, "XY", 2, true, "heXYllo"},
        {"hello", 0, 5, "", 0, true, ""},
        {"", 0, 0, "ab", 2, true, "ab"},
        {"hello", 6, 0, "!", 1, false, "hello"},
        {"hello", -1, 0, "!", 1, false, "hello"},
        {"hello", 2, 0, nullptr, 0, false, "hello"},
        {"hello", 2, 0, "x", 0, false, "hello"},
        {"hello", 2, 0, "x", -1, false, "hello"},
        {"hello", 2, 2, "x", -1, false, "hello"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.result, s.Splice(c.pos, c.removeCount, c.bytes, c.n)) << c.text << " at " << c.pos;
        EXPECT_EQ(c.after, Text(s)) << c.text << " at " << c.pos;
        EXPECT_TRUE(Sound(s));
    }
}

TEST(StringSplice, SourceInsideItsOwnStorageCopiesTheRightBytes) {
    String s("abcdef");
    // Making room at index 1 moves "ef" from index 4 to 6, so the source has to be followed or
    // copied first: "a" + "ef" + "bcdef".
    EXPECT_TRUE(s.Splice(1, 0, s.PointerAt(4), 2));  // own tail into the middle
    EXPECT_EQ("aefbcdef", Text(s));

    String r("0123456789");
    // Indexes 2 to 6 are removed while the source is 5 to 8, "5678", half inside and half behind
    // them: "01" + "5678" + "789".
    EXPECT_TRUE(r.Splice(2, 5, r.PointerAt(5), 4));  // source overlaps the removed range
    EXPECT_EQ("015678789", Text(r));

    String big(std::string(300, 'a').c_str());
    big.Append(std::string(300, 'b').c_str());
    // The source is the last 300 bytes, up to the zero byte. Growing from 600 to 900 bytes can
    // move the block while the source still points into it.
    big.Insert(0, big.PointerAt(300));
    EXPECT_EQ(std::string(300, 'b') + std::string(300, 'a') + std::string(300, 'b'), Text(big));

    String d("abc");
    // The length of the source must be taken before the append, as it is the same string that
    // grows.
    d.Append(d);
    EXPECT_EQ("abcabc", Text(d));
    String i("abc");
    // The insertion point splits the source: 'a' lies before it and "bc" is shifted behind it. The
    // inserted bytes must still be "abc".
    i.Insert(1, i);
    EXPECT_EQ("aabcbc", Text(i));
    EXPECT_TRUE(Sound(i));
}

TEST(StringSplice, AppendingInsertingAndSurrounding) {
    String s("b");
    s.Append('c');
    s.Append("de");
    s.Append(String("f"));
    // The count limits the source to "gh"; the 'X' is not taken.
    s.Append("ghX", 2);
    s.Prepend('a');
    s.Insert(99, "no");  // past the end: refused
    s.Insert(1, "-");
    EXPECT_EQ("a-bcdefgh", Text(s));

    String q("C:\\Program Files");
    q.Quote();
    EXPECT_EQ("\"C:\\Program Files\"", Text(q));
    String e;
    // An empty text has no storage, yet quoting it must produce the two quote marks.
    e.Quote();
    EXPECT_EQ("\"\"", Text(e));
    String w("x");
    w.SurroundWith('%');
    EXPECT_EQ("%x%", Text(w));

    String l("path");
    // True means the character was added. The second call finds it in place and must not double
    // it.
    EXPECT_TRUE(l.EnsureLeadingChar('\\'));
    EXPECT_FALSE(l.EnsureLeadingChar('\\'));
    EXPECT_EQ("\\path", Text(l));

    String n;
    n.AppendInt(-12);
    n.AppendLine(" items");
    EXPECT_EQ("-12 items\r\n", Text(n));

    EXPECT_EQ("ab", Text(String("a") + 'b'));
    EXPECT_EQ("abc", Text(String("a") + "bc"));
    EXPECT_EQ("abc", Text(String("ab") + String("c")));
    // A literal on the left cannot call a member of String, so this order needs an operator of its
    // own.
    EXPECT_EQ("abc", Text("a" + String("bc")));
}

// ---------------------------------------------------------------------------
// Formatting

TEST(StringFormat, ConversionsGiveTheSameTextsOnEveryCLibrary) {
    EXPECT_EQ("-42", Text(String::FromInt(-42)));
    // The magnitude 2147483648 does not fit into an int, so turning the sign first would overflow.
    // The 64-bit minimum below has the same problem.
    EXPECT_EQ("-2147483648", Text(String::FromInt(INT_MIN)));
    EXPECT_EQ("1234567890123", Text(String::FromInt64(1234567890123LL)));
    EXPECT_EQ("-9223372036854775808", Text(String::FromInt64(INT64_MIN)));
    EXPECT_EQ("0000BEEF", Text(String::Format("%08X", 0xBEEFu)));
    EXPECT_EQ("DEADBEEF", Text(String::Format("%08X", 0xDEADBEEFu)));
    // The PRI macros supply the length prefix for 64-bit values, which differs between platforms;
    // the casts make the argument match it.
    EXPECT_EQ("123456789ABCDEF0", Text(String::Format("%" PRIX64, static_cast<uint64>(0x123456789ABCDEF0ULL))));
    EXPECT_EQ("-5000000000", Text(String::Format("%" PRId64, static_cast<int64>(-5000000000LL))));
    EXPECT_EQ("18446744073709551615", Text(String::Format("%" PRIu64, UINT64_MAX)));
    EXPECT_EQ("0.33", Text(String::Format("%.2f", 1.0 / 3)));
    // The quotient is about 1023.999, so rounding to two places has to carry through all digits up
    // to 1024.00.
    EXPECT_EQ("1024.00", Text(String::Format("%.2f", 1048575 / 1024.0)));
    EXPECT_EQ("2.50 MB", Text(String::Format("%.2f MB", 2.5)));
    // The double nearest to 0.05 is slightly larger than 0.05, so correct rounding gives 0.1 and
    // not 0.0.
    EXPECT_EQ("0.1", Text(String::Format("%.1f", 0.05)));
    EXPECT_EQ("-3.142", Text(String::Format("%.3f", -3.14159)));
    EXPECT_EQ("[  ab|ab  |x|%]", Text(String::Format("[%4s|%-4s|%c|%%]", "ab", "ab", 'x')));
    // The sign counts towards the width of three, which leaves -7 a single padding zero.
    EXPECT_EQ("007 -07", Text(String::Format("%03d %03d", 7, -7)));
}

TEST(StringFormat, AppendsAssignsAndHasNoFixedLimit) {
    String s("x=");
    s.AppendFormat("%d,%s", 5, "y");
    EXPECT_EQ("x=5,y", Text(s));
    s.AssignFormat("%u", 7u);
    EXPECT_EQ("7", Text(s));
    EXPECT_TRUE(Sound(s));

    // 100,000 bytes are far more than a fixed work buffer would hold, so the length of the result
    // has to be found before or while formatting.
    std::string big(100000, 'q');
    String b;
    b.AppendFormat("<%s>", big.c_str());
    EXPECT_EQ("<" + big + ">", Text(b));
    EXPECT_TRUE(Sound(b));
}

TEST(StringFormat, ArgumentsMayBeTheStringItself) {
    String s("dir");
    // The argument points at the text that is being replaced, so formatting must finish before the
    // old text is overwritten or freed.
    s.AssignFormat("%s\\%s", s.CStr(), "file");
    EXPECT_EQ("dir\\file", Text(s));
    s.AppendFormat("|%s", s.CStr());
    EXPECT_EQ("dir\\file|dir\\file", Text(s));
    std::string big(5000, 'k');
    String b(big.c_str());
    // Doubling 5,000 bytes needs a larger block; the argument must stay readable until it has been
    // copied.
    b.AppendFormat("%s", b.CStr());
    EXPECT_EQ(big + big, Text(b));
    EXPECT_TRUE(Sound(b));
}

// ---------------------------------------------------------------------------
// Lines

TEST(StringLines, CountTrailingLineBreaks) {
    struct Case {
        const char* text;
        int32 count;
    } cases[] = {
        {"", 0},          {"x", 0},          {"x\r\n", 1},     {"x\n\r", 1},  {"x\r\n\n\r", 2},
        {"x\n\n", 2},     {"x\r\r", 2},      {"\r\n\r\n", 2},  {"x\r\n\r", 2}, {"\r\nx", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.count, String(c.text).CountTrailingLineBreaks()) << Text(String(c.text));
}

TEST(StringLines, EnsureLineBreaks) {
    String e;
    EXPECT_TRUE(e.EnsureLineBreak());
    EXPECT_EQ("\r\n", Text(e));
    String a("a\n");
    // Any kind of break at the end is enough: "a\n" gets nothing added and its "\n" is not turned
    // into "\r\n".
    EXPECT_FALSE(a.EnsureLineBreak());
    String b("a");
    EXPECT_TRUE(b.EnsureLineBreak());
    EXPECT_EQ("a\r\n", Text(b));

    struct Case {
        const char* text;
        int32 n;
        const char* after;
    } cases[] = {
        {"x\r\n", 2, "x\r\n\r\n"},
        {"x", 2, "x\r\n\r\n"},
        {"x\n\n", 2, "x\n\n"},
        {"x\r\n\r\n\r\n", 2, "x\r\n\r\n\r\n"},
        {"", 1, "\r\n"},
        {"x", 0, "x"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        // The count is a minimum. "x\r\n" has one break and gets one more, "x\n\n" keeps its two
        // as they are, and three stay three when two are asked for.
        s.EnsureTrailingLineBreaks(c.n);
        EXPECT_EQ(c.after, Text(s)) << c.n;
    }
}

// Only breaks that are not yet "\r\n" count as changes, so the first text has four breaks but
// three changes. "\n\r\n" is read from the left as the pair "\n\r" and a single "\n", which makes
// two.
TEST(StringLines, NormalizeAndReplaceLineBreaks) {
    struct Case {
        const char* text;
        const char* normalized;
        int32 changes;
    } cases[] = {
        {"a\nb\rc\n\rd\r\ne", "a\r\nb\r\nc\r\nd\r\ne", 3},
        {"a\r\nb", "a\r\nb", 0},
        {"\n", "\r\n", 1},
        {"\n\r\n", "\r\n\r\n", 2},
        {"\r\r", "\r\n\r\n", 2},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.changes, s.NormalizeLineBreaks()) << Text(String(c.text));
        EXPECT_EQ(c.normalized, Text(s));
        EXPECT_TRUE(Sound(s));
    }

    String r("a\r\nb\nc\n\rd\re");
    // Here each break counts, the "\r\n" too, and a pair is replaced once, not once per character.
    EXPECT_EQ(4, r.ReplaceLineBreaks(" | "));
    EXPECT_EQ("a | b | c | d | e", Text(r));
    String gone("\r\n");
    // The break was the whole text, so replacing it with nothing must also free the storage.
    EXPECT_EQ(1, gone.ReplaceLineBreaks(""));
    EXPECT_TRUE(Sound(gone));
    String none("abc");
    EXPECT_EQ(0, none.ReplaceLineBreaks(" "));
    EXPECT_EQ("abc", Text(none));
}

TEST(StringLines, FindLineEnd) {
    const int Q = String::SkipQuoted, I = String::BreakIndex, E = String::EndIsBreak;
    struct Case {
        const char* text;
        int32 start;
        int flags;
        int32 result;
    } cases[] = {
        {"ab\r\ncd", 0, 0, 4},        {"ab\r\ncd", 0, I, 2},       {"ab\ncd", 0, 0, 3},
        {"ab\n\rcd", 0, 0, 4},        {"ab\r\rcd", 0, 0, 3},       {"ab\r\ncd\n", 4, 0, 7},
        {"abcd", 0, 0, -1},           {"abcd", 0, E, 4},           {"ab\r\n", 4, 0, -1},
        {"ab\r\n", 4, E, 4},          {"ab\r\n", -1, 0, -1},       {"a\"b\nc\"\nd", 0, Q, 7},
        {"a\"b\nc\"\nd", 0, 0, 4},    {"a\"b\nc", 0, Q, -1},       {"a\"b\nc", 0, Q | E, 5},
        {"a\"b\nc\"\nd", 0, Q | I, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, String(c.text).FindLineEnd(c.start, c.flags)) << Text(String(c.text)) << " " << c.flags;
}

// A zero byte ends a line just as a break does: "a\0b" gives "a" and leaves "b". In "one\r\rtwo"
// only the first "\r" is taken, since two equal characters are two breaks.
TEST(StringLines, TakeFirstLine) {
    struct Case {
        std::string text, line, rest;
    } cases[] = {
        {"one\r\ntwo", "one", "two"},   {"one", "one", ""},         {"one\n\rtwo", "one", "two"},
        {"one\r\rtwo", "one", "\rtwo"}, {"\r\nx", "", "x"},         {std::string("a\0b", 3), "a", "b"},
        {"", "", ""},                   {"a\nb\nc", "a", "b\nc"},
    };
    for (const Case& c : cases) {
        String s = Bytes(c.text);
        // Filled beforehand, so that a line that should come out empty shows whether the old
        // contents were replaced.
        String line("old");
        s.TakeFirstLine(line);
        EXPECT_EQ(c.line, Text(line)) << c.text;
        EXPECT_EQ(c.rest, Text(s)) << c.text;
        EXPECT_TRUE(Sound(s));
    }
}

// ---------------------------------------------------------------------------
// Removing

TEST(StringRemove, FromTheEnds) {
    struct Case {
        const char* text;
        int32 n;
        int32 removedFirst;
        const char* afterFirst;
        const char* afterLast;
    } cases[] = {
        {"hello", 2, 2, "llo", "hel"},
        {"hi", 5, 2, "", ""},
        {"hi", 0, 0, "hi", "hi"},
        {"hi", -1, 0, "hi", "hi"},
        {"", 3, 0, "", ""},
    };
    // Both ends remove the same number of bytes for the same n, so one expected count serves both.
    // It is the number really removed: 2 for n = 5 on "hi", 0 for a negative n.
    for (const Case& c : cases) {
        String f(c.text), l(c.text);
        EXPECT_EQ(c.removedFirst, f.RemoveFirst(c.n));
        EXPECT_EQ(c.removedFirst, l.RemoveLast(c.n));
        EXPECT_EQ(c.afterFirst, Text(f));
        EXPECT_EQ(c.afterLast, Text(l));
    }
    String b("[x]");
    b.RemoveBothEnds(1);
    EXPECT_EQ("x", Text(b));
    String b2("ab");
    // Two bytes from each end are more than the text has; the second removal finds nothing left
    // and must leave an empty string.
    b2.RemoveBothEnds(2);
    EXPECT_TRUE(Sound(b2));
}

// A range that starts before the text loses the part outside it: start -2 with count 4 covers -2
// to 1 and keeps "01". At the other end 8 with 5 keeps just "89".
TEST(StringRemove, KeepRange) {
    struct Case {
        int32 start, count;
        const char* after;
    } cases[] = {
        {2, 3, "234"}, {8, 5, "89"}, {0, 0, ""}, {3, ToEnd, "3456789"}, {0, 10, "0123456789"}, {-2, 4, "01"},
    };
    for (const Case& c : cases) {
        String s("0123456789");
        s.KeepRange(c.start, c.count);
        EXPECT_EQ(c.after, Text(s)) << c.start << "," << c.count;
        EXPECT_TRUE(Sound(s));
    }
}

TEST(StringRemove, SingleCharsAndRuns) {
    String s("/a///");
    // Only one character goes at each call: "/a///" becomes "a///", then "a//" after the trailing
    // one, and the run removes the last two.
    EXPECT_TRUE(s.RemoveLeadingChar('/'));
    EXPECT_FALSE(s.RemoveLeadingChar('/'));
    EXPECT_TRUE(s.RemoveTrailingChar('/'));
    EXPECT_EQ(2, s.RemoveTrailingRun('/'));
    EXPECT_EQ(0, s.RemoveTrailingRun('/'));
    EXPECT_EQ("a", Text(s));

    String p("ab");
    EXPECT_EQ('a', p.PopFirstChar());
    EXPECT_EQ('b', p.PopFirstChar());
    // An empty text gives 0, so a loop over PopFirstChar cannot tell the end from a zero byte in
    // the text.
    EXPECT_EQ(0, p.PopFirstChar());

    String sign("-x");
    EXPECT_TRUE(sign.RemoveLeadingCharInSet("+-"));
    EXPECT_FALSE(sign.RemoveLeadingCharInSet("+-"));
    EXPECT_FALSE(sign.RemoveLeadingCharInSet(nullptr));
    EXPECT_EQ("x", Text(sign));

    String t("a=b=c");
    // Cuts at the first '=' and drops the '=' with everything behind it.
    EXPECT_TRUE(t.TruncateAtChar('='));
    EXPECT_EQ("a", Text(t));
    EXPECT_FALSE(t.TruncateAtChar('='));
}

TEST(StringRemove, PrefixAndSuffix) {
    struct Case {
        const char* text;
        const char* affix;
        // Limits how much of the affix is compared: with 2, "abX" counts as "ab" and is found at
        // both ends of "abcab". ToEnd takes the whole affix. A limit of 0 or a null affix matches
        // nothing, so the result is false.
        int32 n;
        bool noCase;
        bool prefixResult;
        const char* afterPrefix;
        bool suffixResult;
        const char* afterSuffix;
    } cases[] = {
        {"C:\\Dir", "c:\\", ToEnd, true, true, "Dir", false, "C:\\Dir"},
        {"C:\\Dir", "c:\\", ToEnd, false, false, "C:\\Dir", false, "C:\\Dir"},
        {"file.EXE", ".exe", ToEnd, true, false, "file.EXE", true, "file"},
        {"abcab", "abX", 2, false, true, "cab", true, "abc"},
        {"ab", "abc", ToEnd, false, false, "ab", false, "ab"},
        {"ab", "ab", 0, false, false, "ab", false, "ab"},
        {"ab", nullptr, 2, false, false, "ab", false, "ab"},
        {"ab", "ab", ToEnd, false, true, "", true, ""},
    };
    for (const Case& c : cases) {
        String p(c.text), s(c.text);
        EXPECT_EQ(c.prefixResult, p.RemovePrefix(c.affix, c.n, c.noCase)) << c.text;
        EXPECT_EQ(c.afterPrefix, Text(p));
        EXPECT_EQ(c.suffixResult, s.RemoveSuffix(c.affix, c.n, c.noCase)) << c.text;
        EXPECT_EQ(c.afterSuffix, Text(s));
        EXPECT_TRUE(Sound(p));
        EXPECT_TRUE(Sound(s));
    }
}

// Both ends must carry the character, so "\"x" is left alone. In a text of one quote mark the same
// byte is both ends; it is removed once and the result is true.
TEST(StringRemove, EnclosingAndUnquote) {
    struct Case {
        const char* text;
        bool result;
        const char* after;
    } cases[] = {
        {"\"x\"", true, "x"}, {"\"", true, ""}, {"\"\"", true, ""}, {"\"x", false, "\"x"}, {"", false, ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.result, s.StripEnclosing('"')) << c.text;
        EXPECT_EQ(c.after, Text(s));
        EXPECT_TRUE(Sound(s));
    }
    // White space is trimmed outside the quotes and again inside them: first the spaces and the
    // break go, then the quotes, then the spaces around "a b".
    String u("  \" a b \"\r\n");
    u.Unquote();
    EXPECT_EQ("a b", Text(u));
    String v("plain ");
    // Trimming happens without quotes too.
    v.Unquote();
    EXPECT_EQ("plain", Text(v));
}

TEST(StringRemove, OccurrencesCharsAndReplacedChars) {
    struct Case {
        const char* text;
        const char* find;
        int32 maxCount;
        // The sense is the reverse of the noCase flags used elsewhere: here true means an exact
        // comparison, so with true only the small 'x' goes from "aXbxc".
        bool caseSensitive;
        int32 removed;
        const char* after;
    } cases[] = {
        {"a--b--c", "--", 1, true, 1, "ab--c"},
        {"aXbxc", "x", 99, false, 2, "abc"},
        {"aXbxc", "x", 99, true, 1, "aXbc"},
        {"aaaa", "aa", 9, true, 2, ""},
        {"abc", "", 9, true, 0, "abc"},
        {"abc", "b", 0, true, 0, "abc"},
    };
    // Matches do not overlap, "aaaa" holds "aa" twice, and the count of removals stops at
    // maxCount. An empty search text or a maxCount of 0 removes nothing.
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.removed, s.RemoveOccurrences(c.find, c.maxCount, c.caseSensitive)) << c.text;
        EXPECT_EQ(c.after, Text(s));
        EXPECT_TRUE(Sound(s));
    }

    String r("a-b_c-");
    EXPECT_EQ(3, r.RemoveChars("-_"));
    EXPECT_EQ("abc", Text(r));
    EXPECT_EQ(0, r.RemoveChars(nullptr));

    String p("a/b/C/c");
    EXPECT_EQ(3, p.ReplaceChar('/', '\\'));
    EXPECT_EQ("a\\b\\C\\c", Text(p));
    String q("aAbB");
    // With false as the last argument both 'a' and 'A' are replaced, by the same 'x'.
    EXPECT_EQ(2, q.ReplaceChar('a', 'x', false));
    EXPECT_EQ("xxbB", Text(q));
}

// The search goes on behind the replacement, never inside it; otherwise "b" -> "bb" would not end.
// Matches are taken from the left without overlap, so "aaa" gives "b" and a left-over "a". A null
// replacement counts as empty, while a null or empty search text changes nothing.
TEST(StringRemove, ReplaceAll) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        bool noCase;
        int32 count;
        const char* after;
    } cases[] = {
        {"aaaa", "aa", "b", false, 2, "bb"},
        {"aaa", "aa", "b", false, 1, "ba"},
        {"abc", "b", "bb", false, 1, "abbc"},
        {"abab", "ab", "abab", false, 2, "abababab"},
        {"x%InstallDir%y%installdir%z%INSTALLDIR%", "%InstallDir%", "C:\\P", true, 3, "xC:\\PyC:\\PzC:\\P"},
        {"x%InstallDir%y%installdir%z", "%InstallDir%", "C:\\P", false, 1, "xC:\\Py%installdir%z"},
        {"a.b.c", ".", "", false, 2, "abc"},
        {"a.b.c", ".", nullptr, false, 2, "abc"},
        {"abcabc", "abc", "", false, 2, ""},
        {"hello", "l", "L", false, 2, "heLLo"},
        {"aXa", "a", "123", false, 2, "123X123"},
        {"XaXaaX", "a", "", false, 3, "XXX"},
        {"abc", "", "x", false, 0, "abc"},
        {"abc", nullptr, "x", false, 0, "abc"},
        {"abc", "z", "y", false, 0, "abc"},
        {"", "a", "b", false, 0, ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.count, s.ReplaceAll(c.find, c.replacement, c.noCase)) << c.text << " / " << (c.find ? c.find : "null");
        EXPECT_EQ(c.after, Text(s)) << c.text;
        EXPECT_TRUE(Sound(s));
    }

    // Arguments taken from the string itself.
    String own("abXab");
    // The search text "ab" is the tail of the string itself and would change at the second
    // replacement, so it must be kept apart from the text being edited.
    EXPECT_EQ(2, own.ReplaceAll(own.PointerAt(3), "-"));
    EXPECT_EQ("-X-", Text(own));
    String grow("ab-ab");
    // The replacement is the whole old text. Each "ab" becomes "ab-ab" as it was before the call,
    // with the old '-' between them.
    EXPECT_EQ(2, grow.ReplaceAll("ab", grow.CStr()));
    EXPECT_EQ("ab-ab-ab-ab", Text(grow));
}

// ---------------------------------------------------------------------------
// Trimming and tests

TEST(StringTrim, TrimAndSetTests) {
    String s(" \t x \r\n");
    // Seven bytes less the 'x': three in front and three behind.
    EXPECT_EQ(6, s.Trim());
    EXPECT_EQ("x", Text(s));
    String e;
    EXPECT_EQ(0, e.Trim());
    String l("xxabx");
    // The argument is a set of characters, not a prefix. Trimming stops at the first byte outside
    // it, and a null or empty set trims nothing.
    EXPECT_EQ(2, l.TrimLeft("x"));
    EXPECT_EQ(1, l.TrimRight("x"));
    EXPECT_EQ(0, l.TrimRight(""));
    EXPECT_EQ(0, l.TrimLeft(nullptr));
    EXPECT_EQ("ab", Text(l));

    EXPECT_TRUE(String().IsBlank());
    EXPECT_TRUE(String(" \t\r\n").IsBlank());
    EXPECT_FALSE(String(" a").IsBlank());
    // An empty text passes because no byte in it fails. Code that needs a number must test for an
    // empty text as well.
    EXPECT_TRUE(String().IsAllDigits());
    EXPECT_TRUE(String("0123").IsAllDigits());
    EXPECT_FALSE(String("12a").IsAllDigits());
    EXPECT_FALSE(String("-1").IsAllDigits());
    // A null set counts as an empty one: only an empty text consists of nothing but its
    // characters.
    EXPECT_TRUE(String().ContainsOnly(nullptr));
    EXPECT_FALSE(String("a").ContainsOnly(nullptr));
    EXPECT_TRUE(String("abc").ContainsAnyOf("xc"));
    EXPECT_FALSE(String("abc").ContainsAnyOf("xy"));
    EXPECT_FALSE(String("abc").ContainsAnyOf(nullptr));
    EXPECT_TRUE(String("a b").ContainsWhiteSpace());
    EXPECT_FALSE(String("ab").ContainsWhiteSpace());

    // The signs '@', '[', '`' and '{' stand directly before and after the letter ranges in ASCII,
    // so an off-by-one in a range would change them. The two bytes above 0x7F must not change
    // either.
    String c = Bytes("AbZ@[`az{\xC4\xE4");
    c.ToLower();
    EXPECT_EQ("abz@[`az{\xC4\xE4", Text(c));
    c.ToUpper();
    EXPECT_EQ("ABZ@[`AZ{\xC4\xE4", Text(c));
}

// ---------------------------------------------------------------------------
// Comparing

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Each pair runs through the String, C string and static forms, which must agree. Only the sign is
// compared here. "a_" against "A[" shows that case is folded to lower: folding to upper would
// still leave '_' after '[', but "Z" against "a" changes sign only because the letters are folded
// at all.
TEST(StringCompare, ThreeWayWithAndWithoutCase) {
    struct Case {
        std::string a, b;
        int exact, noCase;
    } cases[] = {
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {"a", "", 1, 1},
        {"abc", "abcd", -1, -1},
        {"abcd", "abc", 1, 1},
        {"abc", "abd", -1, -1},
        {"ABC", "abc", -1, 0},
        {"abc", "ABD", 1, -1},
        {"\xC4", "\xE4", -1, -1},  // only ASCII letters have a case
        {"\xE4", "a", 1, 1},        // bytes compare unsigned
        {"a_", "A[", 1, 1},         // '_' (0x5F) sorts after '[' (0x5B)
        {"Z", "a", -1, 1},
    };
    for (const Case& c : cases) {
        String a = Bytes(c.a), b = Bytes(c.b);
        EXPECT_EQ(c.exact, SignOf(a.Compare(b))) << c.a << " ? " << c.b;
        EXPECT_EQ(c.exact, SignOf(a.Compare(c.b.c_str()))) << c.a << " ? " << c.b;
        EXPECT_EQ(c.noCase, SignOf(a.CompareNoCase(b))) << c.a << " ? " << c.b;
        EXPECT_EQ(c.noCase, SignOf(a.CompareNoCase(c.b.c_str()))) << c.a << " ? " << c.b;
        EXPECT_EQ(c.noCase, SignOf(String::CompareNoCase(c.a.c_str(), c.b.c_str()))) << c.a << " ? " << c.b;
    }
    // The cast picks the C string overload. A null pointer compares like an empty text, so it
    // equals an empty string and sorts before "a".
    EXPECT_EQ(0, String().Compare(static_cast<const char*>(nullptr)));
    EXPECT_EQ(1, String("a").Compare(static_cast<const char*>(nullptr)));
    EXPECT_EQ(0, String::CompareNoCase(nullptr, ""));
    EXPECT_EQ(-1, String::CompareNoCase(nullptr, "a"));
    EXPECT_EQ(1, String::CompareNoCase("a", nullptr));
}

// The texts are compared as if cut to maxCount bytes: "ab" equals "abc" for 2 but is smaller for
// 3. A count of 0 does not mean equal: "abc" against "abc" then gives -1, and only the two empty
// texts give 0.
TEST(StringCompare, LimitedCount) {
    struct Case {
        const char* a;
        const char* b;
        bool noCase;
        int32 maxCount;
        int result;
    } cases[] = {
        {"abcX", "abcY", false, 3, 0},  {"abcX", "abcY", false, 4, -1}, {"abc", "abc", false, 0, -1},
        {"abc", "ABD", true, 2, 0},     {"ab", "abc", false, 2, 0},     {"ab", "abc", false, 3, -1},
        {"", "", false, 0, 0},          {"a", "", false, -5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, SignOf(String(c.a).Compare(c.b, c.noCase, c.maxCount))) << c.a << " " << c.b << " " << c.maxCount;
}

TEST(StringCompare, EqualsStartsAndEnds) {
    EXPECT_TRUE(String("ab") == String("ab"));
    // The texts differ only behind a zero byte, so equality must go by the length and not stop
    // where a C string would.
    EXPECT_FALSE(Bytes(std::string("a\0b", 3)) == Bytes(std::string("a\0c", 3)));
    EXPECT_TRUE(String() == String(""));
    EXPECT_TRUE(String("a") != String("A"));

    struct Case {
        const char* text;
        const char* prefix;
        // Limits the prefix: with 3, "Help" is compared as "Hel". A limit of 10 on a prefix of
        // three bytes is cut to three. An empty prefix never matches, not even at the start of an
        // empty text.
        int32 n;
        bool noCase;
        bool result;
    } cases[] = {
        {"Hello", "He", ToEnd, false, true},   {"Hello", "he", ToEnd, false, false}, {"Hello", "he", ToEnd, true, true},
        {"He", "Hello", ToEnd, false, false},  {"Hello", "Help", 3, false, true},    {"Hello", "Hel", 10, false, true},
        {"Hello", "", ToEnd, false, false},    {"", "", ToEnd, false, false},        {"Hello", "He", 0, false, false},
        {"Hello", nullptr, ToEnd, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, String(c.text).StartsWith(c.prefix, c.n, c.noCase)) << c.text;

    // The first and last character of an empty text read as 0, so asking for a zero byte succeeds
    // there.
    EXPECT_TRUE(String().StartsWithChar(0));
    EXPECT_FALSE(String().StartsWithChar('a'));
    EXPECT_TRUE(String().EndsWithChar(0));
    EXPECT_TRUE(String("ab").StartsWithChar('a'));
    EXPECT_TRUE(String("ab").EndsWithChar('b'));
    EXPECT_TRUE(String("a\n").EndsWithLineBreak());
    EXPECT_TRUE(String("a\r").EndsWithLineBreak());
    EXPECT_FALSE(String("a").EndsWithLineBreak());
    EXPECT_FALSE(String().EndsWithLineBreak());
}

// ---------------------------------------------------------------------------
// Searching

TEST(StringSearch, Find) {
    struct Case {
        const char* text;
        const char* find;
        int32 start;
        bool noCase;
        int32 result;
    } cases[] = {
        {"hello world", "o", 0, false, 4}, {"hello world", "o", 5, false, 7}, {"hello", "", 0, false, -1},
        {"hello", nullptr, 0, false, -1},  {"", "a", 0, false, -1},           {"abc", "abc", 0, false, 0},
        {"abc", "abcd", 0, false, -1},     {"aXbc", "xB", 0, true, 1},        {"aXbc", "xB", 0, false, -1},
        {"ab", "b", -5, false, 1},         {"ab", "b", 2, false, -1},         {"abab", "ab", 1, false, 2},
        {"aab", "ab", 0, false, 1},        {"abcabd", "abd", 0, false, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, String(c.text).Find(c.find, c.start, c.noCase)) << c.text << " " << c.start;
    EXPECT_TRUE(String("Program Files").ContainsNoCase("FILES"));
    EXPECT_FALSE(String("Program Files").ContainsNoCase("x"));
}

TEST(StringSearch, CharsAndSets) {
    // The comma at 3 lies between the quote marks at 1 and 5, so with quotes respected the one at
    // 6 is the first that counts.
    EXPECT_EQ(6, String("a\"b,c\",d").FindChar(',', 0, true));
    EXPECT_EQ(3, String("a\"b,c\",d").FindChar(',', 0, false));
    EXPECT_EQ(-1, String("a\"b,c").FindChar(',', 0, true));  // an unclosed quote runs to the end
    EXPECT_EQ(0, String(",").FindChar(',', -3));
    EXPECT_EQ(-1, String(",").FindChar(',', 1));

    EXPECT_EQ(3, String("a/b/c").FindCharReverse('/'));
    // The start is the highest index looked at, so from 2 the '/' at 3 is out of reach and 1 is
    // found.
    EXPECT_EQ(1, String("a/b/c").FindCharReverse('/', 2));
    // A negative start finds nothing here, whereas the forward search takes it as 0.
    EXPECT_EQ(-1, String("a/b/c").FindCharReverse('/', -1));
    EXPECT_EQ(-1, String().FindCharReverse('/'));

    // The order of the text decides, not that of the set: 'b' at 1 comes before 'c' at 2.
    EXPECT_EQ(1, String("abc").FindFirstOf("cb"));
    EXPECT_EQ(2, String("abc").FindFirstOf("cb", 2));
    EXPECT_EQ(-1, String("abc").FindFirstOf(""));
    EXPECT_EQ(-1, String("abc").FindFirstOf(nullptr));
    EXPECT_EQ(-1, String("abc").FindFirstOf("c", 3));
    EXPECT_EQ(2, String("  x").FindFirstNotOf(" "));
    EXPECT_EQ(-1, String("   ").FindFirstNotOf(" "));
    // An empty set lets the first byte match, but a null set gives -1; the two are not treated
    // alike here.
    EXPECT_EQ(0, String("ab").FindFirstNotOf(""));
    EXPECT_EQ(-1, String("ab").FindFirstNotOf(nullptr));

    // The number starts at its sign, index 6. A decimal point may start one too, as in "v.2", and
    // a sign may be parted from its digits by a space, as in "1 + 2".
    EXPECT_EQ(6, String("Size: -1.5").FindNumberStart());
    EXPECT_EQ(1, String("v.2").FindNumberStart());
    EXPECT_EQ(2, String("1 + 2").FindNumberStart(1));
    EXPECT_EQ(-1, String("abc").FindNumberStart());
}

// ---------------------------------------------------------------------------
// Taking apart

TEST(StringTakeApart, MidAndExtract) {
    struct Case {
        int32 start, count;
        bool result;
        const char* out;
    } cases[] = {
        {1, 3, true, "ell"}, {-2, 3, true, "hel"}, {3, 99, true, "lo"}, {5, 1, false, ""}, {2, 0, false, ""},
        {9, 1, false, ""},
    };
    for (const Case& c : cases) {
        String s("hello"), out("old");
        EXPECT_EQ(c.result, s.Mid(out, c.start, c.count)) << c.start << "," << c.count;
        // On failure the output is emptied, so "old" must not survive.
        EXPECT_EQ(c.out, Text(out));
        EXPECT_EQ("hello", Text(s));
    }
    String self("hello");
    // Source and target are the same string, so the wanted part must be read before the text is
    // replaced.
    EXPECT_TRUE(self.Mid(self, 1, 3));
    EXPECT_EQ("ell", Text(self));

    String s("hello world"), out;
    // Moves the part out: what goes to the output is cut from the text, and the pieces around it
    // close up, as the second call shows with "h" + "lo".
    s.Extract(out, 5, ToEnd);
    EXPECT_EQ(" world", Text(out));
    EXPECT_EQ("hello", Text(s));
    s.Extract(out, 1, 2);
    EXPECT_EQ("el", Text(out));
    EXPECT_EQ("hlo", Text(s));
}

TEST(StringTakeApart, UntilCharAndDelimited) {
    String kv("key=value"), out;
    // The '=' itself ends up in neither string.
    kv.TakeUntilChar(out, '=');
    EXPECT_EQ("key", Text(out));
    EXPECT_EQ("value", Text(kv));
    // With no '=' left the whole rest is taken and kv becomes empty, so a loop over the parts ends
    // by itself.
    kv.TakeUntilChar(out, '=');
    EXPECT_EQ("value", Text(out));
    EXPECT_TRUE(Sound(kv));

    // A doubled quote mark inside the quotes stands for one and does not end them: "\"a\"\"\"" is
    // read as 'a', a quote mark, and the closing one. The quoted part is cut out together with its
    // marks, and the text around it is joined.
    struct Case {
        const char* text;
        int32 pos;
        const char* out;
        const char* rest;
    } cases[] = {
        {"\"ab\"\"c\" rest", 0, "ab\"c", " rest"},
        {"x\"abc", 1, "abc", "x"},            // no closing quote: to the end
        {"\"\"", 0, "", ""},
        {"\"a\"\"\"", 0, "a\"", ""},
        {"a\"b\"c", 1, "b", "ac"},
        {"abc", 0, "", "abc"},                // not at a quote
        {"\"abc\"", 5, "", "\"abc\""},        // outside the text
        {"\"abc\"", -1, "", "\"abc\""},
    };
    for (const Case& c : cases) {
        String s(c.text), o("old");
        s.TakeDelimited(o, '"', c.pos);
        EXPECT_EQ(c.out, Text(o)) << c.text;
        EXPECT_EQ(c.rest, Text(s)) << c.text;
        EXPECT_TRUE(Sound(s));
    }
}

TEST(StringTakeApart, Splits) {
    String s("a=b=c"), before, after;
    // Splits at the first '=' and leaves the second in the rest; the source string itself is not
    // changed.
    EXPECT_TRUE(s.SplitAt("=", before, after));
    EXPECT_EQ("a", Text(before));
    EXPECT_EQ("b=c", Text(after));
    EXPECT_FALSE(s.SplitAt("#", before, after));
    EXPECT_EQ("a=b=c", Text(s));

    // The byte at the index is dropped, so 'b' is in neither part. The index must therefore be
    // inside the text, and 3, the length, is refused.
    EXPECT_TRUE(String("abc").SplitAtIndex(1, before, after));
    EXPECT_EQ("a", Text(before));
    EXPECT_EQ("c", Text(after));
    EXPECT_FALSE(String("abc").SplitAtIndex(3, before, after));
    EXPECT_FALSE(String("abc").SplitAtIndex(-1, before, after));

    EXPECT_TRUE(String("C:\\dir\\file").SplitAtLastChar('\\', before, after));
    EXPECT_EQ("C:\\dir", Text(before));
    EXPECT_EQ("file", Text(after));
    EXPECT_FALSE(String("file").SplitAtLastChar('\\', before, after));

    String t("name (X86)"), out("old");
    // Moves everything from the match to the end, the matched text included and in its own
    // spelling, not that of the argument.
    t.TextFrom(out, " (x86", true);
    EXPECT_EQ(" (X86)", Text(out));
    EXPECT_EQ("name", Text(t));
    // The text is now "name", without a bracket: the output is emptied and the text stays as it
    // is.
    t.TextFrom(out, "(", false);
    EXPECT_EQ("", Text(out));
    EXPECT_EQ("name", Text(t));
}

TEST(StringTakeApart, TokenizeAndSplitToList) {
    Array<String> list;
    // Empty pieces are skipped, so the separators at both ends and the doubled one in the middle
    // add nothing.
    EXPECT_EQ(2, String(";a;;b;").Tokenize(list, ";"));
    // Fatal for the test on purpose: indexing past the end would end the whole process.
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ("a", Text(list[0]));
    EXPECT_EQ("b", Text(list[1]));
    // The result is the number of pieces added by this call, 3, while the list now holds 2 + 3.
    EXPECT_EQ(3, String("x y\tz").Tokenize(list, " \t"));  // appends
    EXPECT_EQ(5, list.Count());
    EXPECT_EQ("z", Text(list[4]));
    EXPECT_EQ(0, String().Tokenize(list, ";"));
    EXPECT_EQ(0, String(";;").Tokenize(list, ";"));

    Array<String> pieces;
    // Unlike Tokenize this keeps empty pieces: three commas make four pieces, the last one empty.
    // A null or empty text still gives no piece at all, not one empty piece.
    EXPECT_EQ(4, String::SplitToList("a,,b,", ',', pieces));
    ASSERT_EQ(4, pieces.Count());
    EXPECT_EQ("a", Text(pieces[0]));
    EXPECT_EQ("", Text(pieces[1]));
    EXPECT_EQ("b", Text(pieces[2]));
    EXPECT_EQ("", Text(pieces[3]));
    EXPECT_EQ(0, String::SplitToList(nullptr, ',', pieces));
    EXPECT_EQ(0, String::SplitToList("", ',', pieces));
    EXPECT_EQ(1, String::SplitToList("abc", ',', pieces));
}

// ---------------------------------------------------------------------------
// Numbers

TEST(StringNumbers, ParseIntFlags) {
    // SkipTrailingSpace works on both sides of a skipped comma: "12 , 7" with T and C uses 5
    // bytes, up to the 7, while "12, 7" with C alone stops after the comma at 3.
    const int L = String::SkipLeadingSpace, T = String::SkipTrailingSpace, N = String::NoSign,
              M = String::InvalidMarker, C = String::SkipComma, K = String::ThousandsCommas;
    struct Case {
        const char* text;
        int flags;
        int32 value;
        // How far the cursor moved. It stays put when no number was read, even after a lone sign.
        // Values wrap at 32 bits: 4294967297 gives 1, and 2147483648 gives INT_MIN, the same value
        // as InvalidMarker, so only the 10 bytes used show that a number was there.
        int consumed;
    } cases[] = {
        {"123abc", 0, 123, 3},         {"  42", 0, 0, 0},          {"  42", L, 42, 4},
        {"-17", 0, -17, 3},            {"+5", 0, 5, 2},            {"-5", N, 0, 0},
        {"-", M, INT_MIN, 0},          {"x", M, INT_MIN, 0},       {"x", 0, 0, 0},
        {"1,234", 0, 1, 1},            {"1,234", K, 1234, 5},      {",5", K, 5, 2},
        {"-,5", K, -5, 3},             {"12 , 7", T | C, 12, 5},   {"12, 7", C, 12, 3},
        {"12 x", T, 12, 3},            {"4294967297", 0, 1, 10},   {"2147483648", 0, INT_MIN, 10},
        {"", M, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        // ParseInt moves the pointer it is given, so each case needs one of its own.
        const char* cursor = c.text;
        EXPECT_EQ(c.value, String::ParseInt(cursor, c.flags)) << c.text << " flags " << c.flags;
        EXPECT_EQ(c.consumed, cursor - c.text) << c.text << " flags " << c.flags;
    }
    const char* none = nullptr;
    EXPECT_EQ(0, String::ParseInt(none, 0));
}

// Values wrap at 64 bits, so 2^64 + 1 gives 1. The invalid marker is still the 32-bit minimum, not
// INT64_MIN.
TEST(StringNumbers, ParseInt64AndDouble) {
    struct Case64 {
        const char* text;
        int flags;
        int64 value;
    } cases64[] = {
        {"9223372036854775807", 0, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"18446744073709551617", 0, 1},
        {"5,000,000,000", String::ThousandsCommas, 5000000000LL},
        {"-", String::InvalidMarker, -2147483648LL},
    };
    for (const Case64& c : cases64) {
        const char* cursor = c.text;
        EXPECT_EQ(c.value, String::ParseInt64(cursor, c.flags)) << c.text;
    }

    // SpaceAfterSign allows spaces but no tab between sign and digits. A lone point counts as
    // read, with value 0 and one byte used, while a lone sign uses none and gives 1.7e308 as its
    // marker.
    struct CaseD {
        const char* text;
        int flags;
        double value;
        int consumed;
    } casesD[] = {
        {"1.5", 0, 1.5, 3},
        {"-.25", 0, -0.25, 4},
        {".", 0, 0.0, 1},
        {"-", String::InvalidMarker, 1.7e308, 0},
        {"x", 0, 0.0, 0},
        {"- 2.5", String::SpaceAfterSign, -2.5, 5},
        {"- 2.5", 0, 0.0, 0},
        {"-\t2.5", String::SpaceAfterSign, 0.0, 0},
        {"1,234.5", String::ThousandsCommas, 1234.5, 7},
        {"0.3", 0, 0.3, 3},
        {"0.7", 0, 0.7, 3},
        {"12.5 ", String::SkipTrailingSpace, 12.5, 5},
    };
    for (const CaseD& c : casesD) {
        const char* cursor = c.text;
        // Compared exactly, so 0.3 must come out as the very double the compiler makes of it; a
        // sum built from 3 * 0.1 would miss it by the last bit.
        EXPECT_EQ(c.value, String::ParseDouble(cursor, c.flags)) << c.text;
        EXPECT_EQ(c.consumed, cursor - c.text) << c.text;
    }
    const char* pi = "3.14159";
    EXPECT_DOUBLE_EQ(3.14159, String::ParseDouble(pi, 0));
}

TEST(StringNumbers, ConversionsOfTheText) {
    // Skips ahead to the first number and reads thousands commas, so the result is 1234 and not 1.
    EXPECT_EQ(1234, String("Size: 1,234 bytes").ToInt());
    EXPECT_EQ(0, String("no digits here").ToInt());
    EXPECT_EQ(-5, String("a-5").ToInt());
    // The argument is where the search begins; from index 1 the first number is 2.
    EXPECT_EQ(2, String("1 2 3").ToInt(1));
    EXPECT_EQ(5000000000LL, String("total: 5,000,000,000").ToInt64());
    EXPECT_EQ(0, String("none").ToInt64());
    // Accepts the space after the sign and the thousands comma together with the fraction.
    EXPECT_DOUBLE_EQ(-1500.25, String("x = - 1,500.25").ToDouble());
    EXPECT_EQ(0.0, String("none").ToDouble());
    // Reads digits from the very start only: a sign or a space in front gives 0, and the first
    // other byte ends the number.
    EXPECT_EQ(0, String("-5").ParseDigits64());
    EXPECT_EQ(123, String("123x").ParseDigits64());
    EXPECT_EQ(0, String(" 123").ParseDigits64());

    String s("a-12b");
    int32 pos = 1;
    // Reads at the given index and moves it behind the number: from 1 over "-12" to 4, the 'b'.
    EXPECT_EQ(-12, s.IntAt(pos));
    EXPECT_EQ(4, pos);
    pos = 9;
    // An index outside the text, on either side, gives INT_MIN, which a caller can tell from a
    // parsed 0.
    EXPECT_EQ(INT_MIN, s.IntAt(pos));
    pos = -1;
    EXPECT_EQ(INT_MIN, s.IntAt(pos));
}

// A precision of -1 means up to six decimals without trailing zeros, and no exponent even for 1e6.
// Negative zero loses its sign. The hex width is a minimum: 0xABCDEF keeps its six digits at width
// 2, and width 20 pads beyond the 16 digits of a 64-bit value.
TEST(StringNumbers, FromDoubleAndHex) {
    struct CaseD {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {-0.0, -1, "0"},    {-0.0, 2, "0.00"}, {1.5, 3, "1.500"},  {2.5, -1, "2.5"},      {100, -1, "100"},
        {0.125, -1, "0.125"}, {1e6, -1, "1000000"}, {2.0, 0, "2"}, {-3.14159, 2, "-3.14"}, {1.0 / 3, -1, "0.333333"},
    };
    for (const CaseD& c : cases) EXPECT_EQ(c.text, Text(String::FromDouble(c.value, c.precision))) << c.value;

    struct CaseH {
        uint64 value;
        int width;
        const char* text;
    } hex[] = {
        {255, 4, "00FF"},
        {0, 0, "0"},
        {0, 3, "000"},
        {0xABCDEF, 2, "ABCDEF"},
        {UINT64_MAX, 0, "FFFFFFFFFFFFFFFF"},
        {1, 8, "00000001"},
        {0x8000000000000000ULL, 20, "00008000000000000000"},
    };
    for (const CaseH& c : hex) EXPECT_EQ(c.text, Text(String::Hex(c.value, c.width)));
}

TEST(StringHash, SumOfWordsBytesAndLength) {
    EXPECT_EQ(0x79E2BC9Du, String().Hash());
    // Four bytes are added as one word, lowest byte first, so "abcd" counts as 0x64636261; the
    // length is added at the end.
    EXPECT_EQ(0x79E2BC9Du + 0x64636261u + 4u, String("abcd").Hash());
    // 'e' does not fill a word and is added as a single byte, 0x65.
    EXPECT_EQ(0x79E2BC9Du + 0x64636261u + 0x65u + 5u, String("abcde").Hash());
    // Left-over bytes count as signed values.
    EXPECT_EQ(0x79E2BC9Du - 1u + 1u, Bytes("\xFF").Hash());
    // A full word is added unsigned and wraps: 0xFFFFFFFF + 4 leaves 3 above the start value. The
    // single 0xFF before it counts as -1 and cancels against its length of 1, so it hashes like
    // the empty text.
    EXPECT_EQ(0x79E2BC9Du + 0xFFFFFFFFu + 4u, Bytes("\xFF\xFF\xFF\xFF").Hash());
}

}  // namespace
