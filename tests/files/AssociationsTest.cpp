// File associations, made and undone: the keys and values the installation
// writes under the classes root (with the backups of what it replaced), the
// association lines it leaves in Uninstall.DAT, and the classes root after
// the undo half has read those lines back: as it was, or as another program
// left it meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "app/common/RunContext.h"
#include "app/install/Associations.h"
#include "app/install/UninstallRegistration.h"
#include "app/uninstall/RemovalSteps.h"
#include "app/uninstall/UninstallInfo.h"
#include "format/InstallerSettings.h"
#include "format/UninstallDataText.h"
#include "system/RegistryKey.h"
#include "system/ShellFolders.h"

using namespace files_test;

namespace {

// Runs CreateAssociations and RemoveAssociations against the real HKEY_CLASSES_ROOT and judges
// them by text dumps of the keys the tests own. Records, starting values and expectations are
// written with placeholders such as {ext}, and the fixture's N() turns them into names carrying
// the process id before they reach the registry or a comparison. A table case clears the keys,
// writes and dumps the starting state, installs, checks values and association text, passes that
// text through the Uninstall.DAT writer and parser, undoes, and dumps again. The settings and the
// current run are shared globals, so PrepareInstallation has to come before a record is added.
std::string Str(const String& s) { return std::string(s.CStr(), size_t(s.Length())); }

// A value under the classes root; the key path and the data may hold the
// names of the test ({ext}, {doc}, ...).
struct Value {
    std::string key;
    std::string name;  // "" is the key's default value
    std::string data;
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches at every
// position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Reads a value with the plain API; "<absent>" when the key or value is missing.
std::string ReadClassValue(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<absent>";
    // The buffer is zeroed and one byte is held back from the call, so the text ends properly even
    // if the stored data has no terminator. An existing empty value gives "", which stays distinct
    // from "<absent>"; data over 1023 bytes fails the query and also reads as "<absent>".
    char data[1024] = {0};
    DWORD size = sizeof(data) - 1, type = 0;
    LONG code = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    return code == ERROR_SUCCESS ? std::string(data) : "<absent>";
}

bool ClassKeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Every key and value below a key, sorted, one per line.
void DumpKey(const std::string& path, std::string& out) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
    out += "[" + path + "]\n";
    std::vector<std::string> values, subKeys;
    for (DWORD i = 0;; ++i) {
        char name[256], data[1024];
        // Both sizes are in-out arguments that the call overwrites with the lengths found, so they
        // are set anew for each value.
        DWORD nameSize = sizeof(name), dataSize = sizeof(data) - 1, type = 0;
        if (RegEnumValueA(handle, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        // Registry data need not end in a zero. The call was offered 1023 bytes, so this index is
        // at most 1023 and stays inside the buffer.
        data[dataSize] = 0;
        values.push_back(std::string(name) + "=" + data);
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof(name);
        if (RegEnumKeyExA(handle, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.push_back(name);
    }
    // Closed before the recursion, so a deep tree does not keep one handle open per level.
    RegCloseKey(handle);
    // The registry promises no enumeration order, and an undo that deletes and rewrites values may
    // change it; sorting keeps that from counting as a difference.
    std::sort(values.begin(), values.end());
    std::sort(subKeys.begin(), subKeys.end());
    for (const std::string& value : values) out += "  " + value + "\n";
    // The path is printed as the caller spelled it, while subkeys appear in their stored spelling.
    // A top key created as {doclower} therefore dumps the same as one created as {doc}.
    for (const std::string& sub : subKeys) DumpKey(path + "\\" + sub, out);
}

void DeleteClassKey(const std::string& key) {
    RegistryKey classes;
    classes.DeleteKey(HKEY_CLASSES_ROOT, "", key.c_str(), 0);
}

// What a settings record asks for; the texts may hold the test's names.
struct Record {
    std::string extension, documentType, description, verb, verbText, command, icon;
    // Becomes the DefaultVerb flag. With it the installation names the verb in the default value
    // of the type's shell key; without it that value is left alone.
    bool defaultVerb;
};

class AssociationsTest : public testing::Test {
protected:
    void SetUp() override {
        app = scratch / "App";
        uninstall = scratch / "App\\Uninstall";
        // CreateDirectoryA makes a single level, so the application folder has to exist before its
        // Uninstall subfolder.
        CreateDirectoryA(app.CStr(), nullptr);
        CreateDirectoryA(uninstall.CStr(), nullptr);
        // The process id in every key name keeps test processes that run at the same time out of
        // each other's keys.
        const std::string pid = std::to_string(GetCurrentProcessId());
        // Filled before Clean(), which needs these names to know what to delete. The closing brace
        // is part of each placeholder, so replacing {doc} cannot touch {doclower}. {backup} must
        // match the product name that PrepareInstallation sets, followed by " Backup".
        names = {
            {"{ext}", ".lnthtest" + pid},
            {"{bare}", "lnthtest" + pid},
            {"{doc}", "LnthTest.Doc" + pid},
            {"{doclower}", "lnthtest.doc" + pid},
            {"{other}", "LnthTest.Other" + pid},
            {"{taker}", "LnthTest.Taker" + pid},
            {"{app}", Str(app)},
            {"{backup}", "Lanthorn Test Product Backup"},
        };
        uninstallKeyName = "LanthornAssociationsTest" + pid;
        Clean();
        PrepareInstallation(app, uninstall, scratch / "Shared", 0);
    }
    // Runs after a failed assertion too, so a test that stops halfway still leaves neither class
    // keys nor its uninstall key on the machine.
    void TearDown() override {
        Clean();
        RegistryKey key;
        key.DeleteKey(HKEY_LOCAL_MACHINE, UninstallKeyPath, uninstallKeyName.c_str(), 0);
    }

    // Text that is no placeholder passes unchanged, including %InstallDir% and %1, which are left
    // for the installation and the shell.
    std::string N(const std::string& text) const {
        std::string out = text;
        for (const auto& name : names) out = ReplaceAll(out, name.first, name.second);
        return out;
    }
    // {doclower} needs no entry, because registry key names ignore letter case and deleting {doc}
    // removes it as well. {bare} is only a spelling in a record; its installation writes to {ext}.
    void Clean() const {
        for (const char* key : {"{ext}", "{doc}", "{other}", "{taker}"}) DeleteClassKey(N(key));
    }
    // Counts on Open to create keys that are missing, as it is mostly called right after Clean().
    // A failed ASSERT returns from this helper only; the calling test carries on.
    void Write(const std::vector<Value>& values) const {
        for (const Value& v : values) {
            RegistryKey key;
            ASSERT_NE(RegistryKey::OpenFailed,
                      key.Open(HKEY_CLASSES_ROOT, N(v.key).c_str(), 0, RegistryKey::ReadWriteAccess))
                << N(v.key);
            ASSERT_TRUE(key.WriteString(N(v.name).c_str(), N(v.data).c_str(), 0));
        }
    }
    std::string Dump() const {
        std::string out;
        for (const char* key : {"{ext}", "{doc}", "{other}", "{taker}"}) DumpKey(N(key), out);
        return out;
    }
    // Appends to the global settings, so a second call adds a second record and a later
    // PrepareInstallation drops both. The language is not set here; a test that needs one sets it
    // on the appended record.
    void UseRecord(const Record& r) const {
        FileAssociation* a = Settings().associations.AppendNew();
        a->extension = N(r.extension).c_str();
        a->documentType = N(r.documentType).c_str();
        a->description = N(r.description).c_str();
        a->verb = N(r.verb).c_str();
        a->verbText = N(r.verbText).c_str();
        a->command = N(r.command).c_str();
        a->icon = N(r.icon).c_str();
        a->flags = r.defaultVerb ? FileAssociation::DefaultVerb : 0;
    }
    // The associations as the uninstaller reads them back from Uninstall.DAT.
    static Array<FileAssociation> ReadBack(const String& associationText) {
        String text = BuildUninstallDataText("", Settings(), associationText, "");
        Array<String> fileLines, firewallLines;
        Array<FileAssociation> associations;
        Array<AutoCloseEntry> autoClose;
        StringTable strings;
        UninstallDataParse parse = {fileLines, firewallLines, associations, autoClose, strings, 0};
        ParseUninstallDataText(text, parse);
        return associations;
    }

    ScratchFolder scratch;
    String app, uninstall;
    std::vector<std::pair<std::string, std::string>> names;
    std::string uninstallKeyName;
};

const Record kOurs = {"{ext}", "{doc}", "Test document", "open", "&Open", "\"%InstallDir%\\app.exe\" \"%1\"",
                      "%InstallDir%\\app.exe,1", true};
// The command of kOurs once installed: %InstallDir% has become the application folder, while "%1"
// stays for the shell to fill with the opened file.
const char kOurCommand[] = "\"{app}\\app.exe\" \"%1\"";
const char kOurIcon[] = "{app}\\app.exe,1";

TEST_F(AssociationsTest, InstallAndUndo) {
    struct Case {
        const char* name;
        std::vector<Value> before;   // the classes root before the installation
        Record record;
        std::vector<Value> written;  // values there after the installation
        std::vector<Value> absent;   // values (or, with name "*", keys) not there after it
        std::string line;            // the association line for Uninstall.DAT
        std::string errors;
        std::vector<Value> between;  // another program's writes after the installation
        // When false, the final dump is compared with one made from `after`, because the undo is
        // expected to differ from the starting state.
        bool roundTrip;              // the undo leaves `before`; else `after`
        std::vector<Value> after;
    };
    Record bare = kOurs;
    bare.extension = "{bare}";
    Record existingType = kOurs;
    existingType.documentType = "";
    existingType.description = "Not written";
    Record bang = kOurs;
    // With '!' the extension's present type is used if there is one, and {doc} is created
    // otherwise; the table has a case for each.
    bang.documentType = "!{doc}";
    Record bangNoDefault = bang;
    bangNoDefault.defaultVerb = false;
    Record noIcon = kOurs;
    noIcon.icon = "";

    // {other}\shell has no default value here. When the installation sets one to "open", the undo
    // must remove it again rather than leave it empty, or the dumps differ.
    const std::vector<Value> otherOwner = {
        {"{ext}", "", "{other}"},
        {"{other}", "", "Other document"},
        {"{other}\\DefaultIcon", "", "other.exe,0"},
        {"{other}\\shell\\edit\\command", "", "other.exe /e \"%1\""},
    };
    // Without an icon beforehand there is nothing to back up, so the undo must remove the whole
    // DefaultIcon key; an empty key left behind would show in the dump.
    const std::vector<Value> otherOwnerWithoutIcon = {
        {"{ext}", "", "{other}"},
        {"{other}", "", "Other document"},
        {"{other}\\shell\\edit\\command", "", "other.exe /e \"%1\""},
    };

    // In the second case {ext} names {other}; the installation writes {doc}, keeps {other} in the
    // backup value, and the undo puts it back. In the last case {doclower} and {doc} differ only
    // in case, so {ext} gets no backup and keeps the new spelling, while the description "Their
    // document" is backed up and restored. For process 42 the first case leaves the line
    // ".lnthtest42~!~LnthTest.Doc42~!~open".
    const Case cases[] = {
        {"a fresh extension without its dot",
         {},
         bare,
         {{"{ext}", "", "{doc}"},
          {"{doc}", "", "Test document"},
          {"{doc}\\DefaultIcon", "", kOurIcon},
          {"{doc}\\shell", "", "open"},
          {"{doc}\\shell\\open", "", "&Open"},
          {"{doc}\\shell\\open\\command", "", kOurCommand}},
         {{"{ext}", "{backup}", ""}, {"{doc}", "{backup}", ""}, {"{doc}\\DefaultIcon", "{backup}", ""}},
         "{ext}~!~{doc}~!~open",
         "",
         {},
         true,
         {}},
        {"an extension another type owned: its default is backed up and comes back",
         otherOwner,
         kOurs,
         {{"{ext}", "", "{doc}"},
          {"{ext}", "{backup}", "{other}"},
          {"{doc}\\shell\\open\\command", "", kOurCommand},
          {"{other}\\DefaultIcon", "", "other.exe,0"},
          {"{other}\\shell\\edit\\command", "", "other.exe /e \"%1\""}},
         {{"{other}", "{backup}", ""}},
         "{ext}~!~{doc}~!~open",
         "",
         {},
         true,
         {}},
        {"another program takes the extension over after the installation",
         {},
         kOurs,
         {{"{ext}", "", "{doc}"}},
         {},
         "{ext}~!~{doc}~!~open",
         "",
         {{"{ext}", "", "{taker}"}, {"{taker}\\shell\\open\\command", "", "taker.exe \"%1\""}},
         false,
         {{"{ext}", "", "{taker}"}, {"{taker}\\shell\\open\\command", "", "taker.exe \"%1\""}}},
        {"an empty type uses the extension's type; its icon and default verb come back",
         otherOwner,
         existingType,
         {{"{ext}", "", "{other}"},
          {"{other}", "", "Other document"},
          {"{other}\\DefaultIcon", "", kOurIcon},
          {"{other}\\DefaultIcon", "{backup}", "other.exe,0"},
          {"{other}\\shell", "", "open"},
          {"{other}\\shell\\open\\command", "", kOurCommand}},
         {{"{ext}", "{backup}", ""}, {"{other}", "{backup}", ""}, {"{doc}", "*", ""}},
         "{ext}~!~{other}~!~open",
         "",
         {},
         true,
         {}},
        {"an empty type and an extension that names none",
         {{"{ext}", "Content Type", "text/x-test"}},
         existingType,
         {},
         {{"{ext}", "", ""}, {"{doc}", "*", ""}},
         "",
         "Association failed/no label:  \"{ext}\".\r\n\r\n",
         {},
         true,
         {}},
        {"an empty type and no extension key",
         {},
         existingType,
         {},
         {{"{ext}", "*", ""}},
         "",
         "Association failed/key inaccessible:  \"{ext}\".\r\n\r\n",
         {},
         true,
         {}},
        {"'!' reuses the extension's type; the icon it lacked goes again",
         otherOwnerWithoutIcon,
         bangNoDefault,
         {{"{ext}", "", "{other}"},
          {"{other}", "", "Other document"},
          {"{other}\\DefaultIcon", "", kOurIcon},
          {"{other}\\shell\\open\\command", "", kOurCommand}},
         {{"{doc}", "*", ""}, {"{other}\\DefaultIcon", "{backup}", ""}, {"{other}\\shell", "", ""}},
         "{ext}~!~{other}~!~open",
         "",
         {},
         true,
         {}},
        {"'!' without a type to reuse makes its own; the extension keeps its other value",
         {{"{ext}", "Content Type", "text/x-test"}},
         bang,
         {{"{ext}", "", "{doc}"}, {"{doc}", "", "Test document"}},
         {{"{ext}", "{backup}", ""}},
         "{ext}~!~{doc}~!~open",
         "",
         {},
         true,
         {}},
        {"a previous default equal but for letter case is not backed up",
         {{"{ext}", "", "{doclower}"},
          {"{doclower}", "", "Their document"},
          {"{doclower}\\shell", "", "edit"},
          {"{doclower}\\shell\\edit\\command", "", "their.exe \"%1\""}},
         noIcon,
         {{"{ext}", "", "{doc}"},
          {"{doc}", "{backup}", "Their document"},
          {"{doc}\\shell", "{backup}", "edit"}},
         {{"{ext}", "{backup}", ""}, {"{doc}\\DefaultIcon", "*", ""}},
         "{ext}~!~{doc}~!~open",
         "",
         {},
         false,
         // The extension keeps the new spelling: nothing was kept to restore.
         {{"{ext}", "", "{doc}"},
          {"{doclower}", "", "Their document"},
          {"{doclower}\\shell", "", "edit"},
          {"{doclower}\\shell\\edit\\command", "", "their.exe \"%1\""}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        // The expected end state is written to the registry and dumped like the real one, so both
        // texts include the parent keys that writing a deep path creates. Round-trip cases have no
        // `after`, and their dump goes unused.
        Write(c.after);
        const std::string expectedAfter = Dump();
        Clean();
        Write(c.before);
        const std::string before = Dump();

        // Has to come before UseRecord, because it replaces the settings and would drop the
        // record. It also keeps records, messages and association lines of the previous case out
        // of this one.
        PrepareInstallation(app, uninstall, scratch / "Shared", 0);
        UseRecord(c.record);
        CreateAssociations(CurrentRun());
        EXPECT_EQ(N(c.errors), ErrorText());
        const std::string text = Str(CurrentRun().uninstallData.associationText);
        // A successful record leaves one line ending in CR LF; a failed one leaves no text at all,
        // so the undo half has nothing to do.
        EXPECT_EQ(c.line.empty() ? "" : N(c.line) + "\r\n", text);
        for (const Value& v : c.written) {
            EXPECT_EQ(N(v.data), ReadClassValue(N(v.key), N(v.name))) << N(v.key) << " | " << N(v.name);
        }
        for (const Value& v : c.absent) {
            // "*" demands that the key itself is missing. The other branch also accepts a missing
            // key, since ReadClassValue gives "<absent>" for both.
            if (v.name == "*") {
                EXPECT_FALSE(ClassKeyExists(N(v.key))) << N(v.key);
            } else {
                EXPECT_EQ("<absent>", ReadClassValue(N(v.key), N(v.name))) << N(v.key) << " | " << N(v.name);
            }
        }

        // Written between install and undo. Once {ext} names {taker}, the undo must leave that
        // value alone and still remove {doc}, which is why {doc} does not appear in that case's
        // `after`.
        Write(c.between);
        // The product name is passed along because the lines hold no backup data; the undo derives
        // from it the name of the values to restore.
        RemoveAssociations(ReadBack(CurrentRun().uninstallData.associationText), Settings().productName);
        EXPECT_EQ(c.roundTrip ? before : expectedAfter, Dump());
    }
}

TEST_F(AssociationsTest, LanguageAndEmptyExtensionSkipTheRecord) {
    Settings().strings.languageNames.Append("Deutsch");
    // PrepareInstallation made English language 0, so the appended Deutsch is 1 and becomes the
    // current one.
    Settings().currentLanguage = 1;
    Record english = kOurs, german = kOurs, none = kOurs;
    none.extension = "";
    UseRecord(english);
    Settings().associations[0].language = "English";
    UseRecord(german);
    Settings().associations[1].language = "Deutsch";
    // A different type shows which of the two records for the same extension was applied: {other}
    // must be written and {doc} must not exist.
    Settings().associations[1].documentType = N("{other}").c_str();
    UseRecord(none);
    CreateAssociations(CurrentRun());
    // Compares the whole text, so a line from the English record or from the one without an
    // extension would fail here.
    EXPECT_EQ(N("{ext}~!~{other}~!~open\r\n"), Str(CurrentRun().uninstallData.associationText));
    EXPECT_EQ(N("{other}"), ReadClassValue(N("{ext}"), ""));
    EXPECT_FALSE(ClassKeyExists(N("{doc}")));
    EXPECT_EQ("", ErrorText());
}

// The backup values are named after the product name that the uninstall key
// stores as DisplayName; with /n: that is not the name the installer was
// built with, nor the key's own name. The uninstaller, reading the key and
// Uninstall.DAT, finds them.
TEST_F(AssociationsTest, BackupNameFollowsTheRenamedProductThroughTheUninstallKey) {
    PrepareInstallation(app, uninstall, scratch / "Shared", SettingsFlag::CreateUninstaller);
    InstallerSettings& s = Settings();
    s.productName = "Renamed\\ Product\tEdition";  // as /n:"..." leaves it
    s.uninstallKeyName = uninstallKeyName.c_str();
    s.uninstallSubdir = "Uninstall";
    CurrentRun().choices.flags = s.flags;
    CurrentRun().state.uninstallerImage = "MZ uninstaller image";
    // Gives the extension an owner, so that the installation has a default value to back up under
    // the renamed product.
    Write({{"{ext}", "", "{other}"}, {"{other}\\shell\\open\\command", "", "other.exe \"%1\""}});
    const std::string before = Dump();

    UseRecord(kOurs);
    CreateAssociations(CurrentRun());
    EXPECT_EQ(N("{other}"), ReadClassValue(N("{ext}"), "Renamed ProductEdition Backup"));
    RegisterUninstaller(CurrentRun());
    ASSERT_TRUE(CurrentRun().uninstallData.Save(CurrentRun()));
    ASSERT_EQ("", ErrorText());

    // Resets the product name to "Lanthorn Test Product". The undo can now learn the renamed one
    // only from the uninstall key, not from settings left over from the installation.
    PrepareInstallation(app, uninstall, scratch / "Shared", 0);
    UninstallInfo info;
    String message;
    ASSERT_EQ(UninstallOutcome::Removed,
              ReadUninstallInfo(CurrentRun(), uninstallKeyName.c_str(), info, message))
        << message.CStr();
    ASSERT_EQ(1, info.associations.Count());
    UninstallSession session(CurrentRun(), info, true);
    RemoveAssociations(session);
    // Equal only if the backup value was found under the renamed product: {ext} must name {other}
    // again and the backup must be gone.
    EXPECT_EQ(before, Dump());
    EXPECT_EQ("", ErrorText());
    EXPECT_EQ(0, session.associationsLeft.Count()) << "not written back into Uninstall.DAT";
}

}  // namespace
