// Text work behind the file operations (see FileText.h).
#include "system/FileText.h"

#include "system/PathName.h"

// Rewrites or takes apart text that the caller hands in: batch text, version values, restart
// rename text and file specification lines. The functions share no state and do not call each
// other; results go back through the return value or the reference parameters. Only the
// specification splitter depends on the path functions, to find the directory part and to complete
// names.
void RemovePauseLines(String& text) {
    String result;
    ForEachLine(text, [&](const String& line) {
        String command(line);
        command.Trim();
        command.RemoveLeadingChar('@');
        command.TrimLeft();
        if (command.CompareNoCase("PAUSE") == 0) return;
        result.Append(line);
        result.Append("\r\n");
    });
    text.MoveFrom(result);
}

String FormatVersionText(const String& value, bool padded) {
    String text(value);
    if (text.EndsWithChar('\0') && !text.IsEmpty()) text.RemoveLast(1);
    text.ReplaceChar(',', '.');
    text.RemoveChars(String::WhiteSpace);
    if (!padded || text.IsEmpty()) return text;

    // Padding makes text order follow number order: "1.9" and "1.10" become
    // "0000000001.0000000009" and "0000000001.0000000010". A component longer than ten characters
    // is kept whole, so it no longer lines up.
    text.ToUpper();
    String result;
    int32 start = 0;
    for (;;) {
        int32 end = text.FindChar('.', start);
        if (end < 0) end = text.Length();
        for (int32 k = end - start; k < 10; ++k) result.Append('0');
        result.Append(text.CStr() + start, end - start);
        if (end >= text.Length()) break;
        result.Append('.');
        start = end + 1;
    }
    return result;
}

void AddRestartRenameLine(String& text, const String& left, const String& right) {
    int32 section = text.Find("[rename]", 0, true);
    if (section < 0) {
        if (!text.EndsWithLineBreak()) text.Append("\r\n");
        text.AppendFormat("[rename]\r\n%s=%s", left.CStr(), right.CStr());
        return;
    }
    // The 8 is the length of "[rename]". The pair brings its own line break in front, and the text
    // that followed the header stays behind it.
    text.Insert(section + 8, String::Format("\r\n%s=%s", left.CStr(), right.CStr()));
}

bool RemoveRestartRenameLine(String& text, const String& left, const String& right) {
    const String line = left + "=" + right;
    bool removed = false;
    for (int32 at = text.Find(line.CStr(), 0, true); at >= 0; at = text.Find(line.CStr(), at, true)) {
        const int32 end = at + line.Length();
        const char before = at > 0 ? text.CharAt(at - 1) : '\n';
        const char after = end < text.Length() ? text.CharAt(end) : '\r';
        if ((before != '\n' && before != '\r') || (after != '\r' && after != '\n')) {
            at = end;
            continue;
        }
        // The line goes with the break before it.
        int32 from = at;
        if (from > 0 && text.CharAt(from - 1) == '\n') --from;
        if (from > 0 && text.CharAt(from - 1) == '\r') --from;
        text.Erase(from, end - from);
        at = from;
        removed = true;
    }
    return removed;
}

void SplitFileSpecLine(const String& line, const String& baseDirectory, Array<String>& patterns,
                       bool& recursive, TextExpander expand) {
    String rest(line);
    rest.Trim();
    recursive = rest.RemoveSuffix(" /s");

    String directory;
    // The search stops at the first unquoted semicolon, so with base "C:\work" the line
    // "src\*.cpp;*.h" gives "C:\work\src\*.cpp" and "C:\work\src\*.h".
    int32 separator = LastSeparatorIndex(rest);
    if (separator >= 0) {
        directory.Assign(rest.CStr(), separator + 1);
        rest.RemoveFirst(separator + 1);
        if (expand) expand(directory);
        if (directory.Length() > 1 && directory.EndsWithChar('\\') &&
            directory.CharAt(directory.Length() - 2) != ':') {
            directory.RemoveLast(1);
        }
    }
    if (directory.IsEmpty()) directory = baseDirectory;
    else MakeAbsolute(directory, baseDirectory);

    int32 start = 0;
    while (start <= rest.Length()) {
        int32 end = rest.FindChar(';', start);
        if (end < 0) end = rest.Length();
        if (end > start) {
            String pattern(rest.CStr() + start, end - start);
            if (expand) expand(pattern);
            // The result is ignored on purpose: false also means the pattern was already absolute,
            // and it is then appended as it stands.
            MakeAbsolute(pattern, directory);
            if (!pattern.IsEmpty()) patterns.Append(pattern);
        }
        start = end + 1;
    }
}
