// The PATH step and its undo (see SearchPath.h).
#include "app/install/SearchPath.h"

#include <string.h>

#include "app/common/RunContext.h"
#include "app/install/UninstallRegistration.h"
#include "app/journal/Journal.h"
#include "core/Memory.h"
#include "format/InstallerSettings.h"
#include "system/DiskFile.h"
#include "system/FileSystem.h"
#include "system/PathName.h"
#include "system/RegistryKey.h"
#include "system/ScopedHandle.h"
#include "system/SearchPathText.h"
#include "system/ShellFolders.h"
#include "system/SystemInfo.h"
#include "system/WideText.h"

// Adds the installation folder to the machine's Path value in the registry and to autoexec.bat,
// and later takes out what was added. AddToSearchPath fills the run state's search path record
// with the entry and the text it wrote; once WriteSearchPathRecord has put that record in the
// uninstall key, RemoveFromSearchPath works from it alone. An empty field means that half has
// nothing to undo, so an entry that was there for another reason stays. The two halves fail
// independently, and a failure becomes a text asking the user to make the change by hand. Path
// data travels as UTF-16LE bytes inside String, while folders and record values are ANSI text that
// Utf16Of converts before comparing or writing.
const char MachineEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

namespace {

const wchar_t kPathValue[] = L"Path";
const char kAutoexecFileValue[] = "PathAutoexecFile";
const char kAutoexecTextValue[] = "PathAutoexecText";
const char kPathEntryValue[] = "PathEntry";
// Per window, while the change is announced.
const UINT kAnnounceTimeoutMs = 5000;

// ---------------------------------------------------------------------------
// UTF-16 for the wide calls

String Utf16Of(const String& text) {
    WideText wide(text);
    return String(reinterpret_cast<const char*>(wide.Get()), wide.Length() * 2);
}

// Runs a wide system call that fills a buffer of the size it asks for on
// the UTF-16LE bytes `text`: `fill(source, buffer, size)` returns the units
// written, counting the terminator when `countsTerminator`, or the size
// needed. `text` itself when the call gives nothing.
template <class F>
String FilledByWideCall(const String& text, bool countsTerminator, F fill) {
    // The bytes are copied into a real wchar_t buffer with a zero added, since the text carries no
    // terminator of its own and the system call needs one.
    const int32 units = text.Length() / 2;
    wchar_t* source = static_cast<wchar_t*>(AllocateBytes(static_cast<size_t>(units + 1) * sizeof(wchar_t)));
    memcpy(source, text.CStr(), static_cast<size_t>(units) * sizeof(wchar_t));
    source[units] = 0;
    String result(text);
    // Asking with no buffer returns the size needed. Zero means the call failed, for example
    // because the folder does not exist, and the result then stays the unchanged text.
    DWORD needed = fill(source, nullptr, 0);
    if (needed > 0 && needed < 0x8000) {
        wchar_t* filled = static_cast<wchar_t*>(AllocateBytes(static_cast<size_t>(needed) * sizeof(wchar_t)));
        const DWORD got = fill(source, filled, needed);
        // The two conventions differ by one. For "C:\Windows" both calls first ask for 11 units; a
        // call that counts the terminator then returns 11 and one that does not returns 10.
        // Anything larger means the result grew between the two calls, so the buffer was not
        // filled and the original text is kept.
        const bool filledIn = got > 0 && (countsTerminator ? got <= needed : got < needed);
        // For a failed call this wraps around below zero, which does no harm because the length is
        // used only when filledIn holds.
        const DWORD length = countsTerminator ? got - 1 : got;
        if (filledIn) result.Assign(reinterpret_cast<const char*>(filled), int32(length) * 2);
        FreeBytes(filled);
    }
    FreeBytes(source);
    return result;
}

// An entry with its environment variables expanded (UTF-16LE bytes); the
// entry itself when there is nothing to expand or expanding fails.
String ExpandedEntry(const String& entry) {
    const int32 units = entry.Length() / 2;
    // Both bytes of a unit are checked, because 0x25 is also the low byte of other characters,
    // such as U+3025.
    bool hasPercent = false;
    for (int32 i = 0; i < units && !hasPercent; ++i)
        hasPercent = entry.CharAt(2 * i) == '%' && entry.CharAt(2 * i + 1) == 0;
    if (!hasPercent) return entry;
    return FilledByWideCall(entry, true, [](const wchar_t* source, wchar_t* buffer, DWORD size) {
        return ExpandEnvironmentStringsW(source, buffer, size);
    });
}

// ---------------------------------------------------------------------------
// The Path value

// The value as it is stored: its type, the text up to the first zero and
// whatever follows (the terminator, usually), kept to be written back.
struct PathValue {
    bool exists = false;
    // The type for a value that has to be created; an existing value keeps the type it was read
    // with.
    DWORD type = REG_EXPAND_SZ;
    String text;
    String tail;
};

// Returns true with exists unset when there is no Path value, so that a caller can create one.
// False means the value could not be read or is not text, and it must then not be written back.
bool ReadPathValue(HKEY key, PathValue& value) {
    String data;
    // Size and data come from separate calls, and another program may enlarge the value in
    // between, so the pair is repeated up to four times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = 0;
        LONG status = RegQueryValueExW(key, kPathValue, nullptr, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND) {
            value = PathValue();
            return true;
        }
        if (status != ERROR_SUCCESS || size > 0x100000) return false;
        data.SetLength(static_cast<int32>(size));
        DWORD got = size;
        status = RegQueryValueExW(key, kPathValue, nullptr, &type, reinterpret_cast<BYTE*>(data.Data()), &got);
        if (status == ERROR_MORE_DATA) continue;  // grew in between
        if (status != ERROR_SUCCESS) return false;
        data.SetLength(static_cast<int32>(got));
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            SetLastError(ERROR_DATATYPE_MISMATCH);
            return false;
        }
        value.exists = true;
        value.type = type;
        // Steps through whole units to the first zero unit. "C:" with its terminator is 6 bytes:
        // end stops at 4, leaving 4 bytes of text and 2 of tail.
        int32 end = 0;
        while (end + 1 < data.Length() && (data.CharAt(end) != 0 || data.CharAt(end + 1) != 0)) end += 2;
        // No terminator was stored: every whole unit belongs to the text, and an odd last byte
        // goes to the tail.
        if (end + 1 >= data.Length()) end = data.Length() & ~1;
        value.text.Assign(data.CStr(), end);
        value.tail.Assign(data.CStr() + end, data.Length() - end);
        return true;
    }
    return false;
}

