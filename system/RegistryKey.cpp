// Registry access through the wide registry functions (see RegistryKey.h).
// Names and texts are UTF-8 here and UTF-16 in the registry: the values of
// the text types are converted as they are written and read.
// Every failure leaves the system's code in the thread's last error: 6 when
// no key is open, 87 for a missing name, 161 for a path without a known root
// prefix, otherwise what the registry call returned.
#include "system/RegistryKey.h"

#include <string.h>

#include "core/FatalError.h"
#include "system/DiskFile.h"
#include "system/PendingRenameList.h"
#include "system/WideText.h"

namespace {

// Reads, writes and deletes registry keys and values, and converts between registry data and the
// typed Variant. A RegistryKey keeps its current key in handle_ and path_, and the keys it came
// from on two parallel stacks: each successful Open pushes one level and Close returns to the one
// before. Value calls work on the current key, with typed reads going through ReadValue and writes
// ending in WriteRaw. The free functions at the end open a temporary key, do one operation and let
// the destructor close it. Callers read the last error after a failure, so cleanup that could
// change it must save and restore it.
struct RootName {
    HKEY root;
    const char* longName;
    const char* prefix;
};

// Searched in this order; only the prefix is accepted in textual paths.
const RootName kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "\\HKLM\\"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "\\HKCU\\"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "\\HKCR\\"},
    {HKEY_USERS, "HKEY_USERS", "\\HKU\\"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "\\HKCC\\"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA", "\\HKDD\\"},
};

// Handle values are compared, so only the predefined roots are found. An ordinary open key gives
// null, which Open takes to mean that it has no root name to put in front.
const RootName* FindRoot(HKEY root) {
    for (const RootName& entry : kRoots) {
        if (entry.root == root) return &entry;
    }
    return nullptr;
}

// The key counts of an open key; false when the query fails.
bool QueryCounts(HKEY key, DWORD& subKeys, DWORD& values) {
    subKeys = values = 0;
    LONG code = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
    if (code != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(code));
        return false;
    }
    return true;
}

RegistryChangeObserver* g_observer = nullptr;

// A key of the full form as its predefined root and the path below it.
bool SplitRoot(const String& keyPath, HKEY& root, String& sub) {
    for (const RootName& entry : kRoots) {
        const int32 length = String::CLength(entry.longName);
        if (keyPath.StartsWith(entry.longName, length, true) &&
            (keyPath.Length() == length || keyPath.CharAt(length) == '\\')) {
            root = entry.root;
            sub.Assign(keyPath.CStr() + (keyPath.Length() > length ? length + 1 : length));
            return true;
        }
    }
    return false;
}

// The text as UTF-16 with its terminator, for the wide calls.
String WideZ(const char* text) {
    String wide = PendingRenameList::DataFromText(String(text ? text : ""));
    wide.Append("\0\0", 2);
    return wide;
}
const wchar_t* W(const String& wide) { return reinterpret_cast<const wchar_t*>(wide.CStr()); }

