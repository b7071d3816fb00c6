// The rules that decide whether a file of the archive replaces a file that
// is already on disk: the comparison of two plain time records (the existing
// file's last-write time against the time stored with the archive file) and
// the comparison of two version texts. Both are pure text and number work,
// so they build everywhere and are tested natively.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "format/PayloadFormat.h"

// The archive's time record in the form the file services take.
DateTime DateTimeOf(const TimeRecord& time);

// -1, 0 or 1 as `existing` is earlier than, equal to or later than
// `record`. This compares the plain records, not calendar dates: a missing
// date (month 0) or time of day (negative hour) takes part as follows. An
// existing time with a date against a record without one is earlier; the
// reverse is later. On equal dates (or both missing) an existing time
// without a time of day is later when the record has one, else equal; a
// record without a time of day makes the existing time earlier. Otherwise
// year, month, day, hour, minute and second decide in that order.
int CompareFileTimes(const DateTime& existing, const DateTime& record);

// A version text read as numbers and one letter: each run of digits is one
// number; a "." met before the first number counts as a number 0; a letter
// directly after a run of digits, or anywhere else, becomes the letter (the
// last one wins; kept in upper case); every other character only separates.
struct VersionNumbers {
    ValueArray<int64> numbers;
    char letter = 0;  // 0: no letter
};
VersionNumbers ParseVersionText(const String& text);

// -1, 0 or 1 as version text a is lower than, equal to or higher than b.
// Numbers are compared in order and the first difference decides; when one
// list runs out first, the longer list is the higher version; equal lists
// compare by their letters, no letter being the lowest.
int CompareVersionTexts(const String& a, const String& b);