// Puts the original tail back behind the changed text of an existing value; a new value gets a
// single UTF-16 terminator.
bool WritePathValue(HKEY key, const PathValue& value) {
    String data(value.text);
    if (value.exists) {
        data.Append(value.tail);
    } else {
        data.Append("\0\0", 2);
    }
    LONG status = RegSetValueExW(key, kPathValue, 0, value.type, reinterpret_cast<const BYTE*>(data.CStr()),
                                 static_cast<DWORD>(data.Length()));
    // Registry functions return their error code instead of setting it, so it is stored here for
    // callers that use GetLastError.
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

RegistryHandle OpenEnvironmentKey(HKEY root, const char* keyPath) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(root, WideText(keyPath), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return RegistryHandle();
    }
    return RegistryHandle(key);
}

// The long form of an existing folder's name (UTF-16LE bytes); the name
// itself when the folder is not there or has no other form.
String LongForm(const String& name) {
    if (name.Length() < 2) return name;
    return FilledByWideCall(name, false, [](const wchar_t* source, wchar_t* buffer, DWORD size) {
        return GetLongPathNameW(source, buffer, size);
    });
}

// An entry names the folder as it is written, with its variables expanded,
// or in the long form of either (a short name such as PROGRA~1).
bool HasFolderEntry(const String& text, const String& folder) {
    // Computed once, since it asks the file system and is compared with each entry. The cheap
    // comparison of the entry as written comes first in the loop, before anything is expanded or
    // looked up.
    const String longFolder = LongForm(folder);
    Array<String> entries;
    SplitPathEntries(text, entries);
    for (const String& entry : entries) {
        if (SamePathFolder(entry, folder)) return true;
        String expanded = ExpandedEntry(entry);
        if (SamePathFolder(expanded, folder) || SamePathFolder(LongForm(expanded), longFolder)) return true;
    }
    return false;
}

// With add set, the sentence reads "manually add C:\App to the PATH environment variable",
// otherwise "manually remove C:\App from" it. The blank line at the end separates it from the next
// message in the log.
String ManualChangeText(const String& place, bool add, const String& folder) {
    return String::Format(
        "Unable to modify %s.  You will need to manually %s %s %s the PATH environment variable.\r\n\r\n",
        place.CStr(), add ? "add" : "remove", folder.CStr(), add ? "to" : "from");
}

