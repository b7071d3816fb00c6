// The uninstaller's rules for records read back (see RemovalRules.h).
#include "app/uninstall/RemovalRules.h"

#include "format/SharedFilesText.h"
#include "system/PathName.h"

namespace {

String WithoutTrailingBackslashes(const String& path) {
    String text(path);
    text.RemoveTrailingRun('\\');
    return text;
}

// A component the system would take for "." or "..": dots and blanks only,
// with at least one dot.
bool IsDotComponent(const char* begin, const char* end) {
    bool dot = false;
    for (const char* p = begin; p < end; ++p) {
        if (*p == '.') {
            dot = true;
        } else if (*p != ' ') {
            return false;
        }
    }
    return dot;
}

// Checks the backslash-separated components of text: none is a dot
// component, and none is empty except a last one (a trailing backslash).
bool ComponentsAcceptable(const char* text) {
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != '\\' && *p != 0) continue;
        if (p == start) {
            // Empty: only at the very end.
            if (*p == 0 && p != text) return true;
            return false;
        }
        if (IsDotComponent(start, p)) return false;
        if (*p == 0) return true;
        start = p + 1;
    }
}

// Characters no recorded name holds: wildcards, forward slashes (another
// separator the system accepts), the characters of the command line and
// control characters.
bool HasRefusedCharacter(const String& text) {
    for (int32 i = 0; i < text.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text.CharAt(i));
        if (c < 32) return true;
    }
    return text.ContainsAnyOf("*?/\"<>|");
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
    return p.Length() == f.Length() || p.CharAt(f.Length()) == '\\';
}

bool IsInsideFolder(const String& path, const String& folder) {
    return IsSameOrInsideFolder(path, folder) &&
           WithoutTrailingBackslashes(path).Length() > WithoutTrailingBackslashes(folder).Length();
}

bool IsVolumeRoot(const String& path) {
    String p(path);
    p.Trim();
    if (p.Length() <= 3) return true;
    p.RemoveTrailingRun('\\');
    if (p.Length() <= 3) return true;
    if (!p.StartsWith("\\\\")) return false;
    // "\\server\share": at most two names after the leading pair.
    int32 names = 0;
    const char* text = p.CStr() + 2;
    const char* start = text;
    for (const char* c = text;; ++c) {
        if (*c == '\\' || *c == 0) {
            if (c > start) ++names;
            if (*c == 0) break;
            start = c + 1;
        }
    }
    return names <= 2;
}

bool IsGuardedFolder(const String& path, const Array<String>& guardedFolders) {
    if (IsVolumeRoot(path)) return true;
    for (const String& guarded : guardedFolders) {
        if (!guarded.IsBlank() && IsSameOrInsideFolder(guarded, path)) return true;
    }
    return false;
}

bool IsAcceptableRecordPath(const String& path) {
    if (path.Length() <= 3 || HasRefusedCharacter(path)) return false;
    if (path.CharAt(0) == ' ' || path.CharAt(0) == '\t') return false;
    if (!IsAbsolutePath(path) || IsVolumeRoot(path)) return false;
    if (path.StartsWith("\\\\")) {
        // The server, the share and the rest.
        if (path.FindChar(':') >= 0) return false;
        return ComponentsAcceptable(path.CStr() + 2);
    }
    // "X:\": no further colon (a stream name).
    if (path.FindChar(':', 2) >= 0) return false;
    return ComponentsAcceptable(path.CStr() + 3);
}

bool IsAcceptableSubfolder(const String& text) {
    if (text.IsBlank()) return true;
    if (HasRefusedCharacter(text) || text.FindChar(':') >= 0 || text.StartsWithChar('\\')) return false;
    return ComponentsAcceptable(text.CStr());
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
    if (HasRefusedCharacter(file) || file.ContainsAnyOf("\\:") || file.Find("..") >= 0) return false;
    return !IsDotComponent(file.CStr(), file.CStr() + file.Length());
}
