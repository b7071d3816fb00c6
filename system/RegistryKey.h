// Registry access: RegistryKey is the library's one door to the Windows
// registry. It keeps one open key with a stack of the keys opened before it
// (descend with Open/OpenSub, climb back with Close), reads and writes typed
// values, deletes values and whole key trees, enumerates sub-keys and opens
// keys named by "\HKLM\"-style prefixed paths. New keys always get the
// default security that they inherit from their parent. Names and texts are
// UTF-8; the registry holds them as UTF-16.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "system/ScopedHandle.h"
#include "system/Windows.h"

// A tagged value read from or written to a key-value store.
class Variant {
public:
    enum Kind { Empty, Integer, Float, Text, Bytes };

    Variant() {}
    static Variant FromInteger(int32 value);
    static Variant FromFloat(double value);
    static Variant FromText(const String& text);
    static Variant FromBytes(const char* bytes, int32 count);

    Kind GetKind() const { return kind_; }
    bool HasValue() const { return kind_ != Empty; }
    // True for an empty text or byte block and for the number 0.
    bool IsEmptyValue() const;

    // Integer as is, floating value truncated, text by its leading decimal
    // integer (leading blanks skipped, no digits give 0).
    int32 AsInteger() const;
    double AsFloat() const;
    // Numbers: non-zero; text: false when trimmed it is empty, "0", "n",
    // "no", "f" or "false" (any letter case).
    bool AsBoolean() const;
    // Text as is; numbers as decimal text; raw bytes up to the first zero.
    String AsText() const;
    // The stored bytes of a text or byte value.
    const String& Data() const { return data_; }

    void Clear();

private:
    Kind kind_ = Empty;
    int32 integer_ = 0;
    double float_ = 0;
    String data_;
};

// A hierarchical store of named values walked one level at a time; the
// registry is its one implementation.
class KeyValueStore {
public:
    KeyValueStore() {}
    virtual ~KeyValueStore() {}
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Enters each separator-delimited component of `path` in turn; text after
    // the last separator names a value and is not entered. A path that is
    // empty or starts with the separator goes to the root first.
    virtual bool Navigate(const String& path);
    virtual bool GoToRoot() { return false; }
    // Writes `value` in write mode, else reads it.
    virtual bool TransferValue(const char* name, Variant& value) = 0;
    virtual void CloseLevel() = 0;
    virtual bool Enter(const char* name) = 0;

    String name;
    bool writeMode = false;
    char separator = '\\';
};

class RegistryKey : public KeyValueStore {
public:
    // Option bits shared by the operations below.
    enum Flags : uint32 {
        Required = 0x02,             // a missing value is fatal
        DeleteWhenEmpty = 0x08,      // writing "", no bytes or 0 deletes the value
        ReportErrors = 0x10,         // a failure shows the "Registry Error" box
        OnlyIfEmpty = 0x20,          // delete a key only without sub-keys and values
        OpenOnly = 0x40,             // never create a key
        AsBinary = 0x80,             // write a string as REG_BINARY
        AsExpandable = 0x100,        // write a string as REG_EXPAND_SZ
        UnquoteEntries = 0x200,      // strip one pair of quotes from read entries
        QuoteEntries = 0x400,        // quote each written entry
        KeepDefaultSecurity = 0x800, // kept for callers; every new key inherits
    };

    // Access masks.
    static const REGSAM ReadAccess = 0x20009;       // read control, query, enumerate
    static const REGSAM ReadWriteAccess = 0x2000F;  // + set value, create sub-key
    static const REGSAM DeleteAccess = 0x3000F;     // + delete
    static const REGSAM AllAccess = 0xF003F;

    // Results of Open.
    enum OpenResult { OpenFailed = 0, OpenedExisting = 1, CreatedNew = 2 };
    // Results of DeleteValue and the key deletions.
    enum DeleteResult { Deleted = 1, NothingToDelete = 2, DeleteFailed = 3, KeptNotEmpty = 4 };

    RegistryKey() {}
    ~RegistryKey() override;

    // Key level. `root` is a predefined root or the current key's handle.
    int Open(HKEY root, const char* subKey, uint32 flags, REGSAM access);
    // `text` starts with "\HKLM\", "\HKCU\", "\HKCR\", "\HKU\", "\HKCC\" or
    // "\HKDD\" (any letter case); no known prefix fails with last error 161.
    int OpenPath(const char* text, uint32 flags, REGSAM access);
    int OpenSub(const char* name, uint32 flags, REGSAM access);
    void Close();
    void CloseAll();
    static bool KeyExists(HKEY root, const char* subKey);
    int32 SubKeyCount() const;
    bool HasSubKeys() const { return SubKeyCount() > 0; }
    bool IsEmpty() const;
    int32 EnumerateSubKeys(Array<String>& list) const;

