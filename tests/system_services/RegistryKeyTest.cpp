// RegistryKey against the real registry: keys opened, created and closed
// through the stack, typed values written and read back (the short and the
// long read path), multi-strings with empty entries, tree deletion, sub-key
// enumeration, prefixed paths and the rights of new keys.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "system/RegistryKey.h"

namespace {

// Reads the raw type and bytes of a value directly.
bool RawValue(const std::string& keyPath, const char* name, DWORD& type, std::string& data) {
    // Goes to the Win32 functions directly, so what RegistryKey stored is judged without its own
    // reading code. The first query has no buffer and only yields the type and size; the second
    // fetches the bytes. The result is false when the key cannot be opened or the value is absent.
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LONG code = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (code == ERROR_SUCCESS) {
        data.assign(size, '\0');
        code = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
        // The size counts bytes and includes stored terminators, which are kept: the text
        // "Lanthorn" comes back as 9 bytes.
        data.resize(size);
    }
    RegCloseKey(key);
    return code == ERROR_SUCCESS;
}

// The answer is true only if the key can be opened for reading. The probe creates nothing, so it
// can also confirm that a key is absent.
bool KeyPresent(const std::string& keyPath) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::string> Entries(const Array<String>& list) {
    std::vector<std::string> entries;
    // Passing the length keeps bytes after an embedded zero, which a plain C string would cut off.
    for (const String& entry : list) entries.push_back(std::string(entry.CStr(), entry.Length()));
    return entries;
}

Array<String> ListOf(const std::vector<std::string>& entries) {
    Array<String> list;
    for (const std::string& entry : entries) list.Append(String(entry.data(), static_cast<int32>(entry.size())));
    return list;
}

// Each test starts with the scratch key open for reading and writing as the bottom level of the
// stack. CreatedNew is required, so a key left from an earlier run fails the set-up instead of
// mixing old values in.
class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegistryKey::CreatedNew,
                  key.Open(HKEY_CURRENT_USER, scratch.SubKey().c_str(), 0, RegistryKey::ReadWriteAccess));
    }

    // Members are destroyed in reverse order, so the open key goes before the scratch key it
    // points into. Swapping the two would reverse that.
    ScratchKey scratch;
    RegistryKey key;
};

TEST_F(RegistryKeyTest, OpenCreatesOrOpensAndOpenOnlyNeverCreates) {
    std::string child = scratch.SubKey() + "\\Child";
    RegistryKey other;
    SetLastError(0);
    EXPECT_EQ(RegistryKey::OpenFailed,
              other.Open(HKEY_CURRENT_USER, child.c_str(), RegistryKey::OpenOnly, RegistryKey::ReadAccess));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(KeyPresent(child));

    // With flags 0 the same call creates a missing key or opens an existing one, and the result
    // tells which. OpenOnly leaves just the second possibility.
    EXPECT_EQ(RegistryKey::CreatedNew, other.Open(HKEY_CURRENT_USER, child.c_str(), 0, RegistryKey::ReadAccess));
    EXPECT_TRUE(KeyPresent(child));
    other.Close();
    EXPECT_EQ(RegistryKey::OpenedExisting, other.Open(HKEY_CURRENT_USER, child.c_str(), 0, RegistryKey::ReadAccess));
    other.Close();
    EXPECT_EQ(RegistryKey::OpenedExisting,
              other.Open(HKEY_CURRENT_USER, child.c_str(), RegistryKey::OpenOnly, RegistryKey::ReadAccess));
}

