// Size and ordinal texts, the calendar date and date-time: day numbers in the
// Julian and Gregorian calendars, two-digit years, the date and time parser
// and the pattern writer. Local time and the zone offset come from the C
// library (localtime and gmtime), the same natively and on Windows.
//
// Accepted date forms: 12/25/2026, 12-25-26, 12.25.2026, 2026-12-25,
// 25 Dec 2026, 25-Dec-2026, Dec 25th, 2026, Friday, December 25, 2026,
// 12/2026 and Dec 2026 (day 1). A number written first is the month unless a
// month name follows it. Times: 14:07, 14:07:09, 2:07p, 12:30am,
// 1:05:07 p.m.; a zone such as +0100 or -0500 may follow the time.
#include "core/TextFormat.h"

#include <string.h>
#include <time.h>

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDateSeparators = "/.-";

// The first day of the Gregorian calendar, 15 October 1582, as a day number.
const int64 kGregorianStart = 2299160;

int32 g_yearForTests = 0;
bool g_zoneForTestsActive = false;
int32 g_zoneForTests = 0;

// Division and remainder rounded toward minus infinity, for day counts
// before the epoch of the formulas.
int64 FloorDiv(int64 a, int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64 FloorMod(int64 a, int64 b) { return a - FloorDiv(a, b) * b; }

bool IsSeparator(char c) { return c != 0 && strchr(kDateSeparators, c) != nullptr; }
void SkipWhiteSpace(const char*& p) {
    while (String::IsWhiteSpace(*p)) ++p;
}

// Julian day number of a date; years as written (no year 0), months 1-12.
int64 JulianDayNumber(int64 year, int64 month, int64 day) {
    bool julian = year < 1582 || (year == 1582 && (month < 10 || (month == 10 && day < 15)));
    int64 astronomical = year < 0 ? year + 1 : year;
    int64 a = (14 - month) / 12;
    int64 y = astronomical + 4800 - a;
    int64 m = month + 12 * a - 3;
    int64 days = day + (153 * m + 2) / 5 + 365 * y + FloorDiv(y, 4);
    if (julian) return days - 32083;
    return days - FloorDiv(y, 100) + FloorDiv(y, 400) - 32045;
}

// The inverse: year (no year 0), month and day of a Julian day number.
void CivilDate(int64 jdn, int32& year, int32& month, int32& day) {
    int64 b = 0, c;
    if (jdn - 1 >= kGregorianStart) {
        int64 a = jdn + 32044;
        b = FloorDiv(4 * a + 3, 146097);
        c = a - FloorDiv(146097 * b, 4);
    } else {
        c = jdn + 32082;
    }
    int64 d = FloorDiv(4 * c + 3, 1461);
    int64 e = c - FloorDiv(1461 * d, 4);
    int64 m = FloorDiv(5 * e + 2, 153);
    day = static_cast<int32>(e - FloorDiv(153 * m + 2, 5) + 1);
    month = static_cast<int32>(m + 3 - 12 * FloorDiv(m, 10));
    int64 astronomical = 100 * b + d - 4800 + FloorDiv(m, 10);
    year = static_cast<int32>(astronomical <= 0 ? astronomical - 1 : astronomical);
}

bool LocalTime(time_t t, struct tm& out) {
#if defined(_WIN32)
    // The Windows C library keeps this buffer per thread.
    struct tm* local = localtime(&t);
    if (!local) return false;
    out = *local;
    return true;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

bool UniversalTime(time_t t, struct tm& out) {
#if defined(_WIN32)
    struct tm* utc = gmtime(&t);
    if (!utc) return false;
    out = *utc;
    return true;
#else
    return gmtime_r(&t, &out) != nullptr;
#endif
}

int64 MinutesOf(const struct tm& t) {
    int64 days = JulianDayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return days * 1440 + t.tm_hour * 60 + t.tm_min;
}

// Completes a year of 0 to 100 to the one of year + 100k closest to the
// current year (ties go to the later candidate).
int32 CompleteYear(int32 year) {
    if (year < 0 || year > 100) return year;
    int32 current = CurrentLocalYear();
    int32 middle = year + current - current % 100;
    int32 lower = middle - 100, upper = middle + 100;
    int32 dl = current - lower, dm = middle > current ? middle - current : current - middle, du = upper - current;
    if (dl < dm) return lower;
    if (du <= dm) return upper;
    return middle;
}

// Length of the month or weekday name at p (in full or its first three
// letters, any case), its index in index; 0 when none matches.
bool StartsWithNoCase(const char* p, const char* name, int32 n) {
    for (int32 i = 0; i < n; ++i) {
        if (p[i] == 0 || String::LowerChar(p[i]) != String::LowerChar(name[i])) return false;
    }
    return true;
}

int32 MatchName(const char* p, const char* const* names, int32 count, int32& index) {
    for (int32 i = 0; i < count; ++i) {
        int32 n = String::CLength(names[i]);
        if (StartsWithNoCase(p, names[i], n)) {
            index = i;
            return n;
        }
    }
    for (int32 i = 0; i < count; ++i) {
        if (StartsWithNoCase(p, names[i], 3)) {
            index = i;
            return 3;
        }
    }
    return 0;
}

// A decimal number with an optional sign; 0 and nothing consumed when there
// are no digits.
int32 ReadNumber(const char*& p) { return String::ParseInt(p, 0); }

int32 ReadDigits(const char*& p) { return String::ParseInt(p, String::NoSign); }

// The date at p; on success p moves past it.
bool ParseDate(const char*& cursor, int32& month, int32& day, int32& year) {
    const char* p = cursor;
    SkipWhiteSpace(p);
    if (!*p) return false;
    int32 index = 0;
    if (String::IsAsciiLetter(*p)) {
        int32 n = MatchName(p, kWeekdayNames, 7, index);
        if (n > 0) {
            p += n;
            if (*p == ',') ++p;
            SkipWhiteSpace(p);
        }
    }
    if (String::IsAsciiLetter(*p)) {
        // Month name, day, year: "Dec 25th, 2026", "December 2026".
        int32 n = MatchName(p, kMonthNames, 12, index);
        if (n == 0) return false;
        month = index + 1;
        p += n;
        SkipWhiteSpace(p);
        day = ReadNumber(p);
        if (day == 0) return false;
        static const char* const kSuffixes[] = {"th", "st", "nd", "rd"};
        for (const char* suffix : kSuffixes) {
            if (p[0] == suffix[0] && p[1] == suffix[1]) {
                p += 2;
                break;
            }
        }
        if (*p == ',') ++p;
        SkipWhiteSpace(p);
        const char* beforeYear = p;
        year = ReadNumber(p);
        if (year <= 0 || *p == ':') {
            // What was read as the day is the year: "Dec 2026".
            year = day;
            day = 1;
            p = beforeYear;
        }
        cursor = p;
        return true;
    }
    if (!String::IsAsciiDigit(*p) && *p != '+' && *p != '-') return false;
    int32 first = ReadNumber(p);
    if (first == 0) return false;
    SkipWhiteSpace(p);
    bool separated = IsSeparator(*p);
    if (separated) ++p;
    if (String::IsAsciiLetter(*p)) {
        // Day, month name, year: "25 Dec 2026", "25-Dec-2026".
        day = first;
        int32 n = MatchName(p, kMonthNames, 12, index);
        if (n == 0) return false;
        month = index + 1;
        p += n;
        if (IsSeparator(*p)) ++p;
        else SkipWhiteSpace(p);
        year = ReadNumber(p);
        cursor = p;
        return true;
    }
    if (!separated) return false;
    month = first;
    day = ReadNumber(p);
    if (day == 0) return false;
    if (IsSeparator(*p)) {
        ++p;
        year = ReadNumber(p);
        if (month > 1000 && year <= 31) {
            // Year first: "2026-12-25".
            int32 y = month;
            month = day;
            day = year;
            year = y;
        }
    } else {
        // Month and year: "12/2026".
        year = day;
        day = 1;
    }
    cursor = p;
    return true;
}

// The time at p; on success p moves past it. The values are not checked.
bool ParseTime(const char*& cursor, int32& hour, int32& minute, int32& second) {
    const char* p = cursor;
    SkipWhiteSpace(p);
    if (!String::IsAsciiDigit(*p)) return false;
    hour = ReadDigits(p);
    if (*p != ':') return false;
    ++p;
    minute = ReadDigits(p);
    SkipWhiteSpace(p);
    second = 0;
    if (*p == ':') {
        ++p;
        second = ReadDigits(p);
        SkipWhiteSpace(p);
    }
    bool marked = false;
    if (*p == 'a' || *p == 'A') {
        if (hour == 12) hour = 0;
        marked = true;
    } else if (*p == 'p' || *p == 'P') {
        if (hour < 12) hour += 12;
        marked = true;
    }
    if (marked) {
        ++p;
        if (*p == '.') ++p;
        if (*p == 'm' || *p == 'M') ++p;
        if (*p == '.') ++p;
    }
    cursor = p;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock

int32 CurrentLocalYear() {
    if (g_yearForTests != 0) return g_yearForTests;
    struct tm now;
    if (!LocalTime(time(nullptr), now)) return 2000;
    return now.tm_year + 1900;
}

int32 LocalZoneOffsetMinutes() {
    if (g_zoneForTestsActive) return g_zoneForTests;
    time_t now = time(nullptr);
    struct tm local, utc;
    if (!LocalTime(now, local) || !UniversalTime(now, utc)) return 0;
    return static_cast<int32>(MinutesOf(local) - MinutesOf(utc));
}

void SetCurrentYearForTests(int32 year) { g_yearForTests = year; }

void SetZoneOffsetForTests(bool active, int32 minutes) {
    g_zoneForTestsActive = active;
    g_zoneForTests = minutes;
}

// ---------------------------------------------------------------------------
// Sizes and ordinals

String FormatSize(int64 bytes) {
    static const char* const kUnits[4] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return String::Format("%" PRId64 " bytes", bytes);
    int unit = 0;
    while (unit < 3 && bytes >= (int64(1) << (10 * (unit + 2)))) ++unit;
    // Two decimals, rounded half up in integers: the C libraries differ on
    // exact halves (1,152 bytes is 1.125 KB: "%.2f" gives 1.13 with the
    // Windows library and 1.12 with glibc), and sizes must read the same on
    // the installer and the build machine.
    int64 divisor = int64(1) << (10 * (unit + 1));
    int64 whole = bytes / divisor, rest = bytes % divisor;
    int64 hundredths = whole * 100 + (rest * 100 + divisor / 2) / divisor;
    return String::Format("%" PRId64 ".%02d %s", hundredths / 100, static_cast<int>(hundredths % 100), kUnits[unit]);
}

String OrdinalText(int32 n) {
    const char* suffix = "th";
    int32 last = n % 10;
    if (last < 0) last = -last;
    if (n < 4 || n > 20) {
        if (last == 1) suffix = "st";
        else if (last == 2) suffix = "nd";
        else if (last == 3) suffix = "rd";
    }
    return String::Format("%d%s", n, suffix);
}

bool IsValidTime(int32 hour, int32 minute, int32 second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// ---------------------------------------------------------------------------
// CalendarDate

void CalendarDate::Clear() {
    dayNumber = 0;
    month = 0;
    day = 0;
    year = 0;
    weekday = 0;
}

void CalendarDate::SetDate(int32 newMonth, int32 newDay, int32 newYear) {
    month = newMonth;
    day = newDay;
    year = CompleteYear(newYear);
    dayNumber = 0;
    weekday = 0;
    if (month < 1 || month > 12 || year == INT32_MIN) return;
    int64 number = JulianDayNumber(year, month, day) - 1;
    if (number < INT32_MIN || number > INT32_MAX) return;
    dayNumber = static_cast<int32>(number);
    weekday = static_cast<int32>(FloorMod(number + 2, 7) + 1);
}

void CalendarDate::SetDayNumber(int32 number) {
    dayNumber = number;
    CivilDate(static_cast<int64>(number) + 1, year, month, day);
    weekday = static_cast<int32>(FloorMod(static_cast<int64>(number) + 2, 7) + 1);
}

void CalendarDate::Today() {
    Clear();
    struct tm now;
    if (LocalTime(time(nullptr), now)) SetDate(now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
}

bool CalendarDate::IsLeapYear(int32 year) {
    if (year < 1582) {
        int64 magnitude = year < 0 ? -static_cast<int64>(year) : year;
        return magnitude % 4 == 0;
    }
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32 CalendarDate::DaysInMonth(int32 month, int32 year) {
    static const int32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool CalendarDate::IsValid() const {
    return month >= 1 && month <= 12 && weekday >= 1 && weekday <= 7 && day >= 1 && day <= DaysInMonth(month, year) &&
           year != INT32_MIN;
}

int CalendarDate::CompareDates(const CalendarDate& a, const CalendarDate& b) {
    bool va = a.IsValid(), vb = b.IsValid();
    if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
    return a.dayNumber < b.dayNumber ? -1 : (a.dayNumber > b.dayNumber ? 1 : 0);
}

void CalendarDate::AppendDateCode(String& out, const char*& p) const {
    char c = *p;
    bool doubled = p[1] == c;
    switch (c) {
    case 'd':
        out.AppendFormat(doubled ? "%02d" : "%d", day);
        break;
    case 'D':
        out.Append(OrdinalText(day));
        doubled = false;
        break;
    case 'm':
        out.AppendFormat(doubled ? "%02d" : "%d", month);
        break;
    case 'M':
        if (month >= 1 && month <= 12) {
            if (doubled) out.Append(kMonthNames[month - 1]);
            else out.Append(kMonthNames[month - 1], 3);
        }
        break;
    case 'y':
        if (doubled) out.AppendFormat("%04d", year);
        else out.AppendFormat("%02d", year % 100);
        break;
    default:
        out.Append(c);
        doubled = false;
        break;
    }
    p += doubled ? 2 : 1;
}

String CalendarDate::FormatDate(const char* pattern) const {
    if (!pattern || !*pattern) pattern = "m/d/y";
    String out;
    for (const char* p = pattern; *p;) AppendDateCode(out, p);
    return out;
}

// ---------------------------------------------------------------------------
// CalendarDateTime

void CalendarDateTime::Now() {
    Clear();
    hour = minute = second = -1;
    struct tm now;
    if (!LocalTime(time(nullptr), now)) return;
    SetDate(now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
    hour = now.tm_hour;
    minute = now.tm_min;
    second = now.tm_sec > 59 ? 59 : now.tm_sec;  // a leap second
}

void CalendarDateTime::FromDateTime(const DateTime& d) {
    SetDate(d.month, d.day, d.year);
    hour = d.hour;
    minute = d.minute;
    second = d.second;
}

bool CalendarDateTime::ParseDateTime(const char* text) {
    Clear();
    hour = minute = second = -1;
    if (!text) return false;
    const char* p = text;
    int32 m = 0, d = 0, y = 0;
    bool dated = ParseDate(p, m, d, y);
    if (dated) {
        if (*p == ',' || *p == ':') ++p;
        SetDate(m, d, y);
    } else {
        p = text;
    }

    int32 h, mi, s;
    if (!ParseTime(p, h, mi, s)) return dated;
    hour = h;
    minute = mi;
    second = s;

    SkipWhiteSpace(p);
    if ((*p == '+' || *p == '-') && String::IsAsciiDigit(p[1]) && IsValidTime(hour, minute, second)) {
        // A written zone (hhmm): the time moves to local time, carrying into
        // the date.
        int32 zone = ReadNumber(p);
        int64 zoneMinutes = static_cast<int64>(zone / 100) * 60 + zone % 100;
        int64 total = static_cast<int64>(hour) * 60 + minute + LocalZoneOffsetMinutes() - zoneMinutes;
        int64 days = FloorDiv(total, 1440);
        total = FloorMod(total, 1440);
        hour = static_cast<int32>(total / 60);
        minute = static_cast<int32>(total % 60);
        if (days != 0 && CalendarDate::IsValid()) SetDayNumber(static_cast<int32>(dayNumber + days));
    }
    return dated;
}

bool CalendarDateTime::IsValid() const { return CalendarDate::IsValid() && IsValidTime(hour, minute, second); }

int CalendarDateTime::Compare(const CalendarDateTime& a, const CalendarDateTime& b) {
    int dates = CompareDates(a, b);
    if (dates != 0) return dates;
    int32 ta[3] = {a.HasTime() ? a.hour : 0, a.HasTime() ? a.minute : 0, a.HasTime() ? a.second : 0};
    int32 tb[3] = {b.HasTime() ? b.hour : 0, b.HasTime() ? b.minute : 0, b.HasTime() ? b.second : 0};
    for (int i = 0; i < 3; ++i) {
        if (ta[i] != tb[i]) return ta[i] < tb[i] ? -1 : 1;
    }
    return 0;
}

String CalendarDateTime::Format(const char* pattern) const {
    if (!pattern || !*pattern) pattern = "m/d/y h:ii:ssap";
    String out;
    for (const char* p = pattern; *p;) {
        char c = *p;
        bool doubled = p[1] == c;
        switch (c) {
        case 'h': {
            int32 h12 = hour % 12 == 0 ? 12 : hour % 12;
            if (hour < 0) h12 = hour;
            out.AppendFormat(doubled ? "%02d" : "%d", h12);
            break;
        }
        case 'H':
            out.AppendFormat(doubled ? "%02d" : "%d", hour);
            break;
        case 'i':
            out.AppendFormat(doubled ? "%02d" : "%d", minute);
            break;
        case 's':
            out.AppendFormat(doubled ? "%02d" : "%d", second);
            break;
        case 'a':
            if (p[1] == 'p') {
                out.Append(hour < 12 ? 'a' : 'p');
                p += 2;
                continue;
            }
            out.Append(c);
            doubled = false;
            break;
        default:
            AppendDateCode(out, p);
            continue;
        }
        p += doubled ? 2 : 1;
    }
    return out;
}

String FormatNow(const char* pattern) {
    CalendarDateTime now;
    now.Now();
    return now.Format(pattern);
}
