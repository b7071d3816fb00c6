// Size and ordinal texts, the calendar (leap years, day numbers across the
// Julian-Gregorian switch, two-digit years), date and time parsing with
// zones, comparison and the pattern writer. The clock's year is fixed at 2026
// and the local zone at UTC unless a case says otherwise.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "core/TextFormat.h"

namespace {

// Taking the length from the String, instead of stopping at the first zero byte, makes the whole
// text count. As a std::string it is compared by content when the expected side is a plain
// literal.
std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// Cases that depend on the current year or the local zone use this fixture. FormatSizeTest,
// OrdinalTextTest and LocalZoneTest are plain TESTs and run without the fixed values.
class TextFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentYearForTests(2026);
        SetZoneOffsetForTests(true, 0);
    }
    void TearDown() override {
        // Both fixed values are dropped again after each case. LocalZoneTest runs in the same
        // process and needs the machine's own zone, so an override left behind here would reach
        // it.
        SetCurrentYearForTests(0);
        SetZoneOffsetForTests(false, 0);
    }
};

// The result may be an invalid date, which several cases want. Years 0 to 100 do not survive as
// given, because SetDate completes them: with 2026 as the current year, 26 becomes 2026.
CalendarDate Date(int32 month, int32 day, int32 year) {
    CalendarDate d;
    d.SetDate(month, day, year);
    return d;
}

// The return value of ParseDateTime is dropped on purpose: a text with only a time returns false
// but still fills hour, minute and second, and the time cases read those fields.
CalendarDateTime Parsed(const char* text) {
    CalendarDateTime t;
    t.ParseDateTime(text);
    return t;
}

// ---------------------------------------------------------------------------
// Sizes and ordinals

