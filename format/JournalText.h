// The text of the installation journal, apart from any file: one record a
// line, each with a check of its own, so that a run that stopped part-way
// can be undone from what it wrote before each change. Portable, so the
// parser is tested and fuzzed natively; the journal file itself is written
// and read by app/journal.
//
// Layout: the first line is the format marker and the text encoding of the
// names in the records ("LANTHORN JOURNAL 1", a tab, "utf-8", the encoding
// the installer writes; another name, such as "cp1252" for the ANSI code
// page 1252, is parsed as well and left to the reader to accept or refuse). Each later line is one record: the CRC-32 of the
// rest of the line as 8 hexadecimal digits, a tab, the record's kind (one
// letter), and its fields, each after a tab. A field holds any bytes: a byte
// below 0x20, 0x7F and '%' are written as '%' and two hexadecimal digits.
// Every line ends with CR LF.
//
// Reading takes the records in order up to the first one that is not whole:
// a last line without its line break (a write the end of the process cut
// short) and a line whose check fails end the reading there.
#pragma once

#include "core/Array.h"
#include "core/String.h"

struct JournalRecord {
    static const int32 MaxFields = 4;
    char kind = 0;
    String fields[MaxFields];
};

// The first line, with its line break.
String JournalHeader(const String& encoding);
// One record as its line, with its line break; `count` fields (at most
// MaxFields).
String JournalLine(char kind, const String* fields, int32 count);
// False when the text does not start with a journal's first line. Otherwise
// `encoding` is the one it names and `records` receives the whole records in
// order.
bool ParseJournalText(const String& text, String& encoding, Array<JournalRecord>& records);

// CRC-32 (the polynomial of zip and PNG).
uint32 Crc32(const char* data, int32 length);