    HKEY Handle() const { return handle_.Get(); }
    const String& Path() const { return path_; }
    bool IsOpen() const { return static_cast<bool>(handle_); }

    // Values of the current key.
    bool ReadValue(const char* name, Variant& value, uint32 flags);
    int32 ReadInteger(const char* name, int32 defaultValue, uint32 flags);
    bool ReadBoolean(const char* name, bool defaultValue, uint32 flags);
    double ReadFloat(const char* name, double defaultValue, uint32 flags);
    String ReadString(const char* name, const char* defaultValue, uint32 flags);
    bool ReadMultiString(const char* name, Array<String>& list, uint32 flags);
    bool ValueExists(const char* name) const;
    // The bytes of a value as the program holds them: for the text types
    // (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) UTF-8, which is stored as
    // UTF-16; other types as they are.
    bool WriteRaw(const char* name, DWORD type, const void* bytes, DWORD length);
    bool WriteString(const char* name, const String& text, uint32 flags);
    bool WriteInteger(const char* name, int32 value, uint32 flags);
    bool WriteFloat(const char* name, double value);
    bool WriteMultiString(const char* name, const Array<String>& list, uint32 flags);
    bool WriteVariant(const char* name, const Variant& value, uint32 flags);
    int DeleteValue(const char* name);

    // Key deletion.
    int DeleteSubKey(const char* name, uint32 flags);
    int DeleteSubKeys(uint32 flags);
    int DeleteKey(HKEY root, const char* parentPath, const char* name, uint32 flags);
    int DeleteKeyPath(HKEY root, const char* fullPath, uint32 flags);

    // The store interface.
    bool TransferValue(const char* name, Variant& value) override;
    void CloseLevel() override { Close(); }
    bool Enter(const char* name) override;

private:
    void Push(HKEY newHandle);
    void Report(LONG code, uint32 flags) const;
    int DeleteValueWithCode(const char* name, LONG& code);

    RegistryHandle handle_;
    String path_;
    String fullPath_;
    ValueArray<HKEY> handleStack_;
    Array<String> pathStack_;  // each level's path_ and fullPath_
};

// Whole-value operations that open, read or write, and close on their own.
// Opens root\keyPath (created unless OpenOnly) and reads the value as text;
// false only when the key could not be opened.
bool ReadKeyValue(HKEY root, const char* keyPath, const char* valueName, String& out, uint32 flags);
// Splits `valuePath` at its last backslash into key path and value name;
// `defaultValue` only when the key could not be opened.
String ReadValuePath(HKEY root, const char* valuePath, const char* defaultValue, uint32 flags);
// `text` is a prefixed key path, a backslash and a value name; any failure
// gives an empty text.
String ReadPrefixedValue(const char* text);
bool WritePrefixedValue(const char* text, const String& value);

// Told of each change before a RegistryKey makes it: a key about to be
// created (`keyPath` in the full form "HKEY_LOCAL_MACHINE\Software\...",
// whether or not it exists already) and a value about to be written or
// deleted. The installation's journal keeps, through it, what it needs to
// undo the change. One observer for the process; null for none.
class RegistryChangeObserver {
public:
    virtual void BeforeKeyCreation(const String& keyPath) = 0;
    virtual void BeforeValueChange(const String& keyPath, const char* valueName) = 0;

protected:
    ~RegistryChangeObserver() {}
};
void SetRegistryChangeObserver(RegistryChangeObserver* observer);
RegistryChangeObserver* CurrentRegistryChangeObserver();

// Keys named in that full form, and values exactly as the registry stores
// them: read and written with the wide calls, so a value put back is the
// one that was there, byte for byte (UTF-16 for texts), whatever its type.
struct RegistryValueImage {
    bool exists = false;
    DWORD type = 0;
    String data;
};
bool RegistryKeyPathExists(const String& keyPath);
// False when the key exists but the value cannot be read; a missing key or
// value gives an image that does not exist.
bool ReadRegistryValueImage(const String& keyPath, const char* valueName, RegistryValueImage& image);
// Writes the image back, or deletes the value for one that did not exist.
bool RestoreRegistryValueImage(const String& keyPath, const char* valueName, const RegistryValueImage& image);
// Deletes the key with everything below it; true when it is gone.
bool DeleteRegistryKeyPath(const String& keyPath);

// Splits a multi-string value's bytes into its entries. Empty entries are
// kept; the list's final terminator ends the list.
void SplitMultiString(const char* bytes, int32 count, Array<String>& list);