TEST(FormatSizeTest, UnitsAndTwoDecimals) {
    // The unit is chosen from the byte count before rounding, so 1048575, one byte short of a
    // megabyte, stays in KB and rounds up to 1024.00. TB is the largest unit, which is why
    // INT64_MAX gives 8388608.00 TB. Negative counts stay in bytes whatever their size.
    struct Case {
        int64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {-5, "-5 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.13 KB"},  // 1.125: halves round up on every C library
        {1050, "1.03 KB"},  // 1.025390625
        {1049, "1.02 KB"},  // 1.0244140625
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {2621440, "2.50 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {3000000000LL, "2.79 GB"},  // beyond 32 bits
        {1099511627775LL, "1024.00 GB"},
        {1099511627776LL, "1.00 TB"},
        {5497558138880LL + 549755813888LL, "5.50 TB"},
        {INT64_MAX, "8388608.00 TB"},
        {-(int64(1) << 40), "-1099511627776 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Text(FormatSize(c.bytes))) << c.bytes;
}

TEST(OrdinalTextTest, EnglishSuffixes) {
    // The last digit picks the suffix in 21, 22, 23 and 31, while 11, 12 and 13 take "th", and so
    // does 0.
    struct Case {
        int32 n;
        const char* text;
    } cases[] = {
        {1, "1st"},   {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {11, "11th"},   {12, "12th"},
        {13, "13th"}, {20, "20th"},   {21, "21st"},   {22, "22nd"},   {23, "23rd"},   {31, "31st"},
        {0, "0th"},   {101, "101st"}, {111, "111st"}, {112, "112nd"}, {113, "113rd"}, {1000, "1000th"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Text(OrdinalText(c.n))) << c.n;
}

// ---------------------------------------------------------------------------
// Calendar

TEST_F(TextFormatTest, LeapYearsInBothCalendars) {
    // Until the switch in 1582 every fourth year is leap, so 1500 is. Afterwards a century year
    // must also divide by 400: 1600 and 2000 are leap, 1700 and 1900 are not. Negative years are
    // tested as written, so -4 is leap and -1 is not.
    struct Case {
        int32 year;
        bool leap;
    } cases[] = {{2000, true}, {2024, true}, {1900, false}, {2026, false}, {1500, true},
                 {1700, false}, {1600, true}, {1582, false}, {-4, true},   {-1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.leap, CalendarDate::IsLeapYear(c.year)) << c.year;
        EXPECT_EQ(c.leap ? 29 : 28, CalendarDate::DaysInMonth(2, c.year)) << c.year;
        if (c.year > 100) {
            EXPECT_EQ(c.leap, Date(2, 29, c.year).IsValid()) << c.year;
        }
    }
    EXPECT_EQ(30, CalendarDate::DaysInMonth(4, 2026));
    EXPECT_EQ(31, CalendarDate::DaysInMonth(12, 2026));
    // Months 0 and 13 have 0 days, so no day from 1 upwards can fit them.
    EXPECT_EQ(0, CalendarDate::DaysInMonth(0, 2026));
    EXPECT_EQ(0, CalendarDate::DaysInMonth(13, 2026));
}

TEST_F(TextFormatTest, DayNumbersAndWeekdays) {
    // Weekdays run from 1 for Sunday to 7 for Saturday. In each row the weekday equals (dayNumber
    // + 2) mod 7 + 1: 2299160 leaves 3 when divided by 7, and 3 + 2 + 1 gives 6, a Friday. The
    // first two rows have adjacent numbers although their dates lie eleven days apart, as the
    // switch skips dates but no day numbers.
    struct Case {
        int32 month, day, year;
        int32 dayNumber, weekday;
    } cases[] = {
        {10, 15, 1582, 2299160, 6},  // first Gregorian day, a Friday
        {10, 4, 1582, 2299159, 5},   // the Julian day before it, a Thursday
        {1, 1, 2000, 2451544, 7},    // a Saturday
        {12, 25, 2026, 2461399, 6},  // a Friday
        {3, 1, 1500, 2268992, 1},    // the day after a Julian 29 February, a Sunday
        {1, 1, -4713, -1, 2},        // Julian day 0, 1 January 4713 BC, a Monday
    };
    for (const Case& c : cases) {
        CalendarDate d = Date(c.month, c.day, c.year);
        EXPECT_EQ(c.dayNumber, d.dayNumber) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(c.weekday, d.weekday) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_TRUE(d.IsValid());

        // The way back starts from a fresh object, so month, day, year and weekday can come only
        // from the day number.
        CalendarDate back;
        back.SetDayNumber(c.dayNumber);
        EXPECT_EQ(c.month, back.month);
        EXPECT_EQ(c.day, back.day);
        EXPECT_EQ(c.year, back.year);
        EXPECT_EQ(c.weekday, back.weekday);
    }
}

TEST_F(TextFormatTest, DayNumbersRoundTripAcrossTheCalendarSwitchAndBeforeOurEra) {
    const int32 centres[] = {2299160, 2451544, 1538432 /* 500 BC */, 0, 1757583 /* 100 AD */};
    for (int32 centre : centres) {
        // Each window holds 1601 days, more than four years, so it crosses a 29 February. The
        // window around 0 also runs through negative day numbers.
        for (int32 n = centre - 800; n <= centre + 800; ++n) {
            CalendarDate d;
            d.SetDayNumber(n);
            ASSERT_TRUE(d.IsValid() || (d.month == 2 && d.day == 29)) << n;
            if (d.year >= 0 && d.year <= 100) continue;  // SetDate would complete these years
            CalendarDate again = Date(d.month, d.day, d.year);
            ASSERT_EQ(n, again.dayNumber) << d.month << "/" << d.day << "/" << d.year;
            CalendarDate next;
            next.SetDayNumber(n + 1);
            // The modulo wraps Saturday to Sunday: 7 % 7 + 1 is 1, while 6 % 7 + 1 is 7. The week
            // has to run on unbroken over the calendar switch too, from Thursday 4 October to
            // Friday 15 October 1582.
            ASSERT_EQ(d.weekday % 7 + 1, next.weekday);
        }
    }
}

TEST_F(TextFormatTest, TwoDigitYearsCompleteAroundTheCurrentYear) {
    // A short year lands between 49 years before and 50 years after the current one. In 2026, 76
    // becomes 2076, exactly 50 ahead, but 77 would be 51 ahead and so becomes 1977. The year 100
    // is treated like 0, whereas 101 and negative years stay as they are.
    struct Case {
        int32 current, year, completed;
    } cases[] = {
        {2026, 99, 1999}, {2026, 30, 2030}, {2026, 76, 2076}, {2026, 77, 1977}, {2026, 26, 2026},
        {2026, 0, 2000},  {2026, 100, 2000}, {2026, 101, 101}, {2026, -5, -5},   {2050, 0, 2100},
        {2050, 50, 2050}, {1999, 49, 2049},  {1999, 50, 1950},
    };
    for (const Case& c : cases) {
        SetCurrentYearForTests(c.current);
        EXPECT_EQ(c.completed, Date(1, 1, c.year).year) << c.year << " in " << c.current;
    }
}

TEST_F(TextFormatTest, ValidityOfDatesAndTimes) {
    EXPECT_FALSE(Date(2, 30, 2026).IsValid());
    EXPECT_FALSE(Date(4, 31, 2026).IsValid());
    EXPECT_FALSE(Date(13, 1, 2026).IsValid());
    EXPECT_FALSE(Date(1, 0, 2026).IsValid());
    EXPECT_FALSE(CalendarDate().IsValid());
    EXPECT_TRUE(Date(12, 31, 2026).IsValid());
    // The smallest int32 is the extreme input for the year arithmetic, and it has to end as an
    // invalid date.
    EXPECT_FALSE(Date(1, 1, INT32_MIN).IsValid());

    EXPECT_TRUE(IsValidTime(0, 0, 0));
    EXPECT_TRUE(IsValidTime(23, 59, 59));
    EXPECT_FALSE(IsValidTime(24, 0, 0));
    EXPECT_FALSE(IsValidTime(12, 60, 0));
    EXPECT_FALSE(IsValidTime(12, 0, 60));
    EXPECT_FALSE(IsValidTime(-1, 0, 0));
}

TEST_F(TextFormatTest, ComparingDatesAndTimes) {
    CalendarDate invalid = Date(2, 30, 2026), early = Date(1, 1, 1999), late = Date(12, 25, 2026);
    // An invalid date sorts before a valid one, and two invalid dates are equal even when their
    // fields differ, as 2/30/2026 and an empty date do. Sorted lists thus keep the invalid ones
    // together at the front.
    EXPECT_EQ(-1, CalendarDate::CompareDates(invalid, early));
    EXPECT_EQ(1, CalendarDate::CompareDates(early, invalid));
    EXPECT_EQ(0, CalendarDate::CompareDates(invalid, CalendarDate()));
    EXPECT_EQ(-1, CalendarDate::CompareDates(early, late));
    EXPECT_EQ(0, CalendarDate::CompareDates(late, Date(12, 25, 26)));

    // The date decides first and the time only breaks ties. A valid time does not lift an invalid
    // date: 2/30/2026 12:00 still sorts before 1/1/1900.
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"12/25/2026", "12/25/2026 00:00:00", 0},  // no time counts as midnight
        {"12/25/2026", "12/25/2026 00:00:01", -1},
        {"12/25/2026 1:00", "12/25/2026 0:59:59", 1},
        {"12/25/2026 10:05", "12/25/2026 10:06", -1},
        {"12/25/2026 10:05:09", "12/25/2026 10:05:08", 1},
        {"12/24/2026 23:59", "12/25/2026", -1},
        {"2/30/2026 12:00", "1/1/1900", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, CalendarDateTime::Compare(Parsed(c.a), Parsed(c.b))) << c.a << " ? " << c.b;
        // Swapping the arguments must flip the sign, as a sort needs a consistent order in both
        // directions.
        EXPECT_EQ(-c.result, CalendarDateTime::Compare(Parsed(c.b), Parsed(c.a))) << c.b << " ? " << c.a;
    }
}

// ---------------------------------------------------------------------------
// Parsing

TEST_F(TextFormatTest, ParsesTheCommonDateForms) {
    // In all-number dates the month comes first, unless a four-digit year leads as in 2026-12-25.
    // A month name lets the day stand before or after it. Where no day is found it becomes 1, so
    // 12/2026 is 1 December.
    struct Case {
        const char* text;
        int32 month, day, year;
    } cases[] = {
        {"12/25/2026", 12, 25, 2026},
        {"12-25-26", 12, 25, 2026},
        {"12.25.2026", 12, 25, 2026},
        {"2026-12-25", 12, 25, 2026},
        {"25 Dec 2026", 12, 25, 2026},
        {"25-Dec-2026", 12, 25, 2026},
        {"25 december 99", 12, 25, 1999},
        {"Dec 25th, 2026", 12, 25, 2026},
        {"Dec 1st 2026", 12, 1, 2026},
        {"Friday, December 25, 2026", 12, 25, 2026},
        {"fri, DEC 25, 2026", 12, 25, 2026},
        {"Friday, 25 Dec 2026", 12, 25, 2026},
        {"  12/25/2026", 12, 25, 2026},
        {"12/2026", 12, 1, 2026},
        {"Dec 2026", 12, 1, 2026},
        {"Dec 25", 12, 1, 2025},         // the number is taken as the year
        {"Dec 25 12:30", 12, 1, 2025},   // a number before ":" is no year either
        {"5/1/77", 5, 1, 1977},
    };
    for (const Case& c : cases) {
        CalendarDateTime t;
        EXPECT_TRUE(t.ParseDateTime(c.text)) << c.text;
        EXPECT_EQ(c.month, t.month) << c.text;
        EXPECT_EQ(c.day, t.day) << c.text;
        EXPECT_EQ(c.year, t.year) << c.text;
        // The qualified call checks the date part alone. CalendarDateTime has its own IsValid,
        // which wants a valid time as well and would fail for these texts without one.
        EXPECT_TRUE(t.CalendarDate::IsValid()) << c.text;
        // Parsing has to leave the derived day number in step with month, day and year, just as
        // SetDate does.
        EXPECT_EQ(Date(c.month, c.day, c.year).dayNumber, t.dayNumber) << c.text;
    }
}

TEST_F(TextFormatTest, DatesThatParseButAreInvalid) {
    // A day written first as a number is read as the month.
    CalendarDateTime european = Parsed("25.12.2026");
    // The parser keeps 25 as the month and does not swap it with the day, so callers must ask
    // IsValid to learn that the date is unusable.
    EXPECT_EQ(25, european.month);
    EXPECT_FALSE(european.CalendarDate::IsValid());
    CalendarDateTime february = Parsed("2/30/2026");
    EXPECT_EQ(2, february.month);
    EXPECT_EQ(30, february.day);
    EXPECT_FALSE(february.CalendarDate::IsValid());
}

TEST_F(TextFormatTest, TextsThatAreNoDate) {
    // A month or day of 0 rejects the whole date, and so do plain spaces between three numbers. A
    // time alone is no date either, although its hour, minute and second are still read.
    const char* texts[] = {"", "   ", "hello", "0/5/2026", "12/0/2026", "Dec", "Dec 0, 2026", "12 25 2026",
                           "Smarch 3, 2026", "Friday", "14:07:09"};
    for (const char* text : texts) {
        CalendarDateTime t;
        EXPECT_FALSE(t.ParseDateTime(text)) << text;
        EXPECT_EQ(0, t.month) << text;
        EXPECT_EQ(0, t.dayNumber) << text;
        EXPECT_EQ(0, t.weekday) << text;
        EXPECT_FALSE(t.CalendarDate::IsValid()) << text;
    }
    CalendarDateTime none;
    EXPECT_FALSE(none.ParseDateTime(nullptr));
    EXPECT_FALSE(none.HasTime());
}

TEST_F(TextFormatTest, ParsesTimesWithAndWithoutDates) {
    // Twelve is the special hour: 12:30am is hour 0 and 12:30pm stays 12, while 1:05:07 p.m. adds
    // 12 to give 13. Out-of-range values such as 25:00 are kept as written and left to
    // IsValidTime. A number without a colon is no time, and a missing time shows as -1 in all
    // three fields.
    struct Case {
        const char* text;
        int32 hour, minute, second;
        bool valid;
    } cases[] = {
        {"12:30am", 0, 30, 0, true},
        {"12:30pm", 12, 30, 0, true},
        {"1:05:07 p.m.", 13, 5, 7, true},
        {"11:59:59PM", 23, 59, 59, true},
        {"12:00:00 a.m.", 0, 0, 0, true},
        {"9:15 AM", 9, 15, 0, true},
        {"2:07p", 14, 7, 0, true},
        {"14:07", 14, 7, 0, true},
        {"25:00", 25, 0, 0, false},
        {"12:60", 12, 60, 0, false},
        {"12/25/2026 14:07:09", 14, 7, 9, true},
        {"Dec 25, 2026, 2:07p", 14, 7, 0, true},
        {"2026-12-25:14:07", 14, 7, 0, true},
        {"25-Dec-2026 2:07:09p", 14, 7, 9, true},
        {"12/25/2026", -1, -1, -1, false},
        {"12/25/2026 noon", -1, -1, -1, false},
        {"12/25/2026 12", -1, -1, -1, false},
        {"ab", -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        CalendarDateTime t = Parsed(c.text);
        EXPECT_EQ(c.hour, t.hour) << c.text;
        EXPECT_EQ(c.minute, t.minute) << c.text;
        EXPECT_EQ(c.second, t.second) << c.text;
        EXPECT_EQ(c.valid, IsValidTime(t.hour, t.minute, t.second)) << c.text;
    }
    EXPECT_TRUE(Parsed("12/25/2026 14:07:09").IsValid());
    EXPECT_FALSE(Parsed("12/25/2026").IsValid()) << "both date and time must be valid";
    EXPECT_FALSE(Parsed("14:07:09").IsValid());
}

TEST_F(TextFormatTest, AWrittenZoneMovesTheTimeToLocalTime) {
    // Offsets are minutes east of UTC. The written zone is subtracted and the local one added:
    // 23:30 -0500 is 04:30 UTC on the next day, and 60 local minutes make it 05:30 on 26 December.
    // The shift carries over days, months and years, and over 29 February 2024.
    struct Case {
        int32 localOffset;
        const char* text;
        const char* local;
    } cases[] = {
        {60, "12/25/2026 23:30 -0500", "12/26/2026 05:30:00"},
        {0, "12/31/2026 23:00 -0100", "01/01/2027 00:00:00"},
        {0, "1/1/2026 00:30 +0100", "12/31/2025 23:30:00"},
        {0, "3/1/2024 10:00:05 +0530", "03/01/2024 04:30:05"},
        {-300, "3/1/2024 02:00 +0000", "02/29/2024 21:00:00"},
        {120, "6/1/2026 12:00 +0200", "06/01/2026 12:00:00"},
        {0, "6/1/2026 12:00 - noon", "06/01/2026 12:00:00"},  // no digits: no zone
    };
    for (const Case& c : cases) {
        SetZoneOffsetForTests(true, c.localOffset);
        EXPECT_EQ(c.local, Text(Parsed(c.text).Format("mm/dd/yy HH:ii:ss"))) << c.text;
    }
    SetZoneOffsetForTests(true, 0);
    CalendarDateTime timeOnly = Parsed("23:30 -0100");
    // One hour west of UTC turns 23:30 into 00:30. The time wraps past midnight, but with no date
    // to carry into, the month stays 0.
    EXPECT_EQ(0, timeOnly.hour);
    EXPECT_EQ(30, timeOnly.minute);
    EXPECT_EQ(0, timeOnly.month);
}

TEST(LocalZoneTest, OffsetFromTheClockIsAPlausibleZone) {
    int32 offset = LocalZoneOffsetMinutes();
    // Zones are taken to be whole quarter hours between UTC-12 and UTC+14. The remainder test also
    // works west of UTC, since -210 % 15 is 0 in C++.
    EXPECT_EQ(0, offset % 15);
    EXPECT_LE(offset, 14 * 60);
    EXPECT_GE(offset, -12 * 60);
}

// ---------------------------------------------------------------------------
// Formatting

TEST_F(TextFormatTest, ThePatternsInUse) {
    CalendarDateTime t = Parsed("12/25/2026 14:07:09");
    // A null or empty pattern falls back to m/d/y h:ii:ssap. FormatDate has a default of its own
    // without the time, so null gives just 12/25/26.
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"m/d/y h:ii:ssap", "12/25/26 2:07:09p"},
        {"d-M-yy h:ii:ssap", "25-Dec-2026 2:07:09p"},
        {"MM D, yy", "December 25th, 2026"},
        {"HH:ii:ss", "14:07:09"},
        {"m/d/yy", "12/25/2026"},
        {"m/d/yy HH:ii:ss", "12/25/2026 14:07:09"},
        {nullptr, "12/25/26 2:07:09p"},
        {"", "12/25/26 2:07:09p"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Text(t.Format(c.pattern))) << (c.pattern ? c.pattern : "null");
    EXPECT_EQ("12/25/26", Text(t.FormatDate(nullptr)));
    EXPECT_EQ("December 25th, 2026", Text(t.FormatDate("MM D, yy")));
    EXPECT_EQ("h:ii:ss ap 12", Text(t.FormatDate("h:ii:ss ap m"))) << "time codes are plain text for a date";
}

TEST_F(TextFormatTest, EveryCode) {
    CalendarDateTime t;
    // One-digit month and day make the difference between padded and unpadded codes visible.
    t.SetDate(3, 5, 2005);
    // The longest code wins, so ddd is read as dd and then d, giving 055. Only the pair ap is a
    // code; a single a or p is copied as text. Hours 0 and 12 both print as 12 with h, told apart
    // by a and p. An unset field prints as -1 without padding.
    struct Case {
        int32 hour, minute, second;
        const char* pattern;
        const char* text;
    } cases[] = {
        {9, 4, 3, "d dd D m mm M MM y yy", "5 05 5th 3 03 Mar March 05 2005"},
        {9, 4, 3, "h hh H HH i ii s ss ap", "9 09 9 09 4 04 3 03 a"},
        {0, 0, 0, "h hh H ap", "12 12 0 a"},
        {12, 0, 0, "h hh H ap", "12 12 12 p"},
        {13, 0, 0, "h hh H ap", "1 01 13 p"},
        {23, 59, 59, "h:ii:ssap", "11:59:59p"},
        {11, 0, 0, "at a p ddd", "at a p 055"},
        {-1, -1, -1, "H HH h hh i ii s ss ap", "-1 -1 -1 -1 -1 -1 -1 -1 a"},
    };
    for (const Case& c : cases) {
        // Writing the fields directly allows values that are no valid time, such as -1, to reach
        // the writer.
        t.hour = c.hour;
        t.minute = c.minute;
        t.second = c.second;
        EXPECT_EQ(c.text, Text(t.Format(c.pattern))) << c.pattern;
    }
    t.SetDate(1, 2, 999);
    // The long year is padded to four digits, and the short one is the year modulo 100.
    EXPECT_EQ("0999 99", Text(t.FormatDate("yy y")));
}

TEST_F(TextFormatTest, FromDateTimeAndTheClock) {
    DateTime d = {2026, 12, 25, 14, 7, 9};
    CalendarDateTime t;
    t.FromDateTime(d);
    EXPECT_EQ("12/25/26 2:07:09p", Text(t.Format(nullptr)));
    EXPECT_EQ(6, t.weekday);
    // The year 26 is completed as in SetDate. This has to come before the fixed year is released
    // below, because the expected 2026 depends on it.
    DateTime shortYear = {26, 1, 2, 3, 4, 5};
    t.FromDateTime(shortYear);
    EXPECT_EQ(2026, t.year);

    // From here on the year comes from the real clock, so that CurrentLocalYear and Now can agree.
    SetCurrentYearForTests(0);
    CalendarDateTime now;
    now.Now();
    EXPECT_TRUE(now.IsValid());
    EXPECT_EQ(CurrentLocalYear(), now.year);
    CalendarDate today;
    today.Today();
    EXPECT_TRUE(today.IsValid());
    // Midnight may pass between the two calls, so a difference of one day is accepted.
    EXPECT_LE(std::abs(today.dayNumber - now.dayNumber), 1);
    String stamp = FormatNow("yy-mm-dd HH:ii:ss");
    // Ten characters of date, one space and eight of time make 19, whatever the moment, because
    // each of these codes pads.
    EXPECT_EQ(19, stamp.Length());
    EXPECT_TRUE(Parsed(stamp.CStr()).IsValid()) << stamp.CStr();
}

}  // namespace
