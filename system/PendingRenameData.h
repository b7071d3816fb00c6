// The data of the system's list of file operations pending for the next
// restart: a REG_MULTI_SZ of UTF-16 strings taken in pairs, source then
// destination, where an empty destination means "delete the source". The
// list is handled as raw UTF-16 bytes so that entries of other programs,
// including names outside the ANSI code page, are written back byte for byte.
#pragma once

#include "core/Array.h"
#include "core/String.h"

// Splits the value's bytes into its strings, each kept as its UTF-16LE bytes
// without the terminating zero. Empty strings inside the list (deletions)
// are kept; the list's own closing zero is not an entry. A list that ends
// without its closing zero is read the same way.
void SplitPendingRenameData(const String& data, Array<String>& entries);

// The value's bytes for a list of strings: each string with its zero, then
// the closing zero.
String JoinPendingRenameData(const Array<String>& entries);


// A name of the list as a path of the file system: the replace marker "!"
// of a destination and the "\??\" prefix dropped, "\??\UNC\server\..." as
// "\\server\...". A name without the prefix stays as it is.
String PendingRenamePath(const String& name);

// True for a full path to a file that may be handed to the shell's delete:
// a drive letter, a colon and a backslash, or "\\server\share\", then
// components none of which is empty, "." or "..", and no wildcard ("*" or
// "?") anywhere. The shell would take a relative name from the current
// folder and a wildcard as a pattern of many files.
bool IsPlainFullPath(const String& path);
