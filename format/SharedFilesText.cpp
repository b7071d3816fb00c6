// The SharedFiles text (see SharedFilesText.h).
#include "format/SharedFilesText.h"

// Writes and reads the quoted list of shared files and takes its entries apart.
// ParseSharedFileList gets each item from ReadQuotedItem, which undoes the quote doubling of
// AppendSharedFileItem, and passes it to SplitSharedFileEntry. Markers are tested from the end
// inwards, so a path followed by a blank and "^" sets both keep and comServer.
SharedFileEntry SplitSharedFileEntry(const String& entry) {
    SharedFileEntry split;
    split.path = entry;
    if (split.path.EndsWithChar('^')) {
        split.comServer = true;
        split.path.RemoveLast(1);
    }
    if (split.path.EndsWithChar(' ')) {
        split.keep = true;
        split.path.RemoveLast(1);
    }
    if (split.path.EndsWithChar('\xA9')) {
        split.typeLibrary = true;
        split.path.RemoveLast(1);
    }
    return split;
}

String SharedFileEntryText(const SharedFileEntry& entry) {
    String text(entry.path);
    if (entry.typeLibrary) text.Append('\xA9');
    if (entry.keep) text.Append(' ');
    if (entry.comServer) text.Append('^');
    return text;
}

void AppendSharedFileItem(String& text, const String& entry) {
    if (!text.IsEmpty()) text.Append(';');
    text.Append('"');
    for (int32 i = 0; i < entry.Length(); ++i) {
        char c = entry.CharAt(i);
        if (c == '"') text.Append('"');
        text.Append(c);
    }
    text.Append('"');
}

// Adds to `entries` without clearing it; items read before a broken one stay.
void ParseSharedFileList(const String& text, Array<SharedFileEntry>& entries) {
    const char* cursor = text.CStr();
    String item;
    // No blanks are skipped: an item begins right at the start of the text
    // or right after its separator.
    while (ReadQuotedItem(cursor, item)) {
        SharedFileEntry entry = SplitSharedFileEntry(item);
        if (entry.path.IsEmpty()) return;
        entries.Append(entry);
        if (*cursor == ';') ++cursor;
    }
}

bool ReadQuotedItem(const char*& cursor, String& item) {
    if (*cursor != '"') return false;
    ++cursor;
    item.Clear();
    for (;;) {
        char c = *cursor;
        if (c == 0) return false;
        ++cursor;
        if (c == '"') {
            // One character of lookahead tells a closing quote from a doubled one; at the end of
            // the text it meets the NUL and closes.
            if (*cursor != '"') return true;
            ++cursor;
        }
        item.Append(c);
    }
}

