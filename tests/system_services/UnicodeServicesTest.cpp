// Names of every script through the registry, shell links, processes and
// the environment: Polish, Greek, Russian, Japanese, Arabic and an emoji as
// key names, value names and texts, link paths, targets, arguments and
// working folders, a program's folder, arguments and working folder, and a
// link path of 259 characters of three-byte letters. What the system holds
// is read with the wide calls and Windows's own UTF-8 conversion; this test
// program runs in the Windows-1252 code page, so any name that went through
// an ANSI entry point would come back as question marks.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "support/ShellLinkReader.h"
#include "support/UnicodeNames.h"
#include "system/PathName.h"
#include "system/Process.h"
#include "system/RegistryKey.h"
#include "system/ShellLink.h"

#include <shlobj.h>

namespace {

using test_support::UnicodeNames;
using test_support::Utf8Of;
using test_support::WideOf;

std::string Text(const String& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

// A value's type and UTF-16 text, read with the wide calls.
bool WideValue(const std::string& keyPath, const std::string& name, DWORD& type, std::wstring& text) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WideOf(keyPath).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t data[1024] = L"";
    DWORD size = sizeof(data) - sizeof(wchar_t);
    LONG code = RegQueryValueExW(key, WideOf(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    text.assign(data, size / sizeof(wchar_t));
    return code == ERROR_SUCCESS;
}

TEST(UnicodeServices, RegistryKeysValuesAndTexts) {
    ScratchKey scratch;
    std::set<std::string> expected;
    for (const auto& name : UnicodeNames()) {
        SCOPED_TRACE(name.script);
        const std::string keyPath = scratch.SubKey() + "\\" + name.text;
        RegistryKey key;
        ASSERT_EQ(RegistryKey::CreatedNew, key.Open(HKEY_CURRENT_USER, keyPath.c_str(), 0, RegistryKey::ReadWriteAccess));
        EXPECT_EQ("HKEY_CURRENT_USER\\" + keyPath, Text(key.Path()));
        ASSERT_TRUE(key.WriteString(name.text.c_str(), String(name.text.c_str()), 0));
        ASSERT_TRUE(key.WriteString("Expandable", String(("%TEMP%\\" + name.text).c_str()), RegistryKey::AsExpandable));
        Array<String> entries;
        entries.Append(String(name.text.c_str()));
        entries.Append(String());
        entries.Append(String("Привет"));
        ASSERT_TRUE(key.WriteMultiString("List", entries, 0));

        // Stored as the UTF-16 of the text, with its terminator.
        DWORD type = 0;
        std::wstring stored;
        ASSERT_TRUE(WideValue(keyPath, name.text, type, stored));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(WideOf(name.text) + L'\0', stored);
        ASSERT_TRUE(WideValue(keyPath, "List", type, stored));
        EXPECT_EQ(WideOf(name.text) + L'\0' + L'\0' + WideOf("Привет") + L'\0' + L'\0', stored);

        EXPECT_EQ(name.text, Text(key.ReadString(name.text.c_str(), "", 0)));
        EXPECT_TRUE(key.ValueExists(name.text.c_str()));
        Variant expandable;
        ASSERT_TRUE(key.ReadValue("Expandable", expandable, 0));
        EXPECT_EQ("%TEMP%\\" + name.text, Text(expandable.AsText()));
        Array<String> read;
        ASSERT_TRUE(key.ReadMultiString("List", read, 0));
        ASSERT_EQ(3, read.Count());
        EXPECT_EQ(name.text, Text(read[0]));
        EXPECT_EQ("Привет", Text(read[2]));
        key.Close();

        EXPECT_EQ(name.text, Text(ReadPrefixedValue(("\\HKCU\\" + keyPath + "\\" + name.text).c_str())));
        expected.insert(name.text);
    }

    RegistryKey parent;
    ASSERT_TRUE(parent.Open(HKEY_CURRENT_USER, scratch.SubKey().c_str(), RegistryKey::OpenOnly,
                            RegistryKey::DeleteAccess));
    Array<String> subKeys;
    parent.EnumerateSubKeys(subKeys);
    std::set<std::string> listed;
    for (const String& sub : subKeys) listed.insert(Text(sub));
    EXPECT_EQ(expected, listed);
    for (const auto& name : UnicodeNames()) {
        EXPECT_EQ(RegistryKey::Deleted, parent.DeleteSubKey(name.text.c_str(), 0)) << name.script;
    }
    EXPECT_EQ(0, parent.SubKeyCount());
}

class UnicodeLinks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }

    ScratchFolder folder;
};

TEST_F(UnicodeLinks, LinksOfEveryScript) {
    for (const auto& name : UnicodeNames()) {
        SCOPED_TRACE(name.script);
        const std::string target = folder.Join(name.text + "\\" + name.text + ".exe");
        const std::string icon = folder.Join(name.text + "\\" + name.text + ".ico");
        String linkPath(folder.Join(name.text + "\\Menu " + name.text + "\\" + name.text).c_str());
        ASSERT_TRUE(CreateShellLink(linkPath, target.c_str(), ("/open \"" + name.text + "\"").c_str(),
                                    folder.Join(name.text).c_str(), icon.c_str()));
        EXPECT_EQ(folder.Join(name.text + "\\Menu " + name.text + "\\" + name.text + ".LNK"), Text(linkPath));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(WideOf(Text(linkPath)).c_str()));

        test_support::LinkContents link;
        ASSERT_TRUE(test_support::ReadLink(Text(linkPath), link));
        EXPECT_EQ(target, link.listedTarget);
        // Wine writes the link's raw path in the ANSI code page of the
        // process that saves it (this test program's is Windows-1252; the
        // installer's, under its manifest, UTF-8), Windows in UTF-16 too.
        if (!RunningUnderWine()) {
            EXPECT_EQ(target, link.target);
        }
        EXPECT_EQ("/open \"" + name.text + "\"", link.arguments);
        EXPECT_EQ(folder.Join(name.text), link.workingDir);
        EXPECT_EQ(icon, link.icon);
    }
}