HKEY OpenWide(const String& keyPath, REGSAM access) {
    HKEY root = nullptr;
    String sub;
    if (!SplitRoot(keyPath, root, sub)) return nullptr;
    HKEY key = nullptr;
    return RegOpenKeyExW(root, W(WideZ(sub.CStr())), 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Splits "key\path\value" at its last backslash; without one the whole text
// is the value name of the root key itself.
void SplitValuePath(const char* text, String& keyPath, String& valueName) {
    String all(text);
    if (!all.SplitAtLastChar('\\', keyPath, valueName)) {
        keyPath.Clear();
        valueName = all;
    }
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

// ---------------------------------------------------------------------------
// Variant

Variant Variant::FromInteger(int32 value) {
    Variant v;
    v.kind_ = Integer;
    v.integer_ = value;
    return v;
}

Variant Variant::FromFloat(double value) {
    Variant v;
    v.kind_ = Float;
    v.float_ = value;
    return v;
}

Variant Variant::FromText(const String& text) {
    Variant v;
    v.kind_ = Text;
    v.data_ = text;
    return v;
}

Variant Variant::FromBytes(const char* bytes, int32 count) {
    Variant v;
    v.kind_ = Bytes;
    // The count decides the length, so zero bytes inside the data are kept.
    v.data_.Assign(bytes, count);
    return v;
}

void Variant::Clear() {
    kind_ = Empty;
    integer_ = 0;
    float_ = 0;
    data_.Clear();
}

// Decides what DeleteWhenEmpty removes in WriteVariant. The integer 0 counts as empty, but the
// text "0" does not, because for text only the length matters.
bool Variant::IsEmptyValue() const {
    switch (kind_) {
    case Empty: return true;
    case Integer: return integer_ == 0;
    case Float: return float_ == 0;
    case Text:
    case Bytes: return data_.IsEmpty();
    }
    return true;
}

int32 Variant::AsInteger() const {
    switch (kind_) {
    case Integer: return integer_;
    case Float:
        // Converting a double outside the int32 range is undefined in C++, so such values give 0.
        // The lower limit is one below the smallest int32 because the cast drops the fraction:
        // -2147483648.5 still becomes -2147483648. NaN fails both comparisons and gives 0 as well.
        if (!(float_ > -2147483649.0 && float_ < 2147483648.0)) return 0;
        return static_cast<int32>(float_);
    case Text:
    case Bytes: {
        String text = AsText();
        const char* cursor = text.CStr();
        return String::ParseInt(cursor, String::SkipLeadingSpace);
    }
    case Empty: break;
    }
    return 0;
}

double Variant::AsFloat() const {
    switch (kind_) {
    case Integer: return integer_;
    case Float: return float_;
    case Text:
    case Bytes: {
        String text = AsText();
        const char* cursor = text.CStr();
        return String::ParseDouble(cursor, String::SkipLeadingSpace);
    }
    case Empty: break;
    }
    return 0;
}

bool Variant::AsBoolean() const {
    switch (kind_) {
    case Integer: return integer_ != 0;
    case Float: return float_ != 0;
    case Text:
    case Bytes: {
        String text = AsText();
        text.Trim();
        // Anything not in this list is true, including "off" and "0.0". The empty word makes blank
        // text false once it has been trimmed.
        static const char* const kFalse[] = {"", "0", "n", "no", "f", "false"};
        for (const char* word : kFalse) {
            if (text.CompareNoCase(word) == 0) return false;
        }
        return true;
    }
    case Empty: break;
    }
    return false;
}

String Variant::AsText() const {
    switch (kind_) {
    case Integer: return String::FromInt(integer_);
    case Float: return String::FromDouble(float_, -1);
    case Text: return data_;
    case Bytes: {
        // Bytes read from an expandable string include their terminator, which must not become
        // part of the text. For a multi-string the cut leaves just the first entry: "a", zero,
        // "b", zero, zero gives "a".
        const void* zero = memchr(data_.CStr(), 0, static_cast<size_t>(data_.Length()));
        if (!zero) return data_;
        return String(data_.CStr(), static_cast<int32>(static_cast<const char*>(zero) - data_.CStr()));
    }
    case Empty: break;
    }
    return String();
}

// ---------------------------------------------------------------------------
// KeyValueStore

bool KeyValueStore::Navigate(const String& path) {
    // An empty path means the root, and a leading separator goes there before the first component
    // is entered. Without one the walk starts at the current position.
    if (path.IsEmpty()) return GoToRoot();
    if (path.CharAt(0) == separator && !GoToRoot()) return false;
    String component;
    for (int32 i = 0; i < path.Length(); ++i) {
        char c = path.CharAt(i);
        if (c != separator) {
            component.Append(c);
            continue;
        }
        // A component is entered only when a separator follows it. With "/" as the separator,
        // "a/b/c" enters a and b but not c, while "a/b/c/" enters all three. The test on i skips
        // the empty component before a leading separator.
        if (i > 0 && !Enter(component.CStr())) return false;
        component.Clear();
    }
    return true;
}

// ---------------------------------------------------------------------------
// RegistryKey: key level

RegistryKey::~RegistryKey() {
    CloseAll();
}

void RegistryKey::Report(LONG code, uint32 flags) const {
    if (!(flags & ReportErrors)) return;
    String text = SystemErrorText(static_cast<DWORD>(code));
    if (text.IsEmpty()) return;
    MessageBoxW(nullptr, WideText(text), L"Registry Error", MB_OK | MB_ICONERROR);
}

void RegistryKey::Push(HKEY newHandle) {
    HKEY previous = handle_.Release();
    handle_.Reset(newHandle);
    handleStack_.Append(previous);
    pathStack_.Append(path_);
    pathStack_.Append(fullPath_);
}

int RegistryKey::Open(HKEY root, const char* subKey, uint32 flags, REGSAM access) {
    if (!root) {
        SetLastError(ERROR_INVALID_HANDLE);
        return OpenFailed;
    }
    const char* sub = subKey ? subKey : "";
    // The message text (the sub-key appended as given) and the key's full
    // name below its root, which the observer is told.
    String newPath, fullPath;
    if (handle_ && root == handle_.Get()) {
        newPath = path_;
        fullPath = fullPath_;
    } else if (const RootName* name = FindRoot(root)) {
        if (root != HKEY_DYN_DATA) newPath = String(name->longName) + "\\";
        fullPath = name->longName;
    }
    newPath.Append(sub);
    if (*sub && !fullPath.IsEmpty()) fullPath.Append('\\');
    fullPath.Append(sub);
    WideText subName(sub);
    HKEY opened = nullptr;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    LONG code;
    if (flags & OpenOnly) {
        code = RegOpenKeyExW(root, subName, 0, access, &opened);
    } else {
        // No security attributes: a new key inherits its parent's rights.
        // A descriptor granting everyone all rights would let any user
        // rewrite what the elevated uninstaller later runs or deletes.
        wchar_t emptyClass[1] = {0};
        if (g_observer) g_observer->BeforeKeyCreation(fullPath);
        code = RegCreateKeyExW(root, subName, 0, emptyClass, REG_OPTION_NON_VOLATILE, access, nullptr, &opened,
                               &disposition);
    }
    if (code != ERROR_SUCCESS) {
        Report(code, flags);
        SetLastError(static_cast<DWORD>(code));
        return OpenFailed;
    }

    Push(opened);
    path_.MoveFrom(newPath);
    fullPath_.MoveFrom(fullPath);
    SetLastError(ERROR_SUCCESS);
    return disposition == REG_CREATED_NEW_KEY ? CreatedNew : OpenedExisting;
}

int RegistryKey::OpenPath(const char* text, uint32 flags, REGSAM access) {
    String path(text);
    for (const RootName& entry : kRoots) {
        // The prefix includes its closing backslash: "\HKLM\Software\App" opens Software\App below
        // HKEY_LOCAL_MACHINE, whereas "\HKLM" alone matches nothing and is refused as a bad path.
        if (path.StartsWith(entry.prefix, String::ToEnd, true)) {
            return Open(entry.root, path.CStr() + strlen(entry.prefix), flags, access);
        }
    }
    SetLastError(ERROR_BAD_PATHNAME);
    return OpenFailed;
}

int RegistryKey::OpenSub(const char* name, uint32 flags, REGSAM access) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return OpenFailed;
    }
    return Open(handle_.Get(), name, flags, access);
}

void RegistryKey::Close() {
    handle_.Reset();
    if (!handleStack_.IsEmpty()) {
        handle_.Reset(handleStack_.At(handleStack_.Count() - 1));
        handleStack_.RemoveAt(handleStack_.Count() - 1);
    }
    if (!pathStack_.IsEmpty()) fullPath_ = pathStack_.TakeAt(pathStack_.Count() - 1);
    if (!pathStack_.IsEmpty()) path_ = pathStack_.TakeAt(pathStack_.Count() - 1);
}

// Runs once for each open key. The last round brings back the null handle pushed by the first
// Open, which leaves the object empty and ready for use again.
void RegistryKey::CloseAll() {
    while (!handleStack_.IsEmpty()) Close();
}

bool RegistryKey::KeyExists(HKEY root, const char* subKey) {
    if (!subKey || !*subKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    HKEY key = nullptr;
    LONG code = RegOpenKeyExW(root, WideText(subKey), 0, AllAccess, &key);
    if (code != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(code));
        return false;
    }
    RegistryHandle opened(key);
    opened.Reset();  // closed before the success is reported
    SetLastError(ERROR_SUCCESS);
    return true;
}

int32 RegistryKey::SubKeyCount() const {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    DWORD subKeys, values;
    // -1 keeps a failed query apart from a key with no subkeys, which gives 0.
    if (!QueryCounts(handle_.Get(), subKeys, values)) return -1;
    return static_cast<int32>(subKeys);
}

bool RegistryKey::IsEmpty() const {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD subKeys, values;
    // False also stands for a failed query, so it does not prove that the key holds something.
    if (!QueryCounts(handle_.Get(), subKeys, values)) return false;
    return subKeys == 0 && values == 0;
}

int32 RegistryKey::EnumerateSubKeys(Array<String>& list) const {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Key names have up to 255 characters.
    wchar_t name[256];
    int32 count = 0;
    for (DWORD index = 0;; ++index) {
        DWORD size = 256;
        LONG code = RegEnumKeyExW(handle_.Get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) {
            SetLastError(ERROR_SUCCESS);
            break;
        }
        if (code != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(code));
            break;
        }
        list.Append(Utf8FromWide(name, static_cast<int32>(size)));
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// RegistryKey: values

bool RegistryKey::ReadValue(const char* name, Variant& value, uint32 flags) {
    value.Clear();
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    WideText valueName(name);
    char small[32];
    DWORD type = 0;
    DWORD size = sizeof(small);
    LONG code = RegQueryValueExW(handle_.Get(), valueName.OrNull(), nullptr, &type, reinterpret_cast<BYTE*>(small),
                                 &size);
    String data;
    if (code == ERROR_SUCCESS) {
        data.Assign(small, static_cast<int32>(size));
    } else if (code == ERROR_MORE_DATA) {
        // Query again with the size the system asked for (the value may have
        // grown in between: then ask again).
        for (int attempt = 0; attempt < 8 && code == ERROR_MORE_DATA; ++attempt) {
            if (size == 0 || size > 0x7FFFFFF0u) break;
            data.SetLength(static_cast<int32>(size));
            size = static_cast<DWORD>(data.Length());
            code = RegQueryValueExW(handle_.Get(), valueName.OrNull(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.Data()), &size);
        }
        if (code != ERROR_SUCCESS) {
            SetLastError(static_cast<DWORD>(code));
            return false;
        }
        data.SetLength(static_cast<int32>(size));
    } else if (code == ERROR_FILE_NOT_FOUND || code == ERROR_BADKEY) {
        if (flags & Required) {
            FatalErrorFormat(
                "The following registry key is required by %s, but is invalid or does not exist:\n\n%s%s\n\n"
                "If you have tried moving this program to a different computer by copying files, this will not "
                "work.  This program must be reinstalled.",
                kProgramCaption, path_.CStr(), name ? name : "");
        }
        SetLastError(static_cast<DWORD>(code));
        return false;
    } else {
        SetLastError(static_cast<DWORD>(code));
        return false;
    }

    // Texts come as UTF-16 (an odd last byte is no character).
    if (IsTextType(type)) data = Utf8FromUtf16(data);
    switch (type) {
    case REG_SZ:
        // The terminator is not part of the text; a value stored without
        // one keeps all its characters.
        if (data.Length() > 0 && data.CharAt(data.Length() - 1) == 0) data.SetLength(data.Length() - 1);
        value = Variant::FromText(data);
        break;
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_MULTI_SZ: value = Variant::FromBytes(data.CStr(), data.Length()); break;
    case REG_DWORD:
        if (data.Length() != 4) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        value = Variant::FromInteger(data.Int32At(0));
        break;
    default: SetLastError(ERROR_INVALID_DATA); return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

int32 RegistryKey::ReadInteger(const char* name, int32 defaultValue, uint32 flags) {
    Variant value;
    return ReadValue(name, value, flags) ? value.AsInteger() : defaultValue;
}

bool RegistryKey::ReadBoolean(const char* name, bool defaultValue, uint32 flags) {
    Variant value;
    return ReadValue(name, value, flags) ? value.AsBoolean() : defaultValue;
}

double RegistryKey::ReadFloat(const char* name, double defaultValue, uint32 flags) {
    Variant value;
    return ReadValue(name, value, flags) ? value.AsFloat() : defaultValue;
}

String RegistryKey::ReadString(const char* name, const char* defaultValue, uint32 flags) {
    Variant value;
    return ReadValue(name, value, flags) ? value.AsText() : String(defaultValue);
}

void SplitMultiString(const char* bytes, int32 count, Array<String>& list) {
    if (!bytes || count <= 0) return;
    // An empty list is a single zero byte; otherwise every entry ends with a
    // zero byte and one more zero byte ends the list. Entries between them
    // may be empty (a deletion in the pending rename list).
    if (count == 1 && bytes[0] == 0) return;
    // Drops only the list's closing zero; the other one still ends the last entry. The six bytes
    // "a", 0, 0, "b", 0, 0 become five and give "a", "" and "b".
    if (count >= 2 && bytes[count - 1] == 0 && bytes[count - 2] == 0) --count;
    int32 start = 0;
    while (start < count) {
        const void* zero = memchr(bytes + start, 0, static_cast<size_t>(count - start));
        // A last entry without a zero runs to the end of the data instead of being lost.
        int32 end = zero ? static_cast<int32>(static_cast<const char*>(zero) - bytes) : count;
        list.Append(String(bytes + start, end - start));
        start = end + 1;
    }
}

bool RegistryKey::ReadMultiString(const char* name, Array<String>& list, uint32 flags) {
    list.Clear();
    Variant value;
    if (!ReadValue(name, value, flags)) return false;
    // Binary and expandable values also arrive as Bytes and are split in the same way; plain text
    // and integers are refused.
    if (value.GetKind() != Variant::Bytes) return false;
    SplitMultiString(value.Data().CStr(), value.Data().Length(), list);
    if (flags & UnquoteEntries) {
        for (String& entry : list) {
            // A single quote character cannot be an enclosing pair, so entries shorter than two
            // characters stay as they are.
            if (entry.Length() >= 2) entry.StripEnclosing('"');
        }
    }
    return true;
}

bool RegistryKey::ValueExists(const char* name) const {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    LONG code = RegQueryValueExW(handle_.Get(), WideText(name).OrNull(), nullptr, nullptr, nullptr, nullptr);
    SetLastError(static_cast<DWORD>(code));
    return code == ERROR_SUCCESS;
}

bool RegistryKey::WriteRaw(const char* name, DWORD type, const void* bytes, DWORD length) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (g_observer) g_observer->BeforeValueChange(fullPath_, name);
    String units;
    if (IsTextType(type)) {
        units = Utf16FromUtf8(static_cast<const char*>(bytes), static_cast<int32>(length));
        bytes = units.CStr();
        length = static_cast<DWORD>(units.Length());
    }
    LONG code = RegSetValueExW(handle_.Get(), WideText(name).OrNull(), 0, type, static_cast<const BYTE*>(bytes), length);
    SetLastError(static_cast<DWORD>(code));
    return code == ERROR_SUCCESS;
}

bool RegistryKey::WriteString(const char* name, const String& text, uint32 flags) {
    // Checked here although WriteRaw checks too: without a key DeleteValue returns
    // NothingToDelete, which the next line would report as success.
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A value that was not there counts as success, since the wanted state is reached either way.
    if ((flags & DeleteWhenEmpty) && text.IsEmpty()) return DeleteValue(name) != DeleteFailed;
    if (flags & AsBinary) return WriteRaw(name, REG_BINARY, text.CStr(), static_cast<DWORD>(text.Length()));
    // Text values are stored with their terminator.
    DWORD type = (flags & AsExpandable) ? REG_EXPAND_SZ : REG_SZ;
    // The extra byte is the terminator: "abc" is written as 4 bytes, but as 3 under AsBinary,
    // which takes precedence over AsExpandable.
    return WriteRaw(name, type, text.CStr(), static_cast<DWORD>(text.Length()) + 1);
}

bool RegistryKey::WriteInteger(const char* name, int32 value, uint32 flags) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if ((flags & DeleteWhenEmpty) && value == 0) return DeleteValue(name) != DeleteFailed;
    DWORD data = static_cast<DWORD>(value);
    return WriteRaw(name, REG_DWORD, &data, sizeof(data));
}

bool RegistryKey::WriteFloat(const char* name, double value) {
    // Stored as text, since the registry has no floating point type; ReadFloat parses it back
    // through Variant::AsFloat.
    return WriteString(name, String::FromDouble(value, -1), 0);
}

bool RegistryKey::WriteMultiString(const char* name, const Array<String>& list, uint32 flags) {
    String data;
    for (const String& entry : list) {
        if (flags & QuoteEntries) data.Append('"');
        data.Append(entry);
        if (flags & QuoteEntries) data.Append('"');
        data.Append('\0');
    }
    // Closes the list. An empty list becomes this single zero byte, which SplitMultiString reads
    // back as no entries.
    data.Append('\0');
    return WriteRaw(name, REG_MULTI_SZ, data.CStr(), static_cast<DWORD>(data.Length()));
}

bool RegistryKey::WriteVariant(const char* name, const Variant& value, uint32 flags) {
    // A Variant without a value deletes the registry value whatever the flags say; DeleteWhenEmpty
    // extends this to 0 and empty text.
    if (!value.HasValue() || ((flags & DeleteWhenEmpty) && value.IsEmptyValue())) {
        if (!handle_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return DeleteValue(name) != DeleteFailed;
    }
    if (value.GetKind() == Variant::Integer) return WriteInteger(name, value.AsInteger(), flags);
    return WriteString(name, value.AsText(), flags);
}

int RegistryKey::DeleteValueWithCode(const char* name, LONG& code) {
    if (!handle_) {
        code = ERROR_INVALID_HANDLE;
        return NothingToDelete;
    }
    if (g_observer) g_observer->BeforeValueChange(fullPath_, name);
    code = RegDeleteValueW(handle_.Get(), WideText(name).OrNull());
    if (code == ERROR_SUCCESS) return Deleted;
    if (code == ERROR_FILE_NOT_FOUND) return NothingToDelete;
    return DeleteFailed;
}

int RegistryKey::DeleteValue(const char* name) {
    LONG code;
    int result = DeleteValueWithCode(name, code);
    SetLastError(static_cast<DWORD>(code));
    return result;
}

// ---------------------------------------------------------------------------
// RegistryKey: key deletion

int RegistryKey::DeleteSubKey(const char* name, uint32 flags) {
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return NothingToDelete;
    }
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NothingToDelete;
    }
    if (flags & OnlyIfEmpty) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(handle_.Get(), WideText(name), 0, ReadAccess, &opened) == ERROR_SUCCESS) {
            RegistryHandle probe(opened);
            DWORD subKeys = 0, values = 0;
            bool counted = QueryCounts(probe.Get(), subKeys, values);
            probe.Reset();
            if (counted && (subKeys > 0 || values > 0)) return KeptNotEmpty;
        }
    }
    {
        RegistryKey sub;
        if (sub.Open(handle_.Get(), name, OpenOnly, DeleteAccess)) sub.DeleteSubKeys(flags & ~uint32(ReportErrors));
    }
    LONG code = RegDeleteKeyW(handle_.Get(), WideText(name));
    SetLastError(static_cast<DWORD>(code));
    if (code == ERROR_SUCCESS) return Deleted;
    if (code == ERROR_FILE_NOT_FOUND) return NothingToDelete;
    Report(code, flags);
    SetLastError(static_cast<DWORD>(code));
    return DeleteFailed;
}

