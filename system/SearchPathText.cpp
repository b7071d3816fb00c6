// The PATH line of autoexec.bat and the entries of the Path value (see
// SearchPathText.h).
#include "system/SearchPathText.h"

#include "core/TextEncoding.h"
#include "system/PathName.h"

namespace {

// Line breaks do not count as blanks here, so LineContent strips them in passes of their own.
bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Letter-case-blind comparison of two byte ranges of equal meaning.
bool SameBytesNoCase(const char* a, const char* b, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        if (String::LowerChar(a[i]) != String::LowerChar(b[i])) return false;
    }
    return true;
}

// The line in `line` without its line breaks and trailing blanks.
void LineContent(const String& line, int32& start, int32& end) {
    start = 0;
    end = line.Length();
    while (start < end && (line.CharAt(start) == '\r' || line.CharAt(start) == '\n')) ++start;
    while (end > start && (line.CharAt(end - 1) == '\r' || line.CharAt(end - 1) == '\n')) --end;
    while (end > start && IsLineBlank(line.CharAt(end - 1))) --end;
}

// The first line of `text` equal to `line`: where it starts and where its
// line break ends.
bool FindWholeLine(const String& text, const String& line, int32& lineStart, int32& breakEnd) {
    int32 wantedStart, wantedEnd;
    LineContent(line, wantedStart, wantedEnd);
    const int32 wanted = wantedEnd - wantedStart;
    // Without this, a blank `line` would match the first blank line of the text.
    if (wanted == 0) return false;
    const int32 n = text.Length();
    int32 start = 0;
    // The outputs are set only on a match. In "A\r\nB\r\n" the line "B" gives lineStart 3 and
    // breakEnd 6, so erasing that range takes the line's own break with it.
    while (start < n) {
        int32 feed = text.FindChar('\n', start);
        int32 next = feed < 0 ? n : feed + 1;
        int32 end = feed < 0 ? n : feed;
        if (end > start && text.CharAt(end - 1) == '\r') --end;
        while (end > start && IsLineBlank(text.CharAt(end - 1))) --end;
        if (end - start == wanted && SameBytesNoCase(text.CStr() + start, line.CStr() + wantedStart, wanted)) {
            lineStart = start;
            breakEnd = next;
            return true;
        }
        start = next;
    }
    return false;
}

// ---------------------------------------------------------------------------
// UTF-16LE units

int32 UnitCount(const String& data) { return data.Length() / 2; }

// Low byte first. The casts through unsigned char keep a byte of 0x80 or more from sign-extending
// into the upper bits. `i` must be below UnitCount.
uint32 UnitAt(const String& data, int32 i) {
    return static_cast<unsigned char>(data.CharAt(2 * i)) |
           (static_cast<uint32>(static_cast<unsigned char>(data.CharAt(2 * i + 1))) << 8);
}

// Two ranges of units that name one folder: letter case is ignored in every
// script, as the file system ignores it.
bool SameUnitsNoCase(const String& a, int32 aStart, const String& b, int32 bStart, int32 count) {
    return EqualIgnoringCase(Utf8FromUtf16(a.CStr() + 2 * aStart, count), Utf8FromUtf16(b.CStr() + 2 * bStart, count));
}

// The folder an entry names, as a range of units: blanks, one pair of
// enclosing quotes and trailing backslashes left out.
void FolderRange(const String& entry, int32& start, int32& end) {
    start = 0;
    end = UnitCount(entry);
    auto blank = [&](int32 i) { return UnitAt(entry, i) == ' ' || UnitAt(entry, i) == '\t'; };
    while (start < end && blank(start)) ++start;
    while (end > start && blank(end - 1)) --end;
    // The length check keeps a lone quote from serving as both ends of a pair.
    if (end - start >= 2 && UnitAt(entry, start) == '"' && UnitAt(entry, end - 1) == '"') {
        ++start;
        --end;
    }
    while (end > start && UnitAt(entry, end - 1) == '\\') --end;
}

// One UTF-16LE semicolon. Its second byte is zero, so it is appended with an explicit length of 2.
const char kSemicolon[] = {';', '\0'};

}  // namespace

String AutoexecPathLine(const String& folder) { return "PATH=%PATH%;" + folder; }