// A link's path may have 259 characters, however many bytes its letters
// take; one more is refused.
TEST_F(UnicodeLinks, LongestLinkPathOfThreeByteLetters) {
    std::string path = test_support::ThreeByteLetterPath(folder.Path(), MAX_PATH - 1 - 4);  // room for ".LNK"
    ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1 - 4), WideOf(path).size());
    String linkPath(path.c_str());
    const std::string target = SystemFolder() + "\\notepad.exe";
    ASSERT_TRUE(CreateShellLink(linkPath, target.c_str(), "", "", ""));
    EXPECT_EQ(static_cast<size_t>(MAX_PATH - 1), WideOf(Text(linkPath)).size());
    test_support::LinkContents link;
    ASSERT_TRUE(test_support::ReadLink(Text(linkPath), link));
    EXPECT_TRUE(SamePathText(target, link.target)) << link.target;

    String tooLong((path + "書").c_str());
    SetLastError(0);
    EXPECT_FALSE(CreateShellLink(tooLong, target.c_str(), "", "", ""));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

// A program in a folder of each script, started with arguments and a
// working folder of that script and a value of its environment.
TEST(UnicodeServices, ProcessesTakeTheirNames) {
    ScratchFolder scratch;
    for (const auto& name : UnicodeNames()) {
        SCOPED_TRACE(name.script);
        const std::string folder = scratch.Join(name.text);
        ASSERT_TRUE(CreateDirectoryW(WideOf(folder).c_str(), nullptr));
        const std::string program = folder + "\\" + name.text + " child.exe";
        ASSERT_TRUE(CopyFileW(WideOf(TestProgramFolder() + "\\process_child.exe").c_str(), WideOf(program).c_str(),
                              FALSE));
        const std::string report = scratch.Join("report.txt");
        ASSERT_TRUE(SetEnvironmentValue("LANTHORN_TEST_VALUE", ("env " + name.text).c_str()));
        EXPECT_EQ("env " + name.text, Text(EnvironmentValue("LANTHORN_TEST_VALUE")));

        const std::string arguments = "report \"" + report + "\" \"" + name.text + "\"";
        ASSERT_EQ(0u, RunProgram(program.c_str(), arguments.c_str(), RunProcessFlags::Wait, folder.c_str()));
        const std::string expected = "\"" + program + "\" " + arguments + "\n" + folder + "\nenv " + name.text + "\n";
        EXPECT_EQ(expected, ReadWholeFile(report));
    }
    ASSERT_TRUE(SetEnvironmentValue("LANTHORN_TEST_VALUE", nullptr));
    EXPECT_EQ("", Text(EnvironmentValue("LANTHORN_TEST_VALUE")));
}

}  // namespace