int RegistryKey::DeleteSubKeys(uint32 flags) {
    Array<String> names;
    // All names are collected before anything is deleted. Deleting during the enumeration would
    // shift the indexes and skip keys.
    EnumerateSubKeys(names);
    if (names.IsEmpty()) return NothingToDelete;
    bool allDeleted = true;
    for (const String& sub : names) {
        // One failure does not stop the loop; the remaining subkeys are still tried. A key that
        // was kept or had already gone also makes the result DeleteFailed.
        if (DeleteSubKey(sub.CStr(), flags) != Deleted) allDeleted = false;
    }
    return allDeleted ? Deleted : DeleteFailed;
}

int RegistryKey::DeleteKey(HKEY root, const char* parentPath, const char* name, uint32 flags) {
    // OpenOnly is forced so that a missing parent is not created just to delete something below
    // it. The parent becomes the current key for a moment, and Close brings back the one that was
    // open before.
    if (!Open(root, parentPath, flags | OpenOnly, DeleteAccess)) return NothingToDelete;
    int result = DeleteSubKey(name, flags);
    // Saved because closing the parent may change the last error that DeleteSubKey left for the
    // caller.
    DWORD code = GetLastError();
    Close();
    SetLastError(code);
    return result;
}

int RegistryKey::DeleteKeyPath(HKEY root, const char* fullPath, uint32 flags) {
    if (!fullPath || !*fullPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NothingToDelete;
    }
    String parent, leaf;
    // The key to delete takes the place of the value name: "Software\App" splits into the parent
    // Software and the leaf App. A path without a backslash names a key directly below root.
    SplitValuePath(fullPath, parent, leaf);
    return DeleteKey(root, parent.CStr(), leaf.CStr(), flags);
}

