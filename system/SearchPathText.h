// Text work behind the program search path, kept apart from the Windows
// calls so that it builds and is tested everywhere: the PATH line of
// autoexec.bat, matched as a whole line only, and the entries of the
// machine's Path environment value, matched as whole entries only.
//
// autoexec.bat is 8-bit text. The Path value is handled as its UTF-16LE
// bytes (without the terminating zero), so that entries this code does not
// touch - names outside the ANSI code page included - stay byte for byte.
// Letter case is ignored for ASCII letters only, in both.
#pragma once

#include "core/Array.h"
#include "core/String.h"

// ---------------------------------------------------------------------------
// autoexec.bat

// The PATH line that adds `folder`: "PATH=%PATH%;" and the folder, without
// a line break.
String AutoexecPathLine(const String& folder);

// True when one of the text's lines is `line`, letter case and blanks at the
// line's end ignored. A line that merely contains it (a REM, a longer
// folder) does not count.
bool HasWholeLine(const String& text, const String& line);

// The exact text to append to `text` so that it ends with `line`: CR LF
// first when the text is not empty and does not end in a line feed, then the
// line and CR LF.
String LineAppendText(const String& text, const String& line);

// Takes out again what LineAppendText gave (`appended`, as it was written):
// the first whole line equal to the line in it (as HasWholeLine compares)
// with its line break. When `appended` began with a line break and that line
// is still the text's last, the line break before it goes too, so that the
// text is byte for byte what it was. False when no such line is found.
bool RemoveAppendedLine(String& text, const String& appended);

// ---------------------------------------------------------------------------
// The Path value (UTF-16LE bytes)

// UTF-16LE bytes of ASCII text (for names known to be ASCII, and tests).
String Utf16FromAscii(const char* text);

// Splits the value at its semicolons: n semicolons give n + 1 entries, empty
// ones included, so that joining them with ";" gives the value back.
void SplitPathEntries(const String& data, Array<String>& entries);

// True when the two entries name the same folder: blanks around an entry,
// one pair of enclosing double quotes and trailing backslashes are ignored,
// and letter case. An empty entry names no folder.
bool SamePathFolder(const String& entry, const String& folder);

// The value with `entry` added as its last entry. A value that ended in a
// semicolon still does, so that RemovePathEntry restores it exactly.
String PathWithEntry(const String& data, const String& entry);

// Removes the first entry that equals `entry` (whole, letter case ignored)
// with one semicolon next to it: the one before it, or for the first entry
// the one after it. Every other entry and separator stays as it was. False
// when there is no such entry.
bool RemovePathEntry(String& data, const String& entry);
