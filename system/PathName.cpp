// Path name operations on Strings (see PathName.h). Text only: no call here
// reaches the file system.
#include "system/PathName.h"

#if defined(_WIN32)
#include "core/TextEncoding.h"
#include "system/Windows.h"
#else
#include "core/CaseFold.h"
#endif

namespace {

// The characters that never appear in a valid path or entry name.
const char kInvalidPathChars[] = "/\"<>|*?:;";

// Length of the part before the first semicolon outside double quotes.
int32 UnquotedSemicolonLimit(const String& path) {
    // Each quote toggles the state, so "a;b" in quotes followed by ;c is cut at index 5, not 2. An
    // unclosed quote hides every semicolon after it.
    bool quoted = false;
    for (int32 i = 0; i < path.Length(); ++i) {
        char c = path.CharAt(i);
        if (c == '"') quoted = !quoted;
        else if (c == ';' && !quoted) return i;
    }
    return path.Length();
}

}  // namespace

// A backslash wins over a colon wherever they stand; the colon counts only when no backslash comes
// before the limit. "C:\a\b.txt" gives 4 and "C:b.txt" gives 1.
int32 LastSeparatorIndex(const String& path) {
    int32 limit = UnquotedSemicolonLimit(path);
    for (int32 i = limit - 1; i >= 0; --i) {
        if (path.CharAt(i) == '\\') return i;
    }
    for (int32 i = 0; i < limit; ++i) {
        if (path.CharAt(i) == ':') return i;
    }
    return -1;
}

// Unlike LastSeparatorIndex, this looks at the whole text and gives semicolons and quotes no
// special meaning. A path ending in a backslash yields its length, hence an empty file name.
int32 FileNameStart(const String& path) {
    int32 i = path.FindCharReverse('\\');
    if (i >= 0) return i + 1;
    i = path.FindChar(':');
    return i >= 0 ? i + 1 : 0;
}

// The dot must come after the last backslash, so "v1.2\readme" has no extension. A leading dot
// counts: in ".profile" the index is 0.
int32 ExtensionDotIndex(const String& path) {
    int32 dot = path.FindCharReverse('.');
    if (dot < 0) return -1;
    return dot > path.FindCharReverse('\\') ? dot : -1;
}

String DirectoryOf(const String& path) {
    int32 i = LastSeparatorIndex(path);
    if (i < 0) return String();
    // A drive colon, or the backslash of a drive root, stays with the directory.
    bool keepSeparator = path.CharAt(i) == ':' || (i > 0 && path.CharAt(i - 1) == ':');
    return String(path.CStr(), keepSeparator ? i + 1 : i);
}

String FileNameOf(const String& path) {
    int32 start = FileNameStart(path);
    return String(path.CStr() + start, path.Length() - start);
}

String ExtensionOf(const String& path) {
    int32 dot = ExtensionDotIndex(path);
    if (dot < 0) return String();
    return String(path.CStr() + dot + 1, path.Length() - dot - 1);
}

String RootOf(const String& path) {
    if (!String::IsAsciiLetter(path.CharAt(0)) || path.CharAt(1) != ':') return String();
    return String(path.CStr(), path.CharAt(2) == '\\' ? 3 : 2);
}

// The separator stays with the directory, unlike in DirectoryOf: "C:\a\b.txt" splits into "C:\a\"
// and "b.txt", and "C:b.txt" into "C:" and "b.txt". A path ending in a backslash succeeds with an
// empty name.
bool SplitPath(const String& path, String& directory, String& name) {
    int32 cut = path.FindCharReverse('\\') + 1;
    if (cut == 0) {
        if (path.CharAt(1) == ':') {
            cut = 2;
        } else {
            directory.Clear();
            name = path;
            return !name.IsEmpty();
        }
    }
    String head(path.CStr(), cut);
    String tail(path.CStr() + cut, path.Length() - cut);
    directory.MoveFrom(head);
    name.MoveFrom(tail);
    return true;
}

void AppendPathComponent(String& path, const String& name) {
    if (name.StartsWithChar('\\')) {
        path.RemoveTrailingChar('\\');
    } else if (!path.IsEmpty() && !path.EndsWithChar(':') && !path.EndsWithChar('\\')) {
        path.Append('\\');
    }
    path.Append(name);
}

String JoinPath(const String& directory, const String& name) {
    if (directory.IsEmpty()) return name;
    if (name.IsEmpty()) return directory;
    String joined(directory);
    AppendPathComponent(joined, name);
    return joined;
}