// ---------------------------------------------------------------------------
// The store interface

bool RegistryKey::TransferValue(const char* name, Variant& value) {
    // One call serves both directions: writeMode decides whether value is the source or the
    // target, so the same sequence of calls can save and load.
    return writeMode ? WriteVariant(name, value, 0) : ReadValue(name, value, 0);
}

bool RegistryKey::Enter(const char* name) {
    // Writing creates keys that are missing on the way; reading opens existing ones only and
    // leaves the registry unchanged.
    if (writeMode) return OpenSub(name, 0, ReadWriteAccess) != OpenFailed;
    return OpenSub(name, OpenOnly, ReadAccess) != OpenFailed;
}

// ---------------------------------------------------------------------------
// Whole-value operations

bool ReadKeyValue(HKEY root, const char* keyPath, const char* valueName, String& out, uint32 flags) {
    out.Clear();
    RegistryKey key;
    // Without OpenOnly in flags a missing key is created by this call. The flags also go on to
    // ReadString, so Required and ReportErrors apply here as well.
    if (!key.Open(root, keyPath, flags, RegistryKey::ReadAccess)) return false;
    out = key.ReadString(valueName, "", flags);
    // True means that the key was opened. A value that is missing or unreadable leaves out empty,
    // and its error code is cleared here.
    SetLastError(ERROR_SUCCESS);
    return true;
}