String MachinePathPlace() { return String("\\HKLM\\") + MachineEnvironmentKey + "\\Path"; }

// The record the previous installation left in the uninstall key.
SearchPathRecord PreviousRecord(const RunContext& run) {
    RegistryKey key;
    String keyPath = String(UninstallKeyPath) + "\\" + UninstallKeyName(run.settings);
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath.CStr(), RegistryKey::OpenOnly, RegistryKey::ReadAccess) ==
        RegistryKey::OpenFailed) {
        return SearchPathRecord();
    }
    return ReadSearchPathRecord(key);
}

}  // namespace

// ---------------------------------------------------------------------------
// autoexec.bat

String AutoexecPath() { return String(BootDrive()) + ":\\autoexec.bat"; }

// True with appended empty means the line was already there and nothing was written. When the line
// is added, appended receives the exact text written, including whatever LineAppendText put around
// the line, because RemoveAutoexecLine needs that text to undo it.
bool AppendAutoexecLine(const String& file, const String& line, bool createMissing, String& appended) {
    appended.Clear();
    DiskFile disk;
    if (disk.Open(file.CStr(), createMissing ? OpenOrCreate : OpenExisting) != FileErrorCode::Success) return false;
    String text;
    if (!disk.ReadAll(text)) return false;
    if (HasWholeLine(text, line)) return true;
    String addition = LineAppendText(text, line);
    if (!disk.SeekToEnd() || !disk.Write(addition.CStr(), addition.Length())) return false;
    // Set only after the write succeeded, so a failed attempt never leaves text to be undone.
    appended = addition;
    return true;
}

// Succeeds whenever there is nothing left to undo: no recorded text, no file or folder, or a file
// that no longer contains the text. The file is rewritten only when something was taken out.
bool RemoveAutoexecLine(const String& file, const String& appended) {
    if (appended.IsEmpty()) return true;
    DiskFile disk;
    if (disk.Open(file.CStr(), OpenExisting) != FileErrorCode::Success) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    String text;
    if (!disk.ReadAll(text)) return false;
    if (!RemoveAppendedLine(text, appended)) return true;
    return disk.ReplaceContents(text);
}

// ---------------------------------------------------------------------------
// The Path value

bool AddPathValueEntry(HKEY root, const char* keyPath, const String& folder, String& added) {
    // Follows the same convention as AppendAutoexecLine: true with added empty means an entry for
    // the folder already existed and does not belong to this call.
    added.Clear();
    String entry(folder);
    entry.RemoveTrailingRun('\\');
    // A semicolon would split the folder into two entries.
    if (entry.IsBlank() || entry.ContainsAnyOf(";\"")) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    RegistryHandle key = OpenEnvironmentKey(root, keyPath);
    if (!key) return false;
    PathValue value;
    if (!ReadPathValue(key.Get(), value)) return false;
    String entryData = Utf16Of(entry);
    if (HasFolderEntry(value.text, entryData)) return true;
    value.text = PathWithEntry(value.text, entryData);
    if (!WritePathValue(key.Get(), value)) return false;
    added = entry;
    return true;
}

bool RemovePathValueEntry(HKEY root, const char* keyPath, const String& entry) {
    if (entry.IsEmpty()) return true;
    RegistryHandle key = OpenEnvironmentKey(root, keyPath);
    if (!key) return false;
    PathValue value;
    if (!ReadPathValue(key.Get(), value)) return false;
    // An entry the user has already removed counts as success, and the value is then left
    // untouched.
    if (!value.exists || !RemovePathEntry(value.text, Utf16Of(entry))) return true;
    return WritePathValue(key.Get(), value);
}

void AnnounceEnvironmentChange() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, kAnnounceTimeoutMs, &result);
}

// ---------------------------------------------------------------------------
// The record

void WriteSearchPathRecord(RegistryKey& uninstallKey, const SearchPathRecord& record) {
    const uint32 deleteEmpty = RegistryKey::DeleteWhenEmpty;
    // The file name is kept only together with a text, as it is of no use without one. Empty
    // fields are passed with DeleteWhenEmpty so that no value from an earlier installation
    // survives.
    uninstallKey.WriteString(kAutoexecFileValue, record.autoexecText.IsEmpty() ? String() : record.autoexecFile,
                             deleteEmpty);
    uninstallKey.WriteString(kAutoexecTextValue, record.autoexecText, deleteEmpty);
    uninstallKey.WriteString(kPathEntryValue, record.pathEntry, deleteEmpty);
}

