// What the uninstaller, the takeover of an upgrade and the rollback of a
// journal accept from the records an installation left behind. The
// uninstall key, Uninstall.DAT and the journal were written by an elevated
// process, but they are read back later as input like any other: a value or a line
// that could make the elevated uninstaller delete something it never made
// (a drive, a system folder, a key of the system, a file through a path that
// climbs out of where it points) is refused here, before any step acts on
// it.
//
// These are text rules only; they take paths in the full, canonical form
// the caller made of them, and need no Windows API, so they build and are
// tested on every platform.
#pragma once

#include "app/common/RecordedPaths.h"
#include "core/Array.h"
#include "core/String.h"

// True when path is folder itself or lies below it (letter case and
// trailing backslashes ignored).
bool IsSameOrInsideFolder(const String& path, const String& folder);
// True when path lies strictly below folder.
bool IsInsideFolder(const String& path, const String& folder);

// A folder the uninstaller never removes, whatever the records say: a volume
// root, one of the guarded folders (the Windows, System and Program Files
// folders, the shell folders, ...) or a folder above one of them.
bool IsGuardedFolder(const String& path, const Array<String>& guardedFolders);

// A "!" record: a key directly below the classes root that the product's
// associations name (one of `listedKeys`, letter case ignored); never a
// path, never blank.
bool IsAcceptableClassKey(const String& key, const Array<String>& listedKeys);

// One entry of the ProductFonts value: the font's value name in the fonts
// key and its file name in the fonts folder.
struct FontEntry {
    String valueName;
    String fileName;
};
// Reads the ProductFonts text: pairs of double-quoted items (a doubled
// double quote inside one stands for one), blanks before an item skipped.
// The list ends at the first pair with an empty item or a missing quote.
void ParseFontList(const String& text, Array<FontEntry>& entries);
// A font entry the uninstaller acts on: both parts not blank; the file name
// a plain name (no path, no drive, no ".." anywhere), the value name without
// a path or "..".
bool IsAcceptableFontEntry(const FontEntry& entry);