TEST_F(RegistryKeyTest, StackOfKeysAndPathTexts) {
    std::string base = "HKEY_CURRENT_USER\\" + scratch.SubKey();
    EXPECT_EQ(base, key.Path().CStr());
    // Keeping the handle lets the test show later that closing the inner levels uncovers this very
    // handle, not a freshly opened one.
    HKEY outer = key.Handle();

    ASSERT_EQ(RegistryKey::CreatedNew, key.OpenSub("A", 0, RegistryKey::ReadWriteAccess));
    EXPECT_EQ(base + "A", key.Path().CStr()) << "a relative open appends the sub-key text as given";
    ASSERT_EQ(RegistryKey::CreatedNew, key.OpenSub("B\\C", 0, RegistryKey::ReadWriteAccess));
    EXPECT_EQ(base + "AB\\C", key.Path().CStr());

    // A failed open leaves everything as it was.
    HKEY inner = key.Handle();
    EXPECT_EQ(RegistryKey::OpenFailed, key.OpenSub("Missing", RegistryKey::OpenOnly, RegistryKey::ReadAccess));
    EXPECT_EQ(inner, key.Handle());
    EXPECT_EQ(base + "AB\\C", key.Path().CStr());

    // Each open adds one level however many components its path has: \"B\\C\" goes with the first
    // close and \"A\" with the second.
    key.Close();
    key.Close();
    EXPECT_EQ(outer, key.Handle());
    EXPECT_EQ(base, key.Path().CStr());
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    // Closing more often than opening is harmless.
    key.Close();
    key.Close();
    EXPECT_FALSE(key.IsOpen());

    SetLastError(0);
    // A relative open needs an open level to start from. With the stack empty it is refused as an
    // invalid parameter, even though the key A exists.
    EXPECT_EQ(RegistryKey::OpenFailed, key.OpenSub("A", 0, RegistryKey::ReadAccess));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    // CloseAll leaves no key open however deep the stack is.
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, scratch.SubKey().c_str(), 0, RegistryKey::ReadAccess));
    ASSERT_TRUE(key.OpenSub("A", 0, RegistryKey::ReadAccess));
    ASSERT_TRUE(key.OpenSub("B", 0, RegistryKey::ReadAccess));
    key.CloseAll();
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, PrefixedPaths) {
    RegistryKey other;
    // A prefixed path starts with a backslash and the short root name, in any letter case here,
    // while Path() spells the root out in full.
    std::string prefixed = "\\hkcu\\" + scratch.SubKey();
    EXPECT_EQ(RegistryKey::OpenedExisting,
              other.OpenPath(prefixed.c_str(), RegistryKey::OpenOnly, RegistryKey::ReadAccess));
    EXPECT_EQ("HKEY_CURRENT_USER\\" + scratch.SubKey(), other.Path().CStr());
    other.Close();

    // The three refused forms lack the leading backslash, use the long root name, or are empty.
    // Flags 0 would allow creation, so the refusal must come from the path check and not from an
    // absent key.
    struct Case {
        std::string text;
    } refused[] = {{"HKCU\\" + scratch.SubKey()}, {"\\HKEY_CURRENT_USER\\" + scratch.SubKey()}, {""}};
    for (const Case& c : refused) {
        SetLastError(0);
        EXPECT_EQ(RegistryKey::OpenFailed, other.OpenPath(c.text.c_str(), 0, RegistryKey::ReadAccess)) << c.text;
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), GetLastError()) << c.text;
    }

    // The last component names the value and the ones before it the key. Sub does not exist yet,
    // so the write has to create it.
    std::string valuePath = "\\HKCU\\" + scratch.SubKey() + "\\Sub\\Greeting";
    EXPECT_TRUE(WritePrefixedValue(valuePath.c_str(), String("hello")));
    EXPECT_STREQ("hello", ReadPrefixedValue(valuePath.c_str()).CStr());
    std::string missing = "\\HKCU\\" + scratch.SubKey() + "\\Nowhere\\Greeting";
    EXPECT_STREQ("", ReadPrefixedValue(missing.c_str()).CStr());
    EXPECT_FALSE(KeyPresent(scratch.SubKey() + "\\Nowhere")) << "reading never creates a key";
}