// Keeps the separator, so "C:\a\b.txt" becomes "C:\a\". A path without a separator, or already
// ending in one, is left unchanged and reported as false.
bool RemoveFileName(String& path) {
    int32 i = LastSeparatorIndex(path);
    if (i < 0 || i == path.Length() - 1) return false;
    path.SetLength(i + 1);
    return true;
}

void KeepFileName(String& path) { path.RemoveFirst(FileNameStart(path)); }

bool RemoveExtension(String& path) {
    int32 dot = ExtensionDotIndex(path);
    if (dot < 0) return false;
    path.SetLength(dot);
    return true;
}

bool AddExtensionIfMissing(String& path, const char* extension) {
    if (path.IsEmpty() || !extension || ExtensionDotIndex(path) >= 0) return false;
    if (extension[0] != '.') path.Append('.');
    path.Append(extension);
    return true;
}

bool ExtensionEquals(const String& path, const char* extension) {
    if (!extension) extension = "";
    if (extension[0] == '.') ++extension;
    return EqualIgnoringCase(ExtensionOf(path), String(extension));
}

bool IsAbsolutePath(const String& path) {
    int32 i = path.FindFirstNotOf(String::WhiteSpace);
    if (i < 0) return false;
    if (path.CharAt(i) == '\\' && path.CharAt(i + 1) == '\\') return true;
    return String::IsAsciiLetter(path.CharAt(i)) && path.CharAt(i + 1) == ':' && path.CharAt(i + 2) == '\\';
}

bool IsValidPath(const String& path) {
    if (path.IsEmpty()) return false;
    String text(path);
    if (text.Length() >= 2 && text.StartsWithChar('"') && text.EndsWithChar('"')) {
        text.RemoveBothEnds(1);
        // Nothing left between the quotes is no path at all.
        if (text.IsEmpty()) return false;
    }
    if (text.CharAt(1) == ':') {
        if (!String::IsAsciiLetter(text.CharAt(0))) return false;
        // With the drive colon taken out, any colon still present is caught as an invalid
        // character below.
        text.Erase(1, 1);
    }
    if (text.ContainsAnyOf(kInvalidPathChars)) return false;
    // Starting at index 1 lets the two leading backslashes of a network path through while
    // refusing a doubled backslash further on.
    return text.Find("\\\\", 1) < 0;
}

bool IsAcceptableEntryName(const String& name) {
    if (name.IsEmpty() || name.ContainsAnyOf(kInvalidPathChars)) return false;
    return !(name.Equals(".") || name.Equals(".."));
}

// start marks the prefix that is never searched, and fallback is the length kept when no backslash
// follows it. "C:\a\b" becomes "C:\a", then "C:\", and stays "C:\" with true from then on.
// "\\server\share" becomes "\\server", and the next call returns false.
bool RemoveLastComponent(String& path) {
    int32 start = 0;
    int32 fallback = -1;
    bool prefixed = true;
    if (path.CharAt(0) == '\\' && path.CharAt(1) == '\\') {
        start = 2;
    } else if (path.CharAt(0) == '\\') {
        start = 1;
        fallback = 1;
    } else if (String::IsAsciiLetter(path.CharAt(0)) && path.CharAt(1) == ':' && path.CharAt(2) == '\\') {
        start = 3;
        fallback = 3;
    } else {
        prefixed = false;
    }
    int32 length = path.Length();
    // A trailing backslash is not taken for an empty last component, so "C:\a\b\" also becomes
    // "C:\a". The backslash belonging to the prefix itself is not skipped.
    if (path.EndsWithChar('\\') && (!prefixed || length > start)) --length;
    int32 cut = -1;
    for (int32 i = length - 1; i >= start; --i) {
        if (path.CharAt(i) == '\\') {
            cut = i;
            break;
        }
    }
    if (cut < 0) cut = fallback;
    if (cut < 0) return false;
    path.SetLength(cut);
    return true;
}

// A drive root is its own parent, so a loop that climbs with this must also stop when the result
// no longer changes.
String ParentDirectoryOf(const String& path) {
    String parent(path);
    if (!RemoveLastComponent(parent)) parent.Clear();
    return parent;
}

String PatternFolder(const String& pattern) {
    // Without a backslash the drive, if any, is the folder.
    if (pattern.FindChar('\\') < 0) return DirectoryOf(pattern);
    return ParentDirectoryOf(pattern);
}

