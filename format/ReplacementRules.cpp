// Time and version comparisons of the file replacement rules.
#include "format/ReplacementRules.h"

namespace {

// Orders file times and version texts for the replacement rules, each result being -1, 0 or 1.
// CompareFileTimes works on the records field by field; CompareVersionTexts first has
// ParseVersionText turn both texts into numbers and a letter. Sign reduces a difference to its
// sign, and its callers widen to int64 before subtracting so that the difference cannot overflow.
int Sign(int64 difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

}  // namespace

DateTime DateTimeOf(const TimeRecord& time) {
    DateTime result;
    result.year = time.year;
    result.month = time.month;
    result.day = time.day;
    result.hour = time.hour;
    result.minute = time.minute;
    result.second = time.second;
    return result;
}

int CompareFileTimes(const DateTime& existing, const DateTime& record) {
    const bool existingDate = existing.month != 0;
    const bool recordDate = record.month != 0;
    if (existingDate && !recordDate) return -1;
    if (!existingDate && recordDate) return 1;
    // The mixed cases have returned, so here both records have a date or neither has; without one,
    // year and day are ignored.
    if (existingDate) {
        if (existing.year != record.year) return Sign(int64(existing.year) - record.year);
        if (existing.month != record.month) return Sign(int64(existing.month) - record.month);
        if (existing.day != record.day) return Sign(int64(existing.day) - record.day);
    }
    const bool existingTime = existing.hour >= 0;
    const bool recordTime = record.hour >= 0;
    if (!existingTime) return recordTime ? 1 : 0;
    if (!recordTime) return -1;
    if (existing.hour != record.hour) return Sign(int64(existing.hour) - record.hour);
    if (existing.minute != record.minute) return Sign(int64(existing.minute) - record.minute);
    return Sign(int64(existing.second) - record.second);
}

// "1.2b" gives 1, 2 and 'B'; "1..2" gives just 1 and 2.
VersionNumbers ParseVersionText(const String& text) {
    VersionNumbers version;
    const char* p = text.CStr();
    const char* end = p + text.Length();
    while (p < end) {
        char c = *p;
        if (String::IsAsciiDigit(c)) {
            // Large runs saturate instead of wrapping: they still compare
            // above every smaller number.
            int64 n = 0;
            while (p < end && String::IsAsciiDigit(*p)) {
                // Growth stops at 18 digits, which fit an int64, while the loop still consumes the
                // rest of the run.
                if (n < 100000000000000000LL) n = n * 10 + (*p - '0');
                ++p;
            }
            version.numbers.Append(n);
            if (p < end && String::IsAsciiLetter(*p)) version.letter = String::UpperChar(*p++);
            continue;
        }
        // Makes ".5" read as 0, 5, the same as "0.5".
        if (c == '.' && version.numbers.IsEmpty()) {
            version.numbers.Append(0);
        } else if (String::IsAsciiLetter(c)) {
            version.letter = String::UpperChar(c);
        }
        ++p;
    }
    return version;
}

int CompareVersionTexts(const String& a, const String& b) {
    VersionNumbers x = ParseVersionText(a);
    VersionNumbers y = ParseVersionText(b);
    const int32 common = x.numbers.Count() < y.numbers.Count() ? x.numbers.Count() : y.numbers.Count();
    for (int32 i = 0; i < common; ++i) {
        if (x.numbers[i] != y.numbers[i]) return x.numbers[i] < y.numbers[i] ? -1 : 1;
    }
    // So "1.0" is higher than "1", though "1.10" beats "1.9" already in the loop.
    if (x.numbers.Count() != y.numbers.Count()) return x.numbers.Count() < y.numbers.Count() ? -1 : 1;
    return Sign(int64(static_cast<unsigned char>(x.letter)) - static_cast<unsigned char>(y.letter));
}
