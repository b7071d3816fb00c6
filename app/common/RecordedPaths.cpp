// The rules for recorded paths (see RecordedPaths.h).
#include "app/common/RecordedPaths.h"

#include "system/PathName.h"

namespace {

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

}  // namespace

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

bool HasRefusedCharacter(const String& text) {
    for (int32 i = 0; i < text.Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(text.CharAt(i));
        if (c < 32) return true;
    }
    return text.ContainsAnyOf("*?/\"<>|");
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

bool IsAcceptableInstallLocation(const String& location, const String& subfolder) {
    String trimmed(subfolder);
    trimmed.Trim();
    return !location.IsBlank() && IsAcceptableRecordPath(location) && IsAcceptableSubfolder(trimmed);
}