SearchPathRecord ReadSearchPathRecord(RegistryKey& uninstallKey) {
    SearchPathRecord record;
    record.autoexecFile = uninstallKey.ReadString(kAutoexecFileValue, "", 0);
    record.autoexecText = uninstallKey.ReadString(kAutoexecTextValue, "", 0);
    record.pathEntry = uninstallKey.ReadString(kPathEntryValue, "", 0);
    return record;
}

void DeleteSearchPathRecord(RegistryKey& uninstallKey) {
    uninstallKey.DeleteValue(kAutoexecFileValue);
    uninstallKey.DeleteValue(kAutoexecTextValue);
    uninstallKey.DeleteValue(kPathEntryValue);
}

// ---------------------------------------------------------------------------
// The two halves

void AddToSearchPath(RunContext& run) {
    SearchPathRecord& record = run.state.searchPathRecord;
    const SearchPathRecord previous = PreviousRecord(run);
    if (!run.Has(SettingsFlag::AddToAutoexecPath)) {
        record = previous;
        return;
    }
    record = SearchPathRecord();
    String folder(run.choices.installationFolder);
    folder.RemoveTrailingRun('\\');
    String& errorText = run.log.errorText;

    // The value is written with the wide calls, past the registry's
    // observer: its earlier form is recorded here.
    const bool recorded = RecordValueChange(run, String("HKEY_LOCAL_MACHINE\\") + MachineEnvironmentKey, "Path");
    if (recorded && AddPathValueEntry(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, folder, record.pathEntry)) {
        if (!record.pathEntry.IsEmpty()) {
            AnnounceEnvironmentChange();
        } else if (SamePath(previous.pathEntry, folder)) {
            // There since the previous installation of the product.
            record.pathEntry = previous.pathEntry;
        }
    } else {
        errorText.Append(ManualChangeText(MachinePathPlace(), true, folder));
    }

    const String file = AutoexecPath();
    const bool createMissing = !IsNtPlatform();
    String shortFolder = ShortPathName(folder);
    if (shortFolder.IsEmpty()) shortFolder = folder;
    // Edited in place: a copy of the file is kept until the commit.
    if (KeepBeforeWriting(run, file, true) &&
        AppendAutoexecLine(file, AutoexecPathLine(shortFolder), createMissing, record.autoexecText)) {
        record.autoexecFile = file;
        if (record.autoexecText.IsEmpty() && SamePath(previous.autoexecFile, file)) {
            // Still there from the previous installation of the product?
            String text;
            DiskFile disk;
            if (disk.Open(file.CStr(), OpenExisting | NoWrite | ShareRead) == FileErrorCode::Success &&
                disk.ReadAll(text) && HasWholeLine(text, previous.autoexecText)) {
                record.autoexecText = previous.autoexecText;
            }
        }
    } else if (createMissing || FileExists(file)) {
        errorText.Append(ManualChangeText(file, true, folder));
    }
}

String RemoveFromSearchPath(RegistryKey& uninstallKey) {
    const SearchPathRecord record = ReadSearchPathRecord(uninstallKey);
    String message = RemoveSearchPathRecord(record);
    if (message.IsEmpty()) DeleteSearchPathRecord(uninstallKey);
    return message;
}

String RemoveSearchPathRecord(const SearchPathRecord& record) {
    String message;
    if (!record.pathEntry.IsEmpty()) {
        if (RemovePathValueEntry(HKEY_LOCAL_MACHINE, MachineEnvironmentKey, record.pathEntry)) {
            AnnounceEnvironmentChange();
        } else {
            message.Append(ManualChangeText(MachinePathPlace(), false, record.pathEntry));
        }
    }
    if (!record.autoexecText.IsEmpty() && !RemoveAutoexecLine(record.autoexecFile, record.autoexecText)) {
        String folder(record.autoexecText);
        folder.Trim();
        folder.RemovePrefix("PATH=%PATH%;", String::ToEnd, true);
        message.Append(ManualChangeText(record.autoexecFile, false, folder));
    }
    return message;
}
