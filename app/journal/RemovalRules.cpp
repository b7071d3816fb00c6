// The rules for records read back (see RemovalRules.h).
#include "app/journal/RemovalRules.h"

#include "format/SharedFilesText.h"
#include "system/PathName.h"

namespace {

// Both sides of a comparison are trimmed, since a folder given as "C:\App\" would otherwise put
// the separator test one character too far and miss "C:\App\x".
String WithoutTrailingBackslashes(const String& path) {
    String text(path);
    text.RemoveTrailingRun('\\');
    return text;
}

// Reads one double-quoted item at cursor after blanks; false when there is
// no complete one.
bool ReadQuotedItemAfterBlanks(const char*& cursor, String& item) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    return ReadQuotedItem(cursor, item);
}

}  // namespace

bool IsSameOrInsideFolder(const String& path, const String& folder) {
    String p = WithoutTrailingBackslashes(path);
    String f = WithoutTrailingBackslashes(folder);
    if (f.IsEmpty() || p.Length() < f.Length()) return false;
    if (p.Compare(f, true, f.Length()) != 0) return false;
    // A matching prefix is not enough: "C:\Apple" begins with "C:\App", but its character at index
    // 6 is 'l', not a backslash, so it is outside. Only text is compared, so callers pass both
    // paths in canonical form.
    return p.Length() == f.Length() || p.CharAt(f.Length()) == '\\';
}

bool IsInsideFolder(const String& path, const String& folder) {
    return IsSameOrInsideFolder(path, folder) &&
           WithoutTrailingBackslashes(path).Length() > WithoutTrailingBackslashes(folder).Length();
}

bool IsGuardedFolder(const String& path, const Array<String>& guardedFolders) {
    if (IsVolumeRoot(path)) return true;
    for (const String& guarded : guardedFolders) {
        // The guarded folder is the first argument: a path is refused when it equals a guarded
        // folder or lies above one. Folders below a guarded one pass, as a product's own folder
        // under Program Files must.
        if (!guarded.IsBlank() && IsSameOrInsideFolder(guarded, path)) return true;
    }
    return false;
}

bool IsAcceptableClassKey(const String& key, const Array<String>& listedKeys) {
    if (key.IsBlank() || key.FindChar('\\') >= 0 || key.FindChar('/') >= 0) return false;
    for (const String& listed : listedKeys) {
        if (!listed.IsBlank() && key.CompareNoCase(listed) == 0) return true;
    }
    return false;
}

void ParseFontList(const String& text, Array<FontEntry>& entries) {
    const char* cursor = text.CStr();
    for (;;) {
        FontEntry entry;
        // Both reads advance the same cursor, so names and files stay paired. An incomplete pair
        // ends the list; the pairs before it are kept.
        if (!ReadQuotedItemAfterBlanks(cursor, entry.valueName) || !ReadQuotedItemAfterBlanks(cursor, entry.fileName)) {
            return;
        }
        if (entry.valueName.IsEmpty() || entry.fileName.IsEmpty()) return;
        entries.Append(entry);
    }
}

bool IsAcceptableFontEntry(const FontEntry& entry) {
    if (entry.valueName.IsBlank() || entry.fileName.IsBlank()) return false;
    if (entry.valueName.ContainsAnyOf("\\/") || entry.valueName.Find("..") >= 0) return false;
    const String& file = entry.fileName;
    // RemoveFonts joins this name to the font folder and deletes the result, so it must not lead
    // out of that folder.
    if (HasRefusedCharacter(file) || file.ContainsAnyOf("\\:") || file.Find("..") >= 0) return false;
    return !IsDotComponent(file.CStr(), file.CStr() + file.Length());
}