String ReadValuePath(HKEY root, const char* valuePath, const char* defaultValue, uint32 flags) {
    if (!valuePath || !*valuePath) return String(defaultValue);
    String keyPath, valueName;
    SplitValuePath(valuePath, keyPath, valueName);
    String out;
    if (!ReadKeyValue(root, keyPath.CStr(), valueName.CStr(), out, flags)) return String(defaultValue);
    return out;
}

String ReadPrefixedValue(const char* text) {
    String keyPath, valueName;
    SplitValuePath(text ? text : "", keyPath, valueName);
    RegistryKey key;
    // A null or empty text has no root prefix, so it fails here and gives an empty string.
    if (!key.OpenPath(keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess)) return String();
    return key.ReadString(valueName.CStr(), "", 0);
}

bool WritePrefixedValue(const char* text, const String& value) {
    String keyPath, valueName;
    SplitValuePath(text ? text : "", keyPath, valueName);
    RegistryKey key;
    // Flags of 0 let the key be created when it is missing, unlike the reading counterpart, which
    // passes OpenOnly.
    if (!key.OpenPath(keyPath.CStr(), 0, RegistryKey::ReadWriteAccess)) return false;
    return key.WriteString(valueName.CStr(), value, 0);
}

// ---------------------------------------------------------------------------
// Changes told before they are made, and values as stored

