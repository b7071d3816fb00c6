// The text of the uninstall key's SharedFiles value: the installation's
// shared files, each a full path with its markers, in double quotes, joined
// by ";". The installation writes it, and reads it back on a
// reinstallation; the uninstaller reads it to take the counts back.
#pragma once

#include "core/Array.h"
#include "core/String.h"

// One entry of a SharedFiles text, or of the installation's shared-file list:
// the file's full path and the markers that ended the entry. A blank keeps
// the file for ever, "^" names a COM server and the byte 0xA9 a type
// library (each unregistered before the file goes).
struct SharedFileEntry {
    String path;
    bool keep = false;
    bool comServer = false;
    bool typeLibrary = false;
};
// Splits an entry into its path and markers: a "^", a blank and the byte
// 0xA9 are taken from its end, once each and in that order.
SharedFileEntry SplitSharedFileEntry(const String& entry);
// The entry's text again: the path, then the markers in the order that
// SplitSharedFileEntry takes them off.
String SharedFileEntryText(const SharedFileEntry& entry);
// Appends an entry (path and markers) to a SharedFiles text: a ";" when the
// text is not empty, then the entry in double quotes (a double quote inside
// doubled).
void AppendSharedFileItem(String& text, const String& entry);
// Reads the double-quoted item at cursor (a doubled double quote inside
// stands for one) and moves the cursor past it; false when there is none or
// it is not closed. The uninstall key's other quoted lists (ProductFonts)
// use it as well.
bool ReadQuotedItem(const char*& cursor, String& item);
// Reads a SharedFiles text: double-quoted items (a doubled double quote
// inside one stands for one), each followed by an optional ";". The list
// ends at an item whose path is empty, at a character other than a double
// quote where an item should begin, and at an item that is not closed.
void ParseSharedFileList(const String& text, Array<SharedFileEntry>& entries);