// False means nothing was completed, which includes a path that is already absolute; path may
// still have been trimmed. The base must be absolute or start with a backslash.
bool MakeAbsolute(String& path, const String& base) {
    path.Trim();
    if (path.IsEmpty()) return false;
    String root(base);
    root.TrimLeft();
    if (root.IsEmpty()) return false;
    if (!root.StartsWithChar('\\') && !IsAbsolutePath(root)) return false;
    if (path.StartsWith("\\\\")) return false;

    // Each leading "..\" uses up one component of the base: "..\x" on "C:\a\b" gives "C:\a\x". At
    // a drive root the surplus ones are dropped without effect. A ".." further inside the path is
    // not resolved.
    while (path.StartsWith("..\\")) {
        if (!RemoveLastComponent(root)) break;
        path.RemoveFirst(3);
    }
    if (path.StartsWithChar('\\')) {
        if (!String::IsAsciiLetter(root.CharAt(0)) || root.CharAt(1) != ':') return false;
        // Only the drive of the base is used here: "\x" on "C:\a" gives "C:\x". A network base has
        // no drive to lend, hence the refusal above.
        path.Insert(0, String(root.CStr(), 2));
        return true;
    }
    if (path.CharAt(1) == ':') {
        if (path.CharAt(2) == '\\') return false;
        // A drive-relative name: the base's directory goes after the drive.
        String inserted(root.CStr() + 2, root.Length() - 2);
        if (!root.EndsWithChar('\\')) inserted.Append('\\');
        path.Insert(2, inserted);
        return true;
    }
    if (!root.EndsWithChar('\\')) root.Append('\\');
    path.Insert(0, root);
    return true;
}

bool MakeRelativeTo(String& path, const String& base) {
    if (base.IsEmpty() || !StartsWithIgnoringCase(path, base)) return false;
    if (!base.EndsWithChar('\\') && path.CharAt(base.Length()) != '\\') return false;
    path.RemoveFirst(base.Length());
    path.RemoveLeadingChar('\\');
    return true;
}

bool SamePath(const String& a, const String& b) {
    String left(a), right(b);
    left.RemoveTrailingRun('\\');
    right.RemoveTrailingRun('\\');
    return EqualIgnoringCase(left, right);
}

#if defined(_WIN32)

namespace {

typedef int(WINAPI* CompareOrdinalFunction)(LPCWSTR, int, LPCWSTR, int, BOOL);

const wchar_t* Units(const String& wide) {
    return wide.IsEmpty() ? L"" : reinterpret_cast<const wchar_t*>(wide.CStr());
}

// Upper case as the file system takes it where CompareStringOrdinal is
// missing; the UTF-16 length stays as it was.
String UpperUnits(const String& text) {
    String wide = Utf16FromUtf8(text);
    if (!wide.IsEmpty()) CharUpperBuffW(reinterpret_cast<wchar_t*>(wide.Data()), static_cast<DWORD>(wide.Length() / 2));
    return wide;
}

}  // namespace

bool EqualIgnoringCase(const String& a, const String& b) {
    if (a.Equals(b)) return true;
    // Vista and later; looked up once.
    static const CompareOrdinalFunction compare = reinterpret_cast<CompareOrdinalFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CompareStringOrdinal")));
    if (!compare) return UpperUnits(a).Equals(UpperUnits(b));
    String left = Utf16FromUtf8(a), right = Utf16FromUtf8(b);
    return compare(Units(left), left.Length() / 2, Units(right), right.Length() / 2, TRUE) == CSTR_EQUAL;
}

String CaseKey(const String& name) { return Utf8FromUtf16(UpperUnits(name)); }

#else

bool EqualIgnoringCase(const String& a, const String& b) { return EqualNoCaseAnyScript(a, b); }

String CaseKey(const String& name) { return FoldedText(name); }

#endif

bool StartsWithIgnoringCase(const String& text, const String& prefix) {
    if (prefix.Length() > text.Length()) return false;
    return EqualIgnoringCase(String(text.CStr(), prefix.Length()), prefix);
}

char DriveLetterOf(const String& path) {
    char c = path.CharAt(0);
    if (!String::IsAsciiLetter(c) || path.CharAt(1) != ':') return 0;
    return String::UpperChar(c);
}

String DriveSpec(const String& path) {
    // Relies on DriveLetterOf returning 0 when there is no drive. The letter keeps the case it has
    // in path, while DriveLetterOf returns it in upper case.
    if (!DriveLetterOf(path)) return String();
    return String(path.CStr(), 2);
}