void SetRegistryChangeObserver(RegistryChangeObserver* observer) { g_observer = observer; }

RegistryChangeObserver* CurrentRegistryChangeObserver() { return g_observer; }

bool RegistryKeyPathExists(const String& keyPath) {
    RegistryHandle key(OpenWide(keyPath, KEY_QUERY_VALUE));
    return static_cast<bool>(key);
}

bool ReadRegistryValueImage(const String& keyPath, const char* valueName, RegistryValueImage& image) {
    image = RegistryValueImage();
    RegistryHandle key(OpenWide(keyPath, KEY_QUERY_VALUE));
    if (!key) return true;
    const String name = WideZ(valueName);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        LONG code = RegQueryValueExW(key.Get(), W(name), nullptr, &image.type, nullptr, &size);
        if (code == ERROR_FILE_NOT_FOUND) return true;
        if (code != ERROR_SUCCESS || size > 0x7FFFFFF0u || !image.data.TrySetLength(static_cast<int32>(size)))
            return false;
        code = RegQueryValueExW(key.Get(), W(name), nullptr, &image.type, reinterpret_cast<BYTE*>(image.data.Data()),
                                &size);
        if (code == ERROR_MORE_DATA) continue;  // grew in between
        if (code != ERROR_SUCCESS) return false;
        image.data.SetLength(static_cast<int32>(size));
        image.exists = true;
        return true;
    }
    return false;
}

bool RestoreRegistryValueImage(const String& keyPath, const char* valueName, const RegistryValueImage& image) {
    RegistryHandle key(OpenWide(keyPath, KEY_SET_VALUE));
    if (!key) return !image.exists;
    const String name = WideZ(valueName);
    LONG code = image.exists ? RegSetValueExW(key.Get(), W(name), 0, image.type,
                                              reinterpret_cast<const BYTE*>(image.data.CStr()),
                                              static_cast<DWORD>(image.data.Length()))
                             : RegDeleteValueW(key.Get(), W(name));
    return code == ERROR_SUCCESS || (!image.exists && code == ERROR_FILE_NOT_FOUND);
}

bool DeleteRegistryKeyPath(const String& keyPath) {
    HKEY root = nullptr;
    String sub;
    if (!SplitRoot(keyPath, root, sub) || sub.IsEmpty()) return false;
    RegistryKey key;
    key.DeleteKeyPath(root, sub.CStr(), 0);
    return !RegistryKeyPathExists(keyPath);
}
