// The two comparisons behind the overwrite rules: plain time records (with
// their missing dates and times of day) and version texts.
#include <gtest/gtest.h>

#include <vector>

#include "format/ReplacementRules.h"

namespace {

// Runs tables of operand pairs through CompareFileTimes, ParseVersionText and CompareVersionTexts,
// and streams the row's text on a mismatch so that a failure names its row. An expected 1 means
// the first operand is later or greater, -1 the reverse and 0 a tie. Times are built from six
// numbers in the order year to second, and row members are matched by position, so reordering a
// struct changes what its rows mean.
DateTime T(int32 y, int32 mo, int32 d, int32 h, int32 mi, int32 s) { return DateTime{y, mo, d, h, mi, s}; }

TEST(FileTimes, PlainRecordComparison) {
    // Zero year, month and day stand for a missing date while the hour is still there. Against
    // 9:00 without a date this 10:00 gives 1, because the times then decide.
    const DateTime noDate = T(0, 0, 0, 10, 0, 0);
    const DateTime noDateNoTime = T(0, 0, 0, -1, 0, 0);
    struct Case {
        DateTime existing;
        DateTime record;
        int expected;
        const char* what;
    } cases[] = {
        {T(2024, 3, 5, 12, 0, 0), T(2024, 3, 5, 12, 0, 0), 0, "equal"},
        {T(2024, 3, 5, 12, 0, 1), T(2024, 3, 5, 12, 0, 0), 1, "a second later"},
        {T(2024, 3, 5, 11, 59, 59), T(2024, 3, 5, 12, 0, 0), -1, "a second earlier"},
        {T(2023, 12, 31, 23, 0, 0), T(2024, 1, 1, 0, 0, 0), -1, "year decides before month"},
        {T(2024, 2, 1, 0, 0, 0), T(2024, 1, 31, 23, 0, 0), 1, "month decides before day"},
        {T(2024, 3, 5, 12, 0, 0), noDate, -1, "existing with a date, record without: earlier"},
        {noDate, T(2024, 3, 5, 12, 0, 0), 1, "existing without a date, record with one: later"},
        {noDate, T(0, 0, 0, 9, 0, 0), 1, "both without dates: the times decide"},
        {T(2024, 3, 5, -1, 0, 0), T(2024, 3, 5, 8, 0, 0), 1, "no time of day against one: later"},
        {T(2024, 3, 5, -1, 0, 0), T(2024, 3, 5, -1, 0, 0), 0, "neither has a time of day"},
        {T(2024, 3, 5, 8, 0, 0), T(2024, 3, 5, -1, 0, 0), -1, "record without a time of day: earlier"},
        {noDateNoTime, noDateNoTime, 0, "nothing at all on either side"},
        {T(2024, 3, 6, -1, 0, 0), T(2024, 3, 5, 23, 0, 0), 1, "a later date wins over any time"},
    };
    // A missing part ranks later than a present one, for dates and times of day alike: hour -1
    // against hour 8 gives 1, and the swapped pair gives -1.
    for (const Case& c : cases) EXPECT_EQ(c.expected, CompareFileTimes(c.existing, c.record)) << c.what;
}

TEST(FileTimes, ArchiveRecordConverts) {
    TimeRecord record{1999, 12, 31, 23, 59, 58};
    DateTime d = DateTimeOf(record);
    EXPECT_EQ(0, CompareFileTimes(d, T(1999, 12, 31, 23, 59, 58)));
    // With hour 0 instead of -1 a default record would read as midnight, which is a real time.
    EXPECT_EQ(-1, DateTimeOf(TimeRecord()).hour) << "a default record has no time of day";
}

TEST(Versions, ParsedIntoNumbersAndOneLetter) {
    struct Case {
        const char* text;
        std::vector<int64> numbers;
        char letter;
    } cases[] = {
        {"1.2.3", {1, 2, 3}, 0},
        {"0002.0005.0000.0010", {2, 5, 0, 10}, 0},
        {"1.0b", {1, 0}, 'B'},
        {".5", {0, 5}, 0},
        {"v2.1", {2, 1}, 'V'},
        {"2.1 beta", {2, 1}, 'A'},
        {"3, 14, 0, 27", {3, 14, 0, 27}, 0},
        {"1.2a.3", {1, 2, 3}, 'A'},
        {"", {}, 0},
    };
    // Of several letters the last one is kept, in upper case: "2.1 beta" leaves 'A', not 'B'. A
    // leading dot implies a 0 before it, so ".5" gives 0 and 5.
    for (const Case& c : cases) {
        VersionNumbers v = ParseVersionText(c.text);
        std::vector<int64> numbers(v.numbers.begin(), v.numbers.end());
        EXPECT_EQ(c.numbers, numbers) << c.text;
        EXPECT_EQ(c.letter, v.letter) << c.text;
    }
}

TEST(Versions, ComparedNumberByNumberThenByLetter) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},           // numbers, not text
        {"2.5.0.10", "0002.0005.0000.0010", 0},
        {"2.5.0.11", "0002.0005.0000.0010", 1},
        {"2.5", "2.5.0.10", -1},      // the shorter list runs out first
        {"2.5.0", "2.5", 1},          // a longer list is greater even with a 0
        {"1.0b", "1.0", 1},           // no letter is lowest
        {"1.0b", "1.0B", 0},          // letters compare in upper case
        {"1.0a", "1.0b", -1},
        {"", "", 0},
        {"1", "", 1},
        {"99999999999999999999", "1", 1},
    };
    // The 20-digit row is beyond the range of an int64 (about 9.2e18) and must still rank above 1
    // instead of wrapping round to a negative number.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, CompareVersionTexts(c.a, c.b)) << c.a << " vs " << c.b;
        // Swapping the operands must negate the result; a row that expects 0 has to tie both ways.
        EXPECT_EQ(-c.expected, CompareVersionTexts(c.b, c.a)) << c.b << " vs " << c.a;
    }
}

}  // namespace