TEST_F(RegistryKeyTest, TypedValuesRoundTrip) {
    EXPECT_TRUE(key.WriteString("Text", String("Lanthorn"), 0));
    EXPECT_TRUE(key.WriteString("Expand", String("%SystemRoot%\\x"), RegistryKey::AsExpandable));
    // The explicit length of 5 carries the text past its embedded zero; without it only \"ab\"
    // would be stored.
    EXPECT_TRUE(key.WriteString("Binary", String("ab\0cd", 5), RegistryKey::AsBinary));
    EXPECT_TRUE(key.WriteInteger("Number", -7, 0));
    EXPECT_TRUE(key.WriteFloat("Float", 2.5));

    DWORD type;
    std::string data;
    ASSERT_TRUE(RawValue(scratch.SubKey(), "Text", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // A length of 9 takes in the literal's own closing zero: 8 letters and the terminator.
    EXPECT_EQ(std::string("Lanthorn", 9), data) << "text values are stored with their terminator";
    ASSERT_TRUE(RawValue(scratch.SubKey(), "Expand", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    ASSERT_TRUE(RawValue(scratch.SubKey(), "Binary", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(std::string("ab\0cd", 5), data);
    ASSERT_TRUE(RawValue(scratch.SubKey(), "Number", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);

    // The default \"-\" matches none of the stored texts, so a read that fell back to it would
    // show at once.
    EXPECT_STREQ("Lanthorn", key.ReadString("Text", "-", 0).CStr());
    // The expandable type changes only how the value is stored; reading returns the variable's
    // name without putting its content in.
    EXPECT_STREQ("%SystemRoot%\\x", key.ReadString("Expand", "-", 0).CStr());
    EXPECT_EQ(-7, key.ReadInteger("Number", 0, 0));
    // A text read of a number converts it, and the sign survives the trip through the unsigned
    // REG_DWORD.
    EXPECT_STREQ("-7", key.ReadString("Number", "-", 0).CStr());
    EXPECT_DOUBLE_EQ(2.5, key.ReadFloat("Float", 0, 0));
    EXPECT_STREQ("2.5", key.ReadString("Float", "-", 0).CStr());
    EXPECT_STREQ("default", key.ReadString("Missing", "default", 0).CStr());
    EXPECT_EQ(42, key.ReadInteger("Missing", 42, 0));
    EXPECT_TRUE(key.ValueExists("Text"));
    EXPECT_FALSE(key.ValueExists("Missing"));

    Variant value;
    EXPECT_TRUE(key.ReadValue("Binary", value, 0));
    EXPECT_EQ(Variant::Bytes, value.GetKind());
    EXPECT_EQ(5, value.Data().Length());
}

TEST_F(RegistryKeyTest, ReadEdgeCases) {
    // Just the terminator: an empty text and success.
    EXPECT_TRUE(key.WriteRaw("Terminator", REG_SZ, "", 1));
    Variant value;
    EXPECT_TRUE(key.ReadValue("Terminator", value, 0));
    EXPECT_EQ(Variant::Text, value.GetKind());
    EXPECT_STREQ("", value.AsText().CStr());

    // A DWORD of 8 bytes is not a number.
    const char eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(key.WriteRaw("Wide", REG_DWORD, eight, 8));
    EXPECT_FALSE(key.ReadValue("Wide", value, 0));
    EXPECT_EQ(5, key.ReadInteger("Wide", 5, 0));

    // 100 characters go through the second, sized query, complete and
    // without their terminator.
    String hundred;
    // The letters repeat after 26 and the last one, at index 99, is 'v' because 99 % 26 is 21. A
    // lost, doubled or shifted character therefore breaks the comparison.
    for (int i = 0; i < 100; ++i) hundred.Append(static_cast<char>('a' + i % 26));
    EXPECT_TRUE(key.WriteString("Long", hundred, 0));
    EXPECT_TRUE(key.ReadValue("Long", value, 0));
    EXPECT_EQ(100, value.AsText().Length());
    EXPECT_TRUE(value.AsText() == hundred);

    // A text stored without a terminator keeps its last character.
    EXPECT_TRUE(key.WriteRaw("Bare", REG_SZ, "abcX", 3));
    EXPECT_STREQ("abc", key.ReadString("Bare", "", 0).CStr());

    // Missing value: failure with the system's code.
    SetLastError(0);
    EXPECT_FALSE(key.ReadValue("Missing", value, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(RegistryKeyTest, ConversionsOfStringValues) {
    // False is the empty text, no, n, f, false or 0, in any letter case and with surrounding white
    // space ignored; every other row is true, even \"nope\" and \"00\". The integer takes the
    // leading number, so \" 42abc\" gives 42 and \"yes\" gives 0.
    struct Case {
        const char* text;
        bool boolean;
        int32 integer;
    } cases[] = {
        {"", false, 0},        {" No ", false, 0},    {"NO", false, 0},     {"n", false, 0},
        {"F", false, 0},       {"False", false, 0},   {"0", false, 0},      {"\t0\r\n", false, 0},
        {"yes", true, 0},      {"true", true, 0},     {"1", true, 1},       {" 42abc", true, 42},
        {"-17", true, -17},    {"nope", true, 0},     {"00", true, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(key.WriteString("Value", String(c.text), 0));
        // The default is the opposite of the expected answer, so falling back to it fails the
        // check. The 12345 in the next line does the same job: text without digits must read as 0,
        // not as the default.
        EXPECT_EQ(c.boolean, key.ReadBoolean("Value", !c.boolean, 0)) << "\"" << c.text << "\"";
        EXPECT_EQ(c.integer, key.ReadInteger("Value", 12345, 0)) << "\"" << c.text << "\"";
    }
    EXPECT_TRUE(key.ReadBoolean("Missing", true, 0));
    ASSERT_TRUE(key.WriteInteger("Number", 3, 0));
    // Any number other than zero counts as true; the default is false, so the answer must come
    // from the stored 3.
    EXPECT_TRUE(key.ReadBoolean("Number", false, 0));
}

TEST_F(RegistryKeyTest, DeleteWhenEmptyRemovesTheValue) {
    ASSERT_TRUE(key.WriteString("Text", String("x"), 0));
    ASSERT_TRUE(key.WriteInteger("Number", 1, 0));
    EXPECT_TRUE(key.WriteString("Text", String(), RegistryKey::DeleteWhenEmpty));
    EXPECT_TRUE(key.WriteInteger("Number", 0, RegistryKey::DeleteWhenEmpty));
    EXPECT_FALSE(key.ValueExists("Text"));
    EXPECT_FALSE(key.ValueExists("Number"));
    // Nothing to delete is still success.
    EXPECT_TRUE(key.WriteString("Text", String(), RegistryKey::DeleteWhenEmpty));

    // Without the flag, empty and zero are written.
    EXPECT_TRUE(key.WriteString("Text", String(), 0));
    EXPECT_TRUE(key.WriteInteger("Number", 0, 0));
    EXPECT_TRUE(key.ValueExists("Text"));
    EXPECT_TRUE(key.ValueExists("Number"));

    // A variant without a value always deletes; an empty one with the flag.
    EXPECT_TRUE(key.WriteVariant("Text", Variant(), 0));
    EXPECT_FALSE(key.ValueExists("Text"));
    EXPECT_TRUE(key.WriteVariant("Number", Variant::FromInteger(0), RegistryKey::DeleteWhenEmpty));
    EXPECT_FALSE(key.ValueExists("Number"));
    EXPECT_TRUE(key.WriteVariant("Number", Variant::FromInteger(9), 0));
    EXPECT_EQ(9, key.ReadInteger("Number", 0, 0));

    EXPECT_EQ(RegistryKey::Deleted, key.DeleteValue("Number"));
    // Deleting twice separates the two results: the first call removed the value, the second found
    // none, and that is not treated as an error.
    EXPECT_EQ(RegistryKey::NothingToDelete, key.DeleteValue("Number"));
}

TEST_F(RegistryKeyTest, MultiStringsKeepEmptyEntries) {
    // The pending rename list pairs a source with an empty destination for a
    // deletion; short lists take the first read, long ones the second.
    std::string longName(60, 'q');
    // An empty list and a list with one empty entry must stay distinct: the first is stored as one
    // zero, the second as two. The last list takes 61 + 1 + 61 + 1 bytes for its entries and one
    // for the end, 125 in all.
    std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"one"},
        {"\\??\\C:\\old.tmp", "", "\\??\\C:\\new.dll", "!\\??\\C:\\target.dll"},
        {"a", "", "", "b", ""},
        {longName, "", longName, ""},
    };
    for (const auto& entries : lists) {
        ASSERT_TRUE(key.WriteMultiString("List", ListOf(entries), 0));
        Array<String> read;
        // ReadMultiString replaces what the array holds, so this entry must be gone afterwards,
        // even when the stored list is empty.
        read.Append(String("stale"));
        EXPECT_TRUE(key.ReadMultiString("List", read, 0));
        EXPECT_EQ(entries, Entries(read));
    }

    // The stored form: each entry and its zero, then one more zero.
    ASSERT_TRUE(key.WriteMultiString("List", ListOf({"x", "", "y"}), 0));
    DWORD type;
    std::string data;
    ASSERT_TRUE(RawValue(scratch.SubKey(), "List", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    EXPECT_EQ(std::string("x\0\0y\0\0", 6), data);

    // Quoting on the way in, unquoting on the way out.
    ASSERT_TRUE(key.WriteMultiString("Quoted", ListOf({"C:\\a b", "", "\"already\""}), RegistryKey::QuoteEntries));
    ASSERT_TRUE(RawValue(scratch.SubKey(), "Quoted", type, data));
    // The 25 bytes are 8 + 1 for the quoted path, 2 + 1 for the empty entry, 11 + 1 for the entry
    // that already had quotes, and 1 for the end of the list.
    EXPECT_EQ(std::string("\"C:\\a b\"\0\"\"\0\"\"already\"\"\0\0", 25), data);
    Array<String> read;
    EXPECT_TRUE(key.ReadMultiString("Quoted", read, RegistryKey::UnquoteEntries));
    // Only the outer pair of quotes is taken off, so an entry that was written with quotes of its
    // own gets them back.
    EXPECT_EQ((std::vector<std::string>{"C:\\a b", "", "\"already\""}), Entries(read));

    // A plain text value is not a list.
    ASSERT_TRUE(key.WriteString("Text", String("x"), 0));
    EXPECT_FALSE(key.ReadMultiString("Text", read, 0));
    // The array still held three entries from the read before; a refused read empties it.
    EXPECT_EQ(0, read.Count());
}

TEST(MultiStringSplit, EntriesAndTerminators) {
    // One zero ends each entry and one more ends the list. In \"src\\0\\0\\0\" the first zero ends
    // src, the second ends an empty entry and the third ends the list. Input that stops early
    // still yields its last entry, as \"a\\0b\\0\" and \"a\" show.
    struct Case {
        std::string bytes;
        std::vector<std::string> entries;
    } cases[] = {
        {std::string(), {}},
        {std::string("\0", 1), {}},
        {std::string("\0\0", 2), {""}},
        {std::string("a\0\0", 3), {"a"}},
        {std::string("a\0b\0", 4), {"a", "b"}},  // without the list's own terminator
        {std::string("a", 1), {"a"}},            // without any terminator
        {std::string("src\0\0\0", 6), {"src", ""}},
        {std::string("a\0\0\0\0", 5), {"a", "", ""}},
    };
    for (const Case& c : cases) {
        Array<String> list;
        SplitMultiString(c.bytes.data(), static_cast<int32>(c.bytes.size()), list);
        EXPECT_EQ(c.entries, Entries(list)) << "bytes: " << c.bytes.size();
    }
}

TEST_F(RegistryKeyTest, OperationsWithoutAnOpenKeyFailWithInvalidHandle) {
    RegistryKey closed;
    Variant value;
    SetLastError(0);
    EXPECT_FALSE(closed.ReadValue("x", value, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(closed.WriteString("x", String("y"), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(closed.WriteInteger("x", 1, RegistryKey::DeleteWhenEmpty));
    EXPECT_EQ(RegistryKey::NothingToDelete, closed.DeleteValue("x"));
    // The count is -1 without an open key, so a caller can tell this from 0, a key that has no
    // sub-keys.
    EXPECT_EQ(-1, closed.SubKeyCount());
    EXPECT_EQ(RegistryKey::NothingToDelete, closed.DeleteSubKey("x", 0));
    EXPECT_EQ(RegistryKey::NothingToDelete, closed.DeleteSubKeys(0));
}

TEST_F(RegistryKeyTest, DeletesWholeTrees) {
    // Tree\A\A1, Tree\A\A2 (with values), Tree\B
    ASSERT_TRUE(key.OpenSub("Tree\\A\\A1", 0, RegistryKey::ReadWriteAccess));
    ASSERT_TRUE(key.WriteString("v", String("1"), 0));
    key.Close();
    ASSERT_TRUE(key.OpenSub("Tree\\A\\A2", 0, RegistryKey::ReadWriteAccess));
    ASSERT_TRUE(key.WriteInteger("n", 2, 0));
    key.Close();
    ASSERT_TRUE(key.OpenSub("Tree\\B", 0, RegistryKey::ReadWriteAccess));
    key.Close();

    ASSERT_TRUE(key.OpenSub("Tree", RegistryKey::OpenOnly, RegistryKey::DeleteAccess));
    EXPECT_EQ(2, key.SubKeyCount());
    EXPECT_TRUE(key.HasSubKeys());
    EXPECT_FALSE(key.IsEmpty());
    // A holds sub-keys and is kept, while B has neither sub-keys nor values and goes. Without the
    // flag A is then removed together with A1, A2 and their values.
    EXPECT_EQ(RegistryKey::KeptNotEmpty, key.DeleteSubKey("A", RegistryKey::OnlyIfEmpty));
    EXPECT_EQ(RegistryKey::Deleted, key.DeleteSubKey("B", RegistryKey::OnlyIfEmpty));
    EXPECT_EQ(RegistryKey::NothingToDelete, key.DeleteSubKey("B", 0));
    EXPECT_EQ(RegistryKey::Deleted, key.DeleteSubKey("A", 0));
    // Tree never had values of its own, so it counts as empty once A and B are gone.
    EXPECT_TRUE(key.IsEmpty());
    EXPECT_EQ(RegistryKey::NothingToDelete, key.DeleteSubKeys(0)) << "no sub-keys";
    key.Close();
    EXPECT_FALSE(KeyPresent(scratch.SubKey() + "\\Tree\\A"));
    EXPECT_TRUE(KeyPresent(scratch.SubKey() + "\\Tree"));

    // A key holding one value is kept by OnlyIfEmpty.
    ASSERT_TRUE(key.OpenSub("Valued", 0, RegistryKey::ReadWriteAccess));
    ASSERT_TRUE(key.WriteString("only", String("1"), 0));
    key.Close();
    EXPECT_EQ(RegistryKey::KeptNotEmpty, key.DeleteSubKey("Valued", RegistryKey::OnlyIfEmpty));
    EXPECT_TRUE(KeyPresent(scratch.SubKey() + "\\Valued"));

    // DeleteSubKeys removes every sub-key but not the key itself.
    ASSERT_TRUE(key.OpenSub("Tree\\C\\D", 0, RegistryKey::ReadWriteAccess));
    key.Close();
    // The open key here is the scratch key, so this removes Tree with C and D in it as well as
    // Valued, which OnlyIfEmpty had kept.
    EXPECT_EQ(RegistryKey::Deleted, key.DeleteSubKeys(0));
    EXPECT_EQ(0, key.SubKeyCount());
    EXPECT_TRUE(KeyPresent(scratch.SubKey()));
}

TEST_F(RegistryKeyTest, DeleteKeyByPath) {
    ASSERT_TRUE(key.OpenSub("P\\Q\\R", 0, RegistryKey::ReadWriteAccess));
    key.Close();
    RegistryKey deleter;
    std::string path = scratch.SubKey() + "\\P\\Q";
    // The last component is the key to delete and the rest is its parent: Q goes with its sub-key
    // R, and P stays. The deleter keeps no level open afterwards.
    EXPECT_EQ(RegistryKey::Deleted, deleter.DeleteKeyPath(HKEY_CURRENT_USER, path.c_str(), 0));
    EXPECT_FALSE(KeyPresent(path));
    EXPECT_TRUE(KeyPresent(scratch.SubKey() + "\\P"));
    EXPECT_FALSE(deleter.IsOpen());
    EXPECT_EQ(RegistryKey::NothingToDelete, deleter.DeleteKeyPath(HKEY_CURRENT_USER, path.c_str(), 0));
    // When even the parent is absent there is equally nothing to delete, so a caller need not
    // check the path first.
    std::string missingParent = scratch.SubKey() + "\\Nowhere\\Q";
    EXPECT_EQ(RegistryKey::NothingToDelete, deleter.DeleteKeyPath(HKEY_CURRENT_USER, missingParent.c_str(), 0));
    EXPECT_EQ(RegistryKey::NothingToDelete, deleter.DeleteKeyPath(HKEY_CURRENT_USER, "", 0));
    // P lost its only sub-key above, which is why OnlyIfEmpty lets it go now.
    EXPECT_EQ(RegistryKey::Deleted,
              deleter.DeleteKey(HKEY_CURRENT_USER, scratch.SubKey().c_str(), "P", RegistryKey::OnlyIfEmpty));
}

TEST_F(RegistryKeyTest, EnumeratesSubKeysWithLongNames) {
    // A registry key name can have up to 255 characters, so a name buffer needs 256 bytes with the
    // terminator. A shorter one would lose this key from the list or stop the deletion below.
    std::string longest(255, 'k');
    std::vector<std::string> names = {"alpha", "Beta Gamma", longest};
    for (const std::string& name : names) {
        ASSERT_TRUE(key.OpenSub(name.c_str(), 0, RegistryKey::ReadWriteAccess)) << name.size();
        key.Close();
    }
    Array<String> list;
    // EnumerateSubKeys appends to the array, unlike ReadMultiString, and its result counts only
    // the names it added: 3 returned, 4 in the array.
    list.Append(String("kept"));
    // The system ends an enumeration with a \"no more items\" code. Starting from 12345 shows that
    // the last error is really set to 0 and neither left alone nor given that code.
    SetLastError(12345);
    EXPECT_EQ(3, key.EnumerateSubKeys(list));
    EXPECT_EQ(static_cast<DWORD>(0), GetLastError()) << "the end of the list is success";
    std::vector<std::string> found = Entries(list);
    ASSERT_EQ(4u, found.size());
    EXPECT_EQ("kept", found[0]);
    found.erase(found.begin());
    // Both lists are sorted, so the test does not rest on the order the registry reports. The sort
    // goes by byte value, which puts \"Beta Gamma\" before \"alpha\".
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, found);

    EXPECT_EQ(RegistryKey::Deleted, key.DeleteSubKeys(0)) << "deletion walks the long name too";
}

TEST_F(RegistryKeyTest, KeyExistsProbe) {
    EXPECT_TRUE(RegistryKey::KeyExists(HKEY_CURRENT_USER, scratch.SubKey().c_str()));
    std::string missing = scratch.SubKey() + "\\Missing";
    SetLastError(0);
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CURRENT_USER, missing.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    SetLastError(0);
    // An empty path is refused as an invalid parameter and does not count as asking for the root
    // key, which exists.
    EXPECT_FALSE(RegistryKey::KeyExists(HKEY_CURRENT_USER, ""));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(RegistryKeyTest, WholeValueOperations) {
    ASSERT_TRUE(key.OpenSub("Settings", 0, RegistryKey::ReadWriteAccess));
    ASSERT_TRUE(key.WriteString("Name", String("value"), 0));
    key.Close();

    String out("stale");
    std::string keyPath = scratch.SubKey() + "\\Settings";
    EXPECT_TRUE(ReadKeyValue(HKEY_CURRENT_USER, keyPath.c_str(), "Name", out, 0));
    EXPECT_STREQ("value", out.CStr());
    // The stale text must also be cleared here: success with an empty result means that the key
    // was opened but has no such value.
    EXPECT_TRUE(ReadKeyValue(HKEY_CURRENT_USER, keyPath.c_str(), "Missing", out, 0)) << "a missing value is no failure";
    EXPECT_STREQ("", out.CStr());

    std::string absentKey = scratch.SubKey() + "\\Absent";
    // OpenOnly makes the absent key a failure and keeps the read from creating it.
    EXPECT_FALSE(ReadKeyValue(HKEY_CURRENT_USER, absentKey.c_str(), "Name", out, RegistryKey::OpenOnly));
    EXPECT_FALSE(KeyPresent(absentKey));

    std::string valuePath = keyPath + "\\Name";
    // The text after the last backslash is the value name, so this reads Name in the Settings key.
    // The default is returned when the key is absent or the path is empty.
    EXPECT_STREQ("value", ReadValuePath(HKEY_CURRENT_USER, valuePath.c_str(), "dflt", 0).CStr());
    std::string absentValuePath = absentKey + "\\Name";
    EXPECT_STREQ("dflt", ReadValuePath(HKEY_CURRENT_USER, absentValuePath.c_str(), "dflt", RegistryKey::OpenOnly).CStr());
    EXPECT_STREQ("dflt", ReadValuePath(HKEY_CURRENT_USER, "", "dflt", 0).CStr());
}

TEST_F(RegistryKeyTest, NavigateAndTransferThroughTheStoreInterface) {
    KeyValueStore& store = key;
    // The mode decides both steps: in write mode Navigate creates keys on the way and
    // TransferValue stores the variant, in read mode Navigate only opens and TransferValue fills
    // the variant.
    store.writeMode = true;
    EXPECT_TRUE(store.Navigate(String("One\\Two\\Value")));
    Variant written = Variant::FromText(String("stored"));
    EXPECT_TRUE(store.TransferValue("Value", written));
    EXPECT_TRUE(KeyPresent(scratch.SubKey() + "\\One\\Two"));
    EXPECT_FALSE(KeyPresent(scratch.SubKey() + "\\One\\Two\\Value")) << "the last component names a value";
    // Navigate opened one level for One and one for Two, unlike OpenSub with a whole path, so two
    // closes are needed to get back to the scratch key.
    store.CloseLevel();
    store.CloseLevel();

    store.writeMode = false;
    // The trailing backslash leaves the value name empty, so One and Two are both opened as keys.
    // Without it, Two would be taken for the value.
    EXPECT_TRUE(store.Navigate(String("One\\Two\\")));
    Variant read;
    EXPECT_TRUE(store.TransferValue("Value", read));
    EXPECT_STREQ("stored", read.AsText().CStr());
    store.CloseLevel();
    store.CloseLevel();

    EXPECT_FALSE(store.Navigate(String("One\\Missing\\x"))) << "read mode never creates";
    EXPECT_FALSE(KeyPresent(scratch.SubKey() + "\\One\\Missing"));
    EXPECT_FALSE(store.Navigate(String("\\One\\x"))) << "there is no root to go to";
    EXPECT_FALSE(store.Navigate(String()));
}

// The registry's access check: whether the well-known Everyone group is
// given any right to change the key or its security.
bool EveryoneMayWrite(HKEY key) {
    // The first call only asks for the size of the security descriptor. A result of false means
    // that no such right was found, and is also what comes back when the descriptor cannot be
    // read.
    DWORD size = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    if (size == 0) return false;
    std::string buffer(size, '\0');
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, &buffer[0], &size) != ERROR_SUCCESS) return false;
    // The list pointer set below points into the buffer and is not a copy, so the buffer has to
    // stay alive and unchanged until the loop ends.
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(&buffer[0], &present, &dacl, &defaulted)) return false;
    if (!present || !dacl) return true;  // no DACL: everyone may do everything
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(everyone);
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sidSize)) return false;
    // These are the rights to change values, sub-keys, permissions or owner, or to delete the key.
    // The generic bits are listed too, because an entry can carry them unmapped. Read rights do
    // not count.
    const ACCESS_MASK writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | WRITE_DAC | WRITE_OWNER | DELETE |
                                    GENERIC_ALL | GENERIC_WRITE;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        ACE_HEADER* header = static_cast<ACE_HEADER*>(ace);
        // The type is checked before the cast because other kinds of entry can have another
        // layout. Deny entries are skipped as well, so a grant to Everyone is reported even if a
        // deny entry stands before it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored in place at the end of the entry and SidStart is merely its first
        // part, so its address serves as the SID pointer. One shared bit with the mask is enough.
        if (EqualSid(&allowed->SidStart, everyone) && (allowed->Mask & writeRights)) return true;
    }
    return false;
}

TEST_F(RegistryKeyTest, NewKeysKeepTheirInheritedRights) {
    ASSERT_FALSE(EveryoneMayWrite(key.Handle())) << "the scratch key itself must start out safe";
    // A new key takes its rights from its parent, so the check at the start of this test gives the
    // result below its meaning.
    ASSERT_EQ(RegistryKey::CreatedNew, key.OpenSub("Uninstall\\Product", 0, RegistryKey::ReadWriteAccess));
    HKEY probe;
    std::string path = scratch.SubKey() + "\\Uninstall\\Product";
    // READ_CONTROL is the right needed to read the permission list, and the probe asks for nothing
    // more.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, READ_CONTROL, &probe));
    EXPECT_FALSE(EveryoneMayWrite(probe));
    RegCloseKey(probe);
    // The old flag is still accepted and changes nothing.
    key.Close();
    ASSERT_EQ(RegistryKey::CreatedNew,
              key.OpenSub("Other", RegistryKey::KeepDefaultSecurity, RegistryKey::ReadWriteAccess));
    EXPECT_FALSE(EveryoneMayWrite(key.Handle()));
}

TEST(RegistryKeyRequired, MissingRequiredValueIsFatal) {
    RegistryKey software;
    ASSERT_TRUE(software.Open(HKEY_CURRENT_USER, "Software", RegistryKey::OpenOnly, RegistryKey::ReadAccess));
    Variant value;
    EXPECT_FALSE(software.ReadValue("LanthornNoSuchValue", value, 0)) << "without the flag it is a plain failure";
    // The call ends the process, so EXPECT_EXIT runs it in a child process and checks the exit
    // code and the error output there. The test program itself goes on.
    EXPECT_EXIT(software.ReadValue("LanthornNoSuchValue", value, RegistryKey::Required), ::testing::ExitedWithCode(1),
                "is required by Lanthorn Setup, but is invalid or does not exist");
    // The text is a pattern in which the dot stands for the backslash. The key path and the value
    // name follow each other with no separator, hence \"SoftwareLanthornNoSuchValue\".
    EXPECT_EXIT(software.ReadValue("LanthornNoSuchValue", value, RegistryKey::Required), ::testing::ExitedWithCode(1),
                "HKEY_CURRENT_USER.SoftwareLanthornNoSuchValue");
}

}  // namespace

namespace {

TEST(RegistryKeyErrors, OnlyReportErrorsTalksToTheUser) {
    ScratchKey scratch;
    std::string missing = scratch.SubKey() + "\\Missing";
    RegistryKey key;
    {
        // The inner block ends this watcher before the next one starts looking for a box with the
        // same title.
        MessageBoxWatcher watcher("Registry Error", 1500);
        EXPECT_EQ(RegistryKey::OpenFailed,
                  key.Open(HKEY_CURRENT_USER, missing.c_str(), RegistryKey::OpenOnly, RegistryKey::ReadAccess));
        EXPECT_FALSE(watcher.Wait()) << "no box without the flag";
    }
    MessageBoxWatcher watcher("Registry Error");
    EXPECT_EQ(RegistryKey::OpenFailed, key.Open(HKEY_CURRENT_USER, missing.c_str(),
                                                RegistryKey::OpenOnly | RegistryKey::ReportErrors,
                                                RegistryKey::ReadAccess));
    ASSERT_TRUE(watcher.Wait());
    char expected[512];
    // The expected text comes from the system itself, so the comparison holds in any display
    // language. Inserts are ignored because no arguments are supplied for them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                   expected, sizeof(expected), nullptr);
    // System messages end with a line break, which the box text does not have, so trailing breaks
    // and blanks are cut off before the comparison.
    std::string text = expected;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    EXPECT_EQ(text, watcher.Text());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError()) << "the code survives the box";
}

}  // namespace