bool HasWholeLine(const String& text, const String& line) {
    int32 start, end;
    return FindWholeLine(text, line, start, end);
}

// Returns only what to add and leaves `text` alone. Keep the result for RemoveAppendedLine, which
// tells from its leading break whether one was added: "A" and line "B" give "\r\nB\r\n".
String LineAppendText(const String& text, const String& line) {
    String appended;
    if (!text.IsEmpty() && !text.EndsWithChar('\n')) appended.Append("\r\n");
    appended.Append(line);
    appended.Append("\r\n");
    return appended;
}

bool RemoveAppendedLine(String& text, const String& appended) {
    int32 start, breakEnd;
    if (!FindWholeLine(text, appended, start, breakEnd)) return false;
    bool addedBreakBefore = appended.StartsWith("\r\n");
    // The break before the line goes only if it was added with it and the line is still last:
    // "A\r\nB\r\n" becomes "A" again. With a line "C" after it, that break must stay to keep "A"
    // and "C" apart.
    if (addedBreakBefore && breakEnd == text.Length() && start >= 2 && text.CharAt(start - 2) == '\r' &&
        text.CharAt(start - 1) == '\n') {
        start -= 2;
    }
    text.Erase(start, breakEnd - start);
    return true;
}

// Widens each byte with a zero high byte, which is right for ASCII only. No terminator is added.
String Utf16FromAscii(const char* text) {
    String data;
    for (const char* p = text; *p; ++p) {
        data.Append(*p);
        data.Append('\0');
    }
    return data;
}

// Empty pieces are kept: "a;;b" gives three entries and empty data gives one empty entry.
void SplitPathEntries(const String& data, Array<String>& entries) {
    entries.Clear();
    const int32 units = UnitCount(data);
    int32 start = 0;
    for (int32 i = 0; i <= units; ++i) {
        // The end test comes first, so UnitAt is never asked for the unit past the end, and the
        // last entry needs no semicolon.
        if (i == units || UnitAt(data, i) == ';') {
            entries.Append(String(data.CStr() + 2 * start, 2 * (i - start)));
            start = i + 1;
        }
    }
}

// Quotes, outer blanks, trailing backslashes and ASCII case do not matter, but an entry that names
// no folder matches nothing, not even another empty one.
bool SamePathFolder(const String& entry, const String& folder) {
    int32 aStart, aEnd, bStart, bEnd;
    FolderRange(entry, aStart, aEnd);
    FolderRange(folder, bStart, bEnd);
    if (aEnd == aStart || aEnd - aStart != bEnd - bStart) return false;
    return SameUnitsNoCase(entry, aStart, folder, bStart, aEnd - aStart);
}

String PathWithEntry(const String& data, const String& entry) {
    String result(data);
    const int32 units = UnitCount(data);
    // A trailing semicolon is kept as the list's style: "a;" plus "b" gives "a;b;", while "a"
    // gives "a;b".
    if (units > 0 && UnitAt(data, units - 1) == ';') {
        result.Append(entry);
        result.Append(kSemicolon, 2);
    } else {
        if (units > 0) result.Append(kSemicolon, 2);
        result.Append(entry);
    }
    return result;
}

// Removes the first equal entry only. Unlike SamePathFolder, it compares the whole piece, quotes
// and backslashes included, so pass the entry as it is stored.
bool RemovePathEntry(String& data, const String& entry) {
    const int32 units = UnitCount(data);
    const int32 wanted = UnitCount(entry);
    if (wanted == 0) return false;
    int32 start = 0;
    for (int32 i = 0; i <= units; ++i) {
        if (i < units && UnitAt(data, i) != ';') continue;
        if (i - start == wanted && SameUnitsNoCase(data, start, entry, 0, wanted)) {
            // One semicolon goes with the entry: removing "b" from "a;b;c" takes units 1 to 2 and
            // leaves "a;c"; removing "a" leaves "b;c".
            int32 from = start, to = i;
            if (start > 0) {
                --from;  // the semicolon before it
            } else if (i < units) {
                ++to;  // the first entry: the semicolon after it
            }
            data.Erase(2 * from, 2 * (to - from));
            return true;
        }
        start = i + 1;
    }
    return false;
}
