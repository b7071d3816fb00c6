// Reading directories: FileInfo records of directory entries, the directory
// iterator, the current directory, pattern listings and the expansion of a
// file specification list (lines of semicolon-separated patterns, each line
// possibly recursive) into full file names. Listings never descend into
// reparse points (junctions, symbolic links).
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "system/FileText.h"
#include "system/ScopedHandle.h"
#include "system/Windows.h"

// One directory entry.
struct FileInfo {
    uint32 attributes = 0;
    int64 size = 0;
    String name;       // the entry's name (the full path in listings)
    String shortName;  // the 8.3 name; empty when the system gives none
    DateTime lastAccess = {};
    DateTime lastWrite = {};
    DateTime creation = {};

    bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsReparsePoint() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

    // The first entry that DirectoryIterator::First(path) yields.
    bool Load(const String& path);
};

// Walks the entries that match a pattern. Entries whose names could not be
// used as path components ("." and "..", names with characters such as a
// semicolon) are passed over.
class DirectoryIterator {
public:
    DirectoryIterator() {}
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    bool First(const String& pattern, FileInfo* out);
    bool Next(FileInfo* out);
    void Close();
    const String& Directory() const { return directory_; }

private:
    FindHandle handle_;
    String directory_;
};

String CurrentDirectory();
bool ChangeCurrentFolder(const String& path);
bool LastWriteTimeOfPath(const String& path, DateTime& out);

// Appends the full names of the files that match the pattern (a trailing
// " /s" in any case, or `recursive`, lists the subdirectories too) and
// returns the sum of their sizes.
int64 ListFiles(const String& pattern, Array<String>& names, bool recursive);

// Expands a file specification list into full file names, each name once.
// Relative lines are taken against defaultDirectory (itself made absolute
// against the current directory), or the current directory when it is empty.
// With `expand`, each line's variables are expanded after the line is split
// into its patterns (see SplitFileSpecLine).
void ExpandFileSpecList(const String& text, Array<String>& names, const String& defaultDirectory,
                        TextExpander expand = nullptr);

// A routine run before each directory of a listing is read, so that a long
// listing keeps a user interface alive (the program passes its message
// pump); none by default.
typedef void (*ListingPumpRoutine)();
void SetListingPumpRoutine(ListingPumpRoutine routine);
