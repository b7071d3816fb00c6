// Text work behind the file operations, kept apart from the Windows calls so
// that it builds and is tested everywhere: dropping PAUSE lines from batch
// text, the version text of a version resource, the "[rename]" section of the
// restart rename file and the lines of a file specification list.
#pragma once

#include "core/Array.h"
#include "core/String.h"

// Calls back for each line of a text; a line ends at CR, LF, CR LF, LF CR or
// the end of the text (a final line break does not start another line).
template <class Visit>
void ForEachLine(const String& text, Visit visit) {
    int32 n = text.Length();
    int32 start = 0;
    while (start < n) {
        int32 end = start;
        while (end < n && text.CharAt(end) != '\r' && text.CharAt(end) != '\n') ++end;
        visit(String(text.CStr() + start, end - start));
        if (end < n) {
            char first = text.CharAt(end);
            char second = text.CharAt(end + 1);
            end += ((first == '\r' && second == '\n') || (first == '\n' && second == '\r')) ? 2 : 1;
        }
        start = end;
    }
}

// Drops every line that is only the word PAUSE (any case, an optional
// leading "@", white space around it); every kept line ends with CR LF.
void RemovePauseLines(String& text);

// The "FileVersion" value of a version resource as a version text: one
// trailing zero byte dropped, commas turned into periods, white space
// removed ("1, 2, 0, 7" -> "1.2.0.7"). Padded, letters are upper case and
// each component has leading zeros up to ten characters, so that two padded
// versions compare as plain texts.
String FormatVersionText(const String& value, bool padded);

// Adds "left=right" as the first line of the "[rename]" section of a restart
// rename file's text, creating the section at the end when it is missing.
void AddRestartRenameLine(String& text, const String& left, const String& right);
// Takes every "left=right" line (letter case ignored) out of the text; true
// when there was one.
bool RemoveRestartRenameLine(String& text, const String& left, const String& right);

// Expands the variables of a text in place (the installer's folder
// variables); false when it could not.
typedef bool (*TextExpander)(String& text);

// One line of a file specification list: the directory in front (relative
// to baseDirectory) shared by the line's semicolon-separated patterns, a
// trailing " /s" for a recursive listing. Appends the patterns made absolute
// and says whether the line asked for recursion. With `expand`, the line is
// split first and the directory and each pattern are expanded afterwards,
// so that a value holding a semicolon or " /s" stays part of its path.
void SplitFileSpecLine(const String& line, const String& baseDirectory, Array<String>& patterns,
                       bool& recursive, TextExpander expand = nullptr);
