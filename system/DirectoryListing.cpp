// Directory reading, listings and file specification lists (see
// DirectoryListing.h).
#include "system/DirectoryListing.h"

#include <string.h>

#include "system/FileText.h"
#include "system/PathName.h"
#include "system/WideText.h"

namespace {

// While this is null, ListFilesInto skips the call. It is shared by all listings in the process.
ListingPumpRoutine g_listingPump = nullptr;

// Goes from UTC to local time and then splits it into fields. If either conversion fails, the
// record stays all zero, so a month of 0 marks a time that could not be told.
DateTime DateTimeFromFileTime(const FILETIME& utc) {
    DateTime result = {};
    FILETIME local;
    SYSTEMTIME system;
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &system)) {
        result.year = system.wYear;
        result.month = system.wMonth;
        result.day = system.wDay;
        result.hour = system.wHour;
        result.minute = system.wMinute;
        result.second = system.wSecond;
    }
    return result;
}

// The entry's name, when it can be used as a path component.
bool TakeAcceptable(const WIN32_FIND_DATAW& data, String& name) {
    name = Utf8FromWide(data.cFileName);
    return IsAcceptableEntryName(name);
}

void FillFileInfo(const WIN32_FIND_DATAW& data, String& name, FileInfo& out) {
    out.attributes = data.dwFileAttributes;
    out.size = static_cast<int64>((static_cast<uint64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    out.name.MoveFrom(name);
    out.shortName = Utf8FromWide(data.cAlternateFileName);
    out.lastAccess = DateTimeFromFileTime(data.ftLastAccessTime);
    out.lastWrite = DateTimeFromFileTime(data.ftLastWriteTime);
    out.creation = DateTimeFromFileTime(data.ftCreationTime);
}

// The running total of a listing: a size is added only when the sum grows
// (never a negative size, never past the largest 64-bit value).
int64 AddSize(int64 total, int64 size) {
    // Subtracting from the limit keeps the test itself from overflowing: with total at INT64_MAX -
    // 10 and a size of 20, the total is returned unchanged.
    if (size <= 0 || total > INT64_MAX - size) return total;
    return total + size;
}

}  // namespace

// ---------------------------------------------------------------------------

bool DirectoryIterator::First(const String& pattern, FileInfo* out) {
    Close();
    directory_ = PatternFolder(pattern);
    WIN32_FIND_DATAW data;
    memset(&data, 0, sizeof(data));
    handle_.Reset(FindFirstFileW(WideText(pattern), &data));
    if (!handle_) return false;
    String name;
    if (TakeAcceptable(data, name)) {
        if (out) FillFileInfo(data, name, *out);
        return true;
    }
    return Next(out);
}

bool DirectoryIterator::Next(FileInfo* out) {
    if (!handle_) return false;
    WIN32_FIND_DATAW data;
    memset(&data, 0, sizeof(data));
    String name;
    while (FindNextFileW(handle_.Get(), &data)) {
        if (TakeAcceptable(data, name)) {
            if (out) FillFileInfo(data, name, *out);
            return true;
        }
    }
    Close();
    return false;
}

void DirectoryIterator::Close() { handle_.Reset(); }

// The record is filled only on a match, so a failed load leaves its former values.
bool FileInfo::Load(const String& path) {
    DirectoryIterator iterator;
    return iterator.First(path, this);
}

bool LastWriteTimeOfPath(const String& path, DateTime& out) {
    FileInfo info;
    if (!info.Load(path)) return false;
    out = info.lastWrite;
    return true;
}

// ---------------------------------------------------------------------------

String CurrentDirectory() {
    return WideResult([](wchar_t* buffer, DWORD size, const void*) { return GetCurrentDirectoryW(size, buffer); });
}

bool ChangeCurrentFolder(const String& path) {
    if (path.IsBlank()) return false;
    return SetCurrentDirectoryW(WideText(path)) != FALSE;
}

// ---------------------------------------------------------------------------

void SetListingPumpRoutine(ListingPumpRoutine routine) { g_listingPump = routine; }

namespace {

int64 ListFilesInto(const String& pattern, Array<String>& names, bool recursive) {
    if (g_listingPump) g_listingPump();
    String directory = PatternFolder(pattern);
    int64 total = 0;
    DirectoryIterator iterator;
    FileInfo info;
    for (bool more = iterator.First(pattern, &info); more; more = iterator.Next(&info)) {
        if (info.IsDirectory()) continue;
        names.Append(JoinPath(directory, info.name));
        total = AddSize(total, info.size);
    }
    // The files of a folder are listed before those of its subfolders.
    if (!recursive) return total;

    String fileName = FileNameOf(pattern);
    // The second pass looks at all entries, since a pattern such as "*.txt" would seldom match a
    // folder's name. Each subfolder found is then listed with the original file pattern:
    // "C:\a\*.txt" leads to "C:\a\b\*.txt".
    for (bool more = iterator.First(JoinPath(directory, "*.*"), &info); more; more = iterator.Next(&info)) {
        // A junction or symbolic link is listed as an entry of its own and
        // never entered: its target lies outside this tree.
        if (!info.IsDirectory() || info.IsReparsePoint()) continue;
        int64 below = ListFilesInto(JoinPath(JoinPath(directory, info.name), fileName), names, true);
        total = AddSize(total, below);
    }
    return total;
}

}  // namespace

int64 ListFiles(const String& pattern, Array<String>& names, bool recursive) {
    // The suffix is taken off a copy before the search, or it would count as part of the file
    // name. It can turn recursion on but not off.
    String text(pattern);
    if (text.RemoveSuffix(" /s", String::ToEnd, true)) recursive = true;
    return ListFilesInto(text, names, recursive);
}

void ExpandFileSpecList(const String& text, Array<String>& names, const String& defaultDirectory,
                        TextExpander expand) {
    String base = CurrentDirectory();
    if (!defaultDirectory.IsEmpty()) {
        String directory(defaultDirectory);
        MakeAbsolute(directory, base);
        base.MoveFrom(directory);
    }
    KeyedTable<String, bool> taken;
    ForEachLine(text, [&](const String& line) {
        Array<String> patterns;
        bool recursive = false;
        SplitFileSpecLine(line, base, patterns, recursive, expand);
        for (const String& pattern : patterns) {
            Array<String> found;
            ListFiles(pattern, found, recursive);
            for (const String& name : found) {
                if (!taken.Set(CaseKey(name), true)) continue;
                names.Append(name);
            }
        }
    });
}
