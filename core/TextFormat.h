// Conversions between numbers, dates and readable text: byte sizes in KB, MB,
// GB or TB, English ordinals, and a calendar date-and-time that is taken from
// the clock or a file time, parsed from the common ways of writing dates,
// compared, validated and written through small patterns ("m/d/y h:ii:ssap").
// Month and weekday names are English, never the system locale's. The
// calendar is Gregorian from 15 October 1582 on and Julian before it.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

// The plain date-and-time record of file times and the installer's settings:
// six signed integers in local time. A month of 0 means no date, a negative
// hour no time of day.
struct DateTime {
    int32 year;
    int32 month;
    int32 day;
    int32 hour;
    int32 minute;
    int32 second;
};
static_assert(sizeof(DateTime) == 24, "DateTime is read as a 24-byte record");

// "1023 bytes", "1.00 KB", "1024.00 KB", "2.50 MB", ... (two decimals from KB on).
String FormatSize(int64 bytes);
// "1st", "2nd", "3rd", "4th", "11th", "21st", "111st".
String OrdinalText(int32 n);

// Hour 0-23, minute and second 0-59.
bool IsValidTime(int32 hour, int32 minute, int32 second);

class CalendarDate {
public:
    int32 dayNumber = 0;  // Julian day number minus one; 0 when not set
    int32 month = 0;      // 1-12; 0 when not set
    int32 day = 0;        // 1-31
    int32 year = 0;       // full year; -1 is 1 BC, there is no year 0
    int32 weekday = 0;    // 1 = Sunday ... 7 = Saturday; 0 when not set

    // Sets month, day and year (a year from 0 to 100 is completed around the
    // current year) and computes the day number and the weekday. A month
    // outside 1-12 leaves both at 0.
    void SetDate(int32 month, int32 day, int32 year);
    // Sets the day number and computes the other fields.
    void SetDayNumber(int32 dayNumber);
    // The local date of the system clock.
    void Today();
    bool IsValid() const;

    static int32 DaysInMonth(int32 month, int32 year);
    static bool IsLeapYear(int32 year);
    // -1, 0 or 1; an invalid date sorts before every valid one.
    static int CompareDates(const CalendarDate& a, const CalendarDate& b);

    // Writes the pattern with the date codes d, dd, D, m, mm, M, MM, y, yy;
    // a null or empty pattern means "m/d/y".
    String FormatDate(const char* pattern) const;

protected:
    void Clear();
    void AppendDateCode(String& out, const char*& p) const;
};

class CalendarDateTime : public CalendarDate {
public:
    int32 hour = -1;  // 0-23; -1 in all three: no time of day
    int32 minute = -1;
    int32 second = -1;

    // The local date and time of the system clock.
    void Now();
    void FromDateTime(const DateTime& d);
    // Reads a date, a time or both (see TextFormat.cpp for the accepted
    // forms), optionally followed by a zone such as -0500 that the time is
    // converted from. Returns true when a date was read; the fields are
    // cleared first, so what was not read stays unset.
    bool ParseDateTime(const char* text);
    bool HasTime() const { return hour >= 0; }
    // Date and time both valid.
    bool IsValid() const;
    // Dates first; on equal dates a missing time counts as 00:00:00.
    static int Compare(const CalendarDateTime& a, const CalendarDateTime& b);

    // Writes the pattern with the date codes and h, hh, H, HH, i, ii, s, ss
    // and ap; a null or empty pattern means "m/d/y h:ii:ssap".
    String Format(const char* pattern) const;
};

// The current local date and time through a pattern.
String FormatNow(const char* pattern);

// The clock facts behind the two-digit-year rule and zone conversion.
int32 CurrentLocalYear();
// Minutes that local time is ahead of UTC now (daylight saving included).
int32 LocalZoneOffsetMinutes();
// Tests replace the clock's year (0 restores the clock) and the zone offset
// (active = false restores the clock), so that results do not depend on
// when and where they run.
void SetCurrentYearForTests(int32 year);
void SetZoneOffsetForTests(bool active, int32 minutes);
