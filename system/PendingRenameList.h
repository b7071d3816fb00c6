// The system's list of file operations pending for the next restart (the
// Session Manager's PendingFileRenameOperations value): pairs of a source
// and a destination, an empty destination meaning that the source is
// deleted. The list is read and written with the wide registry calls and
// kept as UTF-16, so that whatever is not removed - deletions, entries of
// other programs - is written back byte for byte. Paths in it may start
// with "\??\" (destinations also with "!").
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/Windows.h"

class PendingRenameList {
public:
    // Reads the list. False when the key cannot be opened for reading and
    // writing or the value cannot be read; a missing value is an empty list.
    bool Load();
    // Writes the list back as it stands (REG_MULTI_SZ unless the value had
    // another type).
    bool Save();

    int32 Count() const { return entries_.Count() / 2; }
    // The names as UTF-8 texts.
    String Source(int32 pair) const { return TextOf(entries_.At(2 * pair)); }
    String Destination(int32 pair) const { return TextOf(entries_.At(2 * pair + 1)); }
    bool IsDeletion(int32 pair) const { return entries_.At(2 * pair + 1).IsEmpty(); }
    // The UTF-16LE bytes of the names, without their zeros.
    const String& SourceData(int32 pair) const { return entries_.At(2 * pair); }
    const String& DestinationData(int32 pair) const { return entries_.At(2 * pair + 1); }

    void Remove(int32 pair);
    // Adds a pair given as UTF-16LE bytes.
    void Append(const String& sourceData, const String& destinationData);

    // UTF-16LE bytes of a UTF-8 text and back. Every name converts
    // exactly: `exact` (kept for the callers that ask) is always true.
    static String DataFromText(const String& text);
    static String TextOf(const String& data, bool* exact = nullptr);

private:
    Array<String> entries_;
    DWORD type_ = REG_MULTI_SZ;
};
