// The settings reader: every field read back as written, the checks that
// end in a corrupt code, the derived values, and the string table.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "PayloadFixture.h"
#include "format/InstallerSettings.h"
#include "format/PayloadWriter.h"

using namespace fixture;

namespace {

// Fixture of the tests that read a block. Settings() is shared by the whole process and
// CorruptInstallerText takes its text from it, so it is reset before and after each test;
// otherwise a table left by one test could change the messages of the next.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override { Settings() = InstallerSettings(); }
    void TearDown() override { Settings() = InstallerSettings(); }

    // Reads a plain block (its checksum made to match) and gives the corrupt
    // code, 0 when it was read.
    int CodeOf(const String& block, InstallerSettings* out = nullptr, SettingsHost host = SettingsHost()) {
        // The key is computed from the very bytes that are passed in, so a block altered by a test
        // fails on its damage and not with code 25. A test of the checksum itself has to build its
        // own header, as ChecksumIsComparedAfterTheBackgroundWindowFields does.
        PayloadHeader header;
        header.settingsKey = PayloadChecksum(block.CStr(), block.Length());
        // A host without a file size gets 100000. The patch position cases depend on this number:
        // 100000 is still read, 100001 ends with code 23.
        if (host.installerFileSize == 0) host.installerFileSize = 100000;
        // Takes the result when the caller wants the code alone. A caller that passes `out` can
        // also look at what was read before a corrupt code ended the reading.
        InstallerSettings local;
        InstallerSettings& target = out ? *out : local;
        return CorruptCodeOf([&] { ReadInstallerSettings(block, header, host, target); });
    }
    // Goes through the writer first, so the writer must put values that are out of range into the
    // block unchanged; only then can the reader be seen to refuse them.
    int CodeOf(const InstallerSettings& settings) { return CodeOf(WriteSettingsBlock(settings)); }
};

// Gives settings in which the optional parts are all present and values differ from what an
// untouched object holds, so a field that is dropped or read from the wrong place shows up in
// ExpectSameSettings. A field added to the settings needs a value here, a comparison there and, if
// it is a text, an entry in ForEachText.
InstallerSettings EveryFieldSet() {
    InstallerSettings s;
    // With these bits set, the parts that depend on a flag (the master product, the uninstaller
    // patch, the extension) are in the block too.
    s.flags = 0xFFFFFFFFFFFFFFFFull & ~SettingsFlag::NoWow64Redirection;
    s.taskbarText = "taskbar";
    s.titleText = "title";
    s.titleSize = 1.25;
    s.progressDialogPosition = 7;
    // The highest time the reader takes; 10000 ends with code 19.
    s.minimumMessageTime = 9999;
    s.shortcutMode = 1;
    s.uninstallerTime = TimeRecord{2024, 3, 5, 14, 7, 9};
    s.publisher = "publisher";
    s.productName = "product";
    s.description = "description";
    s.sharedPath = "shared";
    s.startMenuFolder = "start\\menu";
    s.productVersion = "2.15";
    s.defaultDirectory = "C:\\Apps\\Product";
    s.productRegistry = "Vendor\\Product";
    s.bitmapSize = 100;
    s.stretchMode = 3;
    // Twenty pages are the most the reader takes, and each has its own number, so pages that are
    // lost or change places are noticed.
    for (int i = 0; i < 20; ++i) s.licenseTexts.Append(String::Format("licence %d", i));
    s.readmeTexts.Append(String("readme"));
    s.uninstallSubdir = "uninst";
    s.volumeBaseName = "disk";
    s.uninstallerFileName = "remove.exe";
    s.uninstallKeyName = "key";
    s.previousLocationValue = "\\HKLM\\Software\\X\\Dir";
    s.sidePictureFrame = 2;
    s.titleColor = 0x112233;
    s.titleShadow = 3;
    s.titlePosition = 6;
    s.titleFont = "Arial,Tahoma";
    s.topColor = 0x445566;
    s.bottomColor = 0x778899;
    // The length is given because the bytes hold a zero: measured as a C string the bitmap would
    // be "BM", 2 bytes instead of 10. The same goes for the icon below.
    s.backgroundBitmap = String("BM\0bitmap\xff", 10);
    // Stored only together with a bitmap; without one the field stays at -1.
    s.bitmapTransparentIndex = 5;
    // Any position but 0 puts the subtitle's colour, size, text and font into the block.
    s.subtitlePosition = 4;
    s.subtitleColor = 0xAABBCC;
    s.subtitleSize = 0.5;
    s.subtitleText = "subtitle";
    s.subtitleFont = "Courier";
    s.masterProductName = "master";
    s.desktopFolderName = "desk";
    s.desktopFolderIcon = String("ico\0n", 5);
    s.preInstallBatch = "pre";
    s.postInstallBatch = "post";
    s.exitBatch = "exit";
    s.uninstallBatch1 = "u1";
    s.uninstallBatch2 = "u2";
    s.upgradeBatch = "upgrade";
    s.reinstallBatch = "reinstall";
    // Neighbouring bytes differ (1, 2, 3 and so on), so a digest read one byte off does not
    // compare equal.
    for (int i = 0; i < kArchiveDigestSize; ++i) s.archiveDigest[i] = byte(i + 1);
    s.excludedSystems = 4 | 8;
    s.archiveInFile = true;
    s.adminRequirement = 2;
    s.summaryOpenItem = "item";
    s.summaryRunProgram = "run";
    s.summaryOpenPage = "page";
    s.notifyUrlNew = "new";
    s.notifyUrlUpgrade = "upgrade";
    s.notifyUrlReinstall = "reinstall";
    s.notifyUrlUninstall = "uninstall";
    s.firstVolumeNumber = 4242;
    s.warningVersion = "1.5";
    s.password = "$pbkdf2-sha256$1$00$00";
    s.minimumVersion = "1.0";
    s.firewallList = "8080;Server;3;0\r\n";
    // Must not be 0, or the patch bytes are left out of the block, and must not exceed the file
    // size of the host, or reading ends with code 23.
    s.uninstallerPatchPosition = 64;
    s.uninstallerPatchBytes = "patch";
    FileDeletion* rule = s.deletionRules.AppendNew();
    rule->pattern = "*.tmp";
    rule->condition = 5;
    rule->value = "100";
    rule->flags = 2;
    FileAssociation* a = s.associations.AppendNew();
    a->flags = 1;
    a->extension = ".ex";
    a->documentType = "!ExDoc";
    a->description = "Example document";
    a->verb = "open";
    a->verbText = "&Open";
    a->command = "\"%InstallDir%\\ex.exe\" \"%1\"";
    a->language = "English";
    a->icon = "%InstallDir%\\ex.exe,0";
    ShortcutRecord* r = s.shortcuts.AppendNew();
    r->target = "%InstallDir%\\ex.exe";
    r->title = "Tools\\Example";
    r->icon = "ex.ico";
    r->arguments = "-x";
    r->workingFolder = "%InstallDir%";
    // The switches of a shortcut are not all alike, so a reader that mixes up startMenu with one
    // of its neighbours is caught.
    r->desktop = true;
    r->startMenu = false;
    r->startup = true;
    r->folder = "%AppDataDir%";
    r->permanent = true;
    s.rootShortcutTarget = "root target";
    s.rootShortcutName = "root name";
    UninstallData* d = s.registryValues.AppendNew();
    d->path = "\\HKLM\\Software\\X\\Value";
    d->type = 4;
    d->data = "17";
    AutoCloseEntry* e = s.autoClose.AppendNew();
    e->windowClass = "ExWindow";
    e->windowTitle = "Example";
    e->flags = 3;
    // English comes second on purpose of the check on currentLanguage: index 1 can only come from
    // finding the name, while index 0 is also what a failed search gives.
    s.strings.languageNames.Append(String("Deutsch"));
    s.strings.languageNames.Append(String("English"));
    // Three rows of two languages. Row 1 stays empty and row 2 has a text in one language only, so
    // empty entries have to keep their places in the block.
    s.strings.Resize(3);
    *s.strings.Slot(StringRow(0), 0) = "Titel";
    *s.strings.Slot(StringRow(0), 1) = "Title";
    *s.strings.Slot(StringRow(2), 1) = "line one\r\nline two";
    // Not the default set, so a reader that ignores the record and keeps the defaults fails the
    // comparison.
    s.wizardSwitches = WizardSwitch::BackButton | WizardSwitch::AllowNoStartMenu;
    // The switches are held twice, as a number and as the bytes of a record. The reader fills the
    // number from the record, so both must agree here or the settings cannot read back the same.
    s.extension.Add(ExtensionTag::WizardSwitches, EncodeWizardSwitches(s.wizardSwitches));
    // A record without bytes is still a record and has to survive. It is added after a record with
    // a higher tag, although records are written in tag order.
    s.extension.Add(ExtensionTag::UninstallerCertificate, String());
    return s;
}

// Works only where the two objects are called `a` and `b`. The name of the field is added to the
// message because EXPECT_TRUE alone would not show which values differed.
#define EXPECT_SAME(field) EXPECT_TRUE(a.field == b.field) << #field
// Compares what is stored in the block, together with the switches taken from the extension.
// Values the reader works out or takes from the host, such as monoColor, currentLanguage and
// storedTextToUtf8, are left out, so tests check those on their own.
void ExpectSameSettings(const InstallerSettings& a, const InstallerSettings& b) {
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_SAME(taskbarText);
    EXPECT_SAME(titleText);
    // Exact comparison of the sizes is right here: 1.25 and 0.5 have an exact binary form, so
    // nothing is lost by rounding.
    EXPECT_EQ(a.titleSize, b.titleSize);
    EXPECT_EQ(a.progressDialogPosition, b.progressDialogPosition);
    EXPECT_EQ(a.minimumMessageTime, b.minimumMessageTime);
    EXPECT_EQ(a.shortcutMode, b.shortcutMode);
    // Compares the raw bytes of the record, which would include any padding between its fields.
    EXPECT_EQ(0, memcmp(&a.uninstallerTime, &b.uninstallerTime, sizeof(TimeRecord)));
    EXPECT_SAME(publisher);
    EXPECT_SAME(productName);
    EXPECT_SAME(description);
    EXPECT_SAME(sharedPath);
    EXPECT_SAME(startMenuFolder);
    EXPECT_SAME(productVersion);
    EXPECT_SAME(defaultDirectory);
    EXPECT_SAME(productRegistry);
    EXPECT_EQ(a.bitmapSize, b.bitmapSize);
    EXPECT_EQ(a.stretchMode, b.stretchMode);
    // ASSERT rather than EXPECT for the counts: a mismatch leaves this function at once, so the
    // loop below cannot index past the end of the shorter list. It does not end the calling test,
    // which goes on after the call.
    ASSERT_EQ(a.licenseTexts.Count(), b.licenseTexts.Count());
    for (int32 i = 0; i < a.licenseTexts.Count(); ++i) EXPECT_TRUE(a.licenseTexts[i] == b.licenseTexts[i]);
    ASSERT_EQ(a.readmeTexts.Count(), b.readmeTexts.Count());
    for (int32 i = 0; i < a.readmeTexts.Count(); ++i) EXPECT_TRUE(a.readmeTexts[i] == b.readmeTexts[i]);
    EXPECT_SAME(uninstallSubdir);
    EXPECT_SAME(volumeBaseName);
    EXPECT_SAME(uninstallerFileName);
    EXPECT_SAME(uninstallKeyName);
    EXPECT_SAME(previousLocationValue);
    EXPECT_EQ(a.sidePictureFrame, b.sidePictureFrame);
    EXPECT_EQ(a.titleColor, b.titleColor);
    EXPECT_EQ(a.titleShadow, b.titleShadow);
    EXPECT_EQ(a.titlePosition, b.titlePosition);
    EXPECT_SAME(titleFont);
    EXPECT_EQ(a.topColor, b.topColor);
    EXPECT_EQ(a.bottomColor, b.bottomColor);
    EXPECT_SAME(backgroundBitmap);
    EXPECT_EQ(a.bitmapTransparentIndex, b.bitmapTransparentIndex);
    EXPECT_EQ(a.subtitlePosition, b.subtitlePosition);
    EXPECT_EQ(a.subtitleColor, b.subtitleColor);
    EXPECT_EQ(a.subtitleSize, b.subtitleSize);
    EXPECT_SAME(subtitleText);
    EXPECT_SAME(subtitleFont);
    EXPECT_SAME(masterProductName);
    EXPECT_SAME(desktopFolderName);
    EXPECT_SAME(desktopFolderIcon);
    EXPECT_SAME(preInstallBatch);
    EXPECT_SAME(postInstallBatch);
    EXPECT_SAME(exitBatch);
    EXPECT_SAME(uninstallBatch1);
    EXPECT_SAME(uninstallBatch2);
    EXPECT_SAME(upgradeBatch);
    EXPECT_SAME(reinstallBatch);
    EXPECT_EQ(0, memcmp(a.archiveDigest, b.archiveDigest, kArchiveDigestSize));
    EXPECT_EQ(a.excludedSystems, b.excludedSystems);
    EXPECT_EQ(a.archiveInFile, b.archiveInFile);
    EXPECT_EQ(a.adminRequirement, b.adminRequirement);
    EXPECT_SAME(summaryOpenItem);
    EXPECT_SAME(summaryRunProgram);
    EXPECT_SAME(summaryOpenPage);
    EXPECT_SAME(notifyUrlNew);
    EXPECT_SAME(notifyUrlUpgrade);
    EXPECT_SAME(notifyUrlReinstall);
    EXPECT_SAME(notifyUrlUninstall);
    EXPECT_EQ(a.firstVolumeNumber, b.firstVolumeNumber);
    EXPECT_SAME(warningVersion);
    EXPECT_SAME(password);
    EXPECT_SAME(minimumVersion);
    EXPECT_SAME(firewallList);
    EXPECT_EQ(a.uninstallerPatchPosition, b.uninstallerPatchPosition);
    EXPECT_SAME(uninstallerPatchBytes);
    ASSERT_EQ(a.deletionRules.Count(), b.deletionRules.Count());
    for (int32 i = 0; i < a.deletionRules.Count(); ++i) {
        EXPECT_TRUE(a.deletionRules[i].pattern == b.deletionRules[i].pattern);
        EXPECT_EQ(a.deletionRules[i].condition, b.deletionRules[i].condition);
        EXPECT_TRUE(a.deletionRules[i].value == b.deletionRules[i].value);
        EXPECT_EQ(a.deletionRules[i].flags, b.deletionRules[i].flags);
    }
    ASSERT_EQ(a.associations.Count(), b.associations.Count());
    for (int32 i = 0; i < a.associations.Count(); ++i) {
        const FileAssociation &x = a.associations[i], &y = b.associations[i];
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_TRUE(x.extension == y.extension && x.documentType == y.documentType && x.description == y.description &&
                    x.verb == y.verb && x.verbText == y.verbText && x.command == y.command &&
                    x.language == y.language && x.icon == y.icon);
    }
    ASSERT_EQ(a.shortcuts.Count(), b.shortcuts.Count());
    for (int32 i = 0; i < a.shortcuts.Count(); ++i) {
        const ShortcutRecord &x = a.shortcuts[i], &y = b.shortcuts[i];
        EXPECT_TRUE(x.target == y.target && x.title == y.title && x.icon == y.icon && x.arguments == y.arguments &&
                    x.workingFolder == y.workingFolder && x.folder == y.folder);
        EXPECT_EQ(x.desktop, y.desktop);
        EXPECT_EQ(x.startMenu, y.startMenu);
        EXPECT_EQ(x.startup, y.startup);
        EXPECT_EQ(x.permanent, y.permanent);
    }
    EXPECT_SAME(rootShortcutTarget);
    EXPECT_SAME(rootShortcutName);
    ASSERT_EQ(a.registryValues.Count(), b.registryValues.Count());
    for (int32 i = 0; i < a.registryValues.Count(); ++i) {
        EXPECT_TRUE(a.registryValues[i].path == b.registryValues[i].path);
        EXPECT_EQ(a.registryValues[i].type, b.registryValues[i].type);
        EXPECT_TRUE(a.registryValues[i].data == b.registryValues[i].data);
    }
    ASSERT_EQ(a.autoClose.Count(), b.autoClose.Count());
    for (int32 i = 0; i < a.autoClose.Count(); ++i) {
        EXPECT_TRUE(a.autoClose[i].windowClass == b.autoClose[i].windowClass);
        EXPECT_TRUE(a.autoClose[i].windowTitle == b.autoClose[i].windowTitle);
        EXPECT_EQ(a.autoClose[i].flags, b.autoClose[i].flags);
    }
    // Both dimensions are settled before the loops, because the results of Find are dereferenced
    // there without a test for null.
    ASSERT_EQ(a.strings.LanguageCount(), b.strings.LanguageCount());
    ASSERT_EQ(a.strings.RowCount(), b.strings.RowCount());
    for (int32 row = 0; row < a.strings.RowCount(); ++row) {
        for (int32 l = 0; l < a.strings.LanguageCount(); ++l) {
            EXPECT_TRUE(*a.strings.Find(StringRow(row), l) == *b.strings.Find(StringRow(row), l)) << row << "/" << l;
        }
    }
    // One comparison covers all records, those with tags the reader does not know included, since
    // it is made on their encoded bytes.
    EXPECT_TRUE(a.extension.Encoded() == b.extension.Encoded());
    EXPECT_EQ(a.wizardSwitches, b.wizardSwitches);
}
#undef EXPECT_SAME

// Writes the full settings and reads them back with keepStoredValues. Without that switch the
// reader would replace stored values by derived ones, for instance turn the relative "shared" into
// a full path, and the comparison with the written settings would fail.
TEST_F(SettingsTest, EveryFieldReadsBackAsWritten) {
    InstallerSettings written = EveryFieldSet();
    InstallerSettings read;
    SettingsHost host;
    host.keepStoredValues = true;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    ExpectSameSettings(written, read);
    // Worked out even when stored values are kept: the top colour 0x445566 and the bottom colour
    // 0x778899 differ.
    EXPECT_FALSE(read.monoColor);
    EXPECT_EQ(1, read.currentLanguage);  // "English" is the second language
}

// Every text of the settings: what the reader converts in a payload of the
// old kind (and no byte field: the bitmap, the icon, the patch, the digest).
void ForEachText(InstallerSettings& s, void (*fn)(String&)) {
    // Pointers into `s`, used only during this call. A text missing from this list would be
    // expected unconverted, and the conversion test would then fail although the reader is right.
    String* texts[] = {&s.taskbarText, &s.titleText, &s.publisher, &s.productName, &s.description, &s.sharedPath,
                       &s.startMenuFolder, &s.productVersion, &s.defaultDirectory, &s.productRegistry,
                       &s.uninstallSubdir, &s.volumeBaseName, &s.uninstallerFileName, &s.uninstallKeyName,
                       &s.previousLocationValue, &s.titleFont, &s.subtitleText, &s.subtitleFont,
                       &s.masterProductName, &s.desktopFolderName, &s.preInstallBatch, &s.postInstallBatch,
                       &s.exitBatch, &s.uninstallBatch1, &s.uninstallBatch2, &s.upgradeBatch, &s.reinstallBatch,
                       &s.summaryOpenItem, &s.summaryRunProgram, &s.summaryOpenPage, &s.notifyUrlNew,
                       &s.notifyUrlUpgrade, &s.notifyUrlReinstall, &s.notifyUrlUninstall, &s.warningVersion,
                       &s.password, &s.minimumVersion, &s.firewallList, &s.rootShortcutTarget, &s.rootShortcutName};
    for (String* text : texts) fn(*text);
    for (String& page : s.licenseTexts) fn(page);
    for (String& page : s.readmeTexts) fn(page);
    // Of a rule only the pattern and the value are texts; the condition and the flags are numbers
    // and stay as they are. The lists below are treated the same way.
    for (FileDeletion& rule : s.deletionRules) {
        fn(rule.pattern);
        fn(rule.value);
    }
    for (FileAssociation& a : s.associations) {
        for (String* text : {&a.extension, &a.documentType, &a.description, &a.verb, &a.verbText, &a.command,
                             &a.language, &a.icon}) {
            fn(*text);
        }
    }
    for (ShortcutRecord& r : s.shortcuts) {
        for (String* text : {&r.target, &r.title, &r.icon, &r.arguments, &r.workingFolder, &r.folder}) fn(*text);
    }
    for (UninstallData& d : s.registryValues) {
        fn(d.path);
        fn(d.data);
    }
    for (AutoCloseEntry& e : s.autoClose) {
        fn(e.windowClass);
        fn(e.windowTitle);
    }
    for (String& name : s.strings.languageNames) fn(name);
    for (int32 row = 0; row < s.strings.RowCount(); ++row) {
        // Empty entries are passed on too. With Mark as the function an empty slot becomes a
        // single dot, so the reader must call the converter for empty texts as well, or the
        // comparison fails at row 1 of EveryFieldSet.
        for (int32 l = 0; l < s.strings.LanguageCount(); ++l) fn(*s.strings.Slot(StringRow(row), l));
    }
}

// A converter whose every application shows: it adds a middle dot.
void Mark(String& text) { text.Append("\xC2\xB7"); }

// Without Utf8Texts every text is converted once, as it is read, by the
// host's converter, and no byte field is; the archive's records get the
// same converter. With the flag nothing is converted.
TEST_F(SettingsTest, TextsOfAPayloadOfTheOldKindAreConvertedOnceEach) {
    InstallerSettings written = EveryFieldSet();
    written.flags &= ~SettingsFlag::Utf8Texts;
    // A copy, so that the marks go into the expected settings only and the block is written from
    // texts without them. A text converted twice would come back with two dots, one that was
    // skipped with none.
    InstallerSettings expected = written;
    ForEachText(expected, Mark);
    InstallerSettings read;
    SettingsHost host;
    host.keepStoredValues = true;
    host.storedTextToUtf8 = Mark;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    ExpectSameSettings(expected, read);
    // The converter is handed on in the settings, which is where later reading of the archive's
    // records finds it.
    EXPECT_EQ(&Mark, read.storedTextToUtf8);

    // The same `read` object is filled a second time, so the reader has to replace what the first
    // block left there: lists that were added to would fail the counts, and the converter must go
    // back to null.
    written.flags |= SettingsFlag::Utf8Texts;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    ExpectSameSettings(written, read);
    EXPECT_EQ(nullptr, read.storedTextToUtf8);
}

// A payload of the old kind made on a Russian Windows: its texts in
// Windows-1251, shown and derived from as UTF-8.
TEST_F(SettingsTest, OldPayloadReadInTheSystemsCodePage) {
    // Six bytes, one per letter. In UTF-8 the same word takes twelve, so any text that escapes the
    // converter differs plainly from the expected one.
    const String russian("\xCF\xF0\xE8\xE2\xE5\xF2");
    // The conversion takes place only because ValidSettings leaves Utf8Texts clear; with the flag
    // set the converter given to the host would be ignored.
    InstallerSettings written = ValidSettings();
    written.productName = russian;
    written.publisher = russian + " Ltd";
    *written.strings.Slot(StringRow::SetupTitle, 0) = "<product> " + russian;
    InstallerSettings read;
    SettingsHost host;
    host.storedTextToUtf8 = Cp1251ToUtf8;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    EXPECT_STREQ("Привет", read.productName.CStr());
    // A derived value, put together from publisher and product name. It comes out right only if
    // both were converted before they were joined; conversion afterwards would have to treat the
    // folder as a text of its own.
    EXPECT_STREQ("Привет Ltd\\Привет", read.startMenuFolder.CStr());
    // The token in the table's text is replaced by the converted name, so both halves of the
    // result are the same word.
    EXPECT_STREQ("Привет Привет", LookUpString(read, StringRow::SetupTitle).CStr());
}

// Switches off each condition under which fields are left out of the block. The fields left out
// must be given their untouched values in `written` as well, since ExpectSameSettings compares
// them all the same.
TEST_F(SettingsTest, OptionalFieldsAreSkippedUnderTheirConditions) {
    // No bitmap (no transparent index), no subtitle, no master product, no
    // uninstaller patch: the fields after them still line up.
    InstallerSettings written = EveryFieldSet();
    written.flags &= ~(SettingsFlag::RequireMasterProduct | SettingsFlag::CreateUninstaller);
    written.backgroundBitmap.Clear();
    // What the reader leaves in the index when there is no bitmap; 0 would be a mismatch.
    written.bitmapTransparentIndex = -1;
    // Position 0 means no subtitle, and the four values after it are then not in the block. Any
    // left set here would be lost on the way.
    written.subtitlePosition = 0;
    written.subtitleColor = 0;
    written.subtitleSize = 0;
    written.subtitleText.Clear();
    written.subtitleFont.Clear();
    written.masterProductName.Clear();
    written.uninstallerPatchPosition = 0;
    written.uninstallerPatchBytes.Clear();
    InstallerSettings read;
    SettingsHost host;
    host.keepStoredValues = true;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    ExpectSameSettings(written, read);

    // A patch position of 0 carries no bytes.
    written.flags |= SettingsFlag::CreateUninstaller;
    // Now the position is in the block again but is 0, so the reader must go straight on to the
    // next field and not look for patch bytes.
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(written), &read, host));
    ExpectSameSettings(written, read);
}

// Each case changes one thing in settings that are otherwise valid. Most limits are tried from
// both sides, the last value taken with code 0 and the first one refused with its code, so a
// comparison that is off by one fails in one of the two.
TEST_F(SettingsTest, RangeChecksEndWithTheirCodes) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*damage)(InstallerSettings&);
        // The expected corrupt code; 0 means that the block is read.
        int code;
    } cases[] = {
        {"message time 9999", [](InstallerSettings& s) { s.minimumMessageTime = 9999; }, 0},
        {"message time 10000", [](InstallerSettings& s) { s.minimumMessageTime = 10000; }, 19},
        {"empty volume base name", [](InstallerSettings& s) { s.volumeBaseName.Clear(); }, 21},
        {"patch position at the file size", [](InstallerSettings& s) { s.uninstallerPatchPosition = 100000; }, 0},
        {"patch position beyond the file", [](InstallerSettings& s) { s.uninstallerPatchPosition = 100001; }, 23},
        {"negative patch position", [](InstallerSettings& s) { s.uninstallerPatchPosition = -1; }, 23},
        {"patch position ignored without uninstaller",
         [](InstallerSettings& s) {
             // The position is checked only when an uninstaller is to be made; without the flag
             // even -1 does no harm.
             s.flags &= ~SettingsFlag::CreateUninstaller;
             s.uninstallerPatchPosition = -1;
         },
         0},
        {"20 licence pages", [](InstallerSettings& s) { s.licenseTexts.SetCount(20); }, 0},
        {"21 licence pages", [](InstallerSettings& s) { s.licenseTexts.SetCount(21); }, 24},
        {"21 read-me pages", [](InstallerSettings& s) { s.readmeTexts.SetCount(21); }, 26},
        {"bitmap size 100", [](InstallerSettings& s) { s.bitmapSize = 100; }, 0},
        {"bitmap size 101", [](InstallerSettings& s) { s.bitmapSize = 101; }, 39},
        {"bitmap size -1", [](InstallerSettings& s) { s.bitmapSize = -1; }, 39},
        {"10000 associations", [](InstallerSettings& s) { s.associations.SetCount(10000); }, 0},
        {"10001 associations", [](InstallerSettings& s) { s.associations.SetCount(10001); }, 36},
        {"10001 registry values", [](InstallerSettings& s) { s.registryValues.SetCount(10001); }, 37},
        {"10001 shortcuts", [](InstallerSettings& s) { s.shortcuts.SetCount(10001); }, 48},
        {"1001 deletion rules", [](InstallerSettings& s) { s.deletionRules.SetCount(1001); }, 0},
        {"1002 deletion rules", [](InstallerSettings& s) { s.deletionRules.SetCount(1002); }, 38},
        {"1000 auto-close entries", [](InstallerSettings& s) { s.autoClose.SetCount(1000); }, 0},
        {"1001 auto-close entries", [](InstallerSettings& s) { s.autoClose.SetCount(1001); }, 41},
        {"200 languages",
         [](InstallerSettings& s) {
             // The table is kept to one row, so that the number of languages is the only thing at
             // its limit.
             s.strings.languageNames.SetCount(200);
             s.strings.Resize(1);
         },
         0},
        {"201 languages",
         [](InstallerSettings& s) {
             s.strings.languageNames.SetCount(201);
             s.strings.Resize(1);
         },
         30},
        {"no language",
         [](InstallerSettings& s) {
             // No language at all is refused with the same code as too many, and before the
             // strings are looked at.
             s.strings.languageNames.Clear();
             s.strings.Resize(1);
         },
         30},
        {"no string", [](InstallerSettings& s) { s.strings.Resize(0); }, 31},
        {"10000 strings", [](InstallerSettings& s) { s.strings.Resize(10000); }, 0},
        {"10001 strings", [](InstallerSettings& s) { s.strings.Resize(10001); }, 31},
    };
    // EXPECT lets the remaining cases run after a failure, and each starts from fresh settings, so
    // no damage carries over to the next.
    for (const Case& c : cases) {
        InstallerSettings s = ValidSettings();
        c.damage(s);
        EXPECT_EQ(c.code, CodeOf(s)) << c.what;
    }
}

// Offset of the first byte after `marker` in the block.
int32 After(const String& block, const char* marker, int32 markerLength) {
    // Compares bytes and takes the first match, so the marker must not occur earlier in the block.
    // Callers count the closing zero in the length: "~~THE END~~" has 11 characters and is passed
    // as 12, which puts the result on the field behind the text.
    for (int32 i = 0; i + markerLength <= block.Length(); ++i) {
        if (memcmp(block.CStr() + i, marker, static_cast<size_t>(markerLength)) == 0) return i + markerLength;
    }
    // The test is marked as failed but goes on with offset 0, so failures reported after this one
    // may only follow from it.
    ADD_FAILURE() << "marker not found";
    return 0;
}

TEST_F(SettingsTest, DamagedCountsAndMarkersEndWithTheirCodes) {
    // The undamaged block has to be read first; without that, a code found below could come from
    // something other than the damage.
    String good = WriteSettingsBlock(ValidSettings());
    ASSERT_EQ(0, CodeOf(good));

    // A count of -1 in each counted list (the association count follows the
    // deletion list's end text).
    String block = good;
    // From here the offsets are counted by hand: 4 bytes for the number of associations, 4 for the
    // number of shortcuts, then one closing zero for each of the two empty root shortcut texts,
    // then the number of registry values. This holds only while ValidSettings has no association
    // and no shortcut.
    int32 associations = After(block, "~~THE END~~", 12);
    // A negative count has to be refused as such: it passes a check that only looks for counts
    // above the maximum.
    block.SetInt32At(associations, -1);
    EXPECT_EQ(36, CodeOf(block));
    block = good;
    block.SetInt32At(associations + 4, -1);
    EXPECT_EQ(48, CodeOf(block));
    block = good;
    block.SetInt32At(associations + 8 + 2, -1);  // after two empty root shortcut texts
    EXPECT_EQ(37, CodeOf(block));

    // The end marker differing in one bit.
    block = good;
    // Touches the last byte of the marker, the last four bytes of the block. The checksum is made
    // anew from the altered block, so the marker alone is what fails.
    block.CharRef(block.Length() - 1) ^= 0x01;
    EXPECT_EQ(32, CodeOf(block));
    // Cut short: the reads run dry, the end marker cannot match.
    block = good;
    block.SetLength(block.Length() - 1);
    EXPECT_EQ(32, CodeOf(block));
    // A negative page count.
    InstallerSettings s = ValidSettings();
    // A text that occurs nowhere else, so that the search below lands on this page.
    s.licenseTexts.Append(String("unique licence page"));
    block = WriteSettingsBlock(s);
    // After gives the start of the page plus 20, its 19 characters and the closing zero. Going
    // back 24 ends 4 bytes before the page, on the number of pages.
    block.SetInt32At(After(block, "unique licence page", 20) - 24, -1);
    EXPECT_EQ(24, CodeOf(block));
}

// ---------------------------------------------------------------------------
// The extension behind the end marker

// The bytes of a record's head: the 16-bit tag and the 32-bit length.
std::string Head(uint32 tag, uint32 length) {
    // Six bytes, low byte first: Head(3, 4) is 03 00 04 00 00 00. Head(0, 0), six zeros, is the
    // record that ends the list.
    std::string head(6, '\0');
    Put16(head, 0, tag);
    Put32(head, 2, length);
    return head;
}

// A block of ValidSettings with the flag of the extension set and `tail`
// after the end marker.
String BlockWithTail(const std::string& tail) {
    // ValidSettings has no records, so the written block stops at the end marker and the tail
    // follows it directly.
    String block = WriteSettingsBlock(ValidSettings());
    // The flags are the first 8 bytes of the block, low byte first, so the top bit of byte 7 is
    // the highest of the 64 flags, the one that announces the extension. It is set by hand because
    // the writer leaves it out when there are no records.
    block.CharRef(7) = char(block.CharAt(7) | 0x80);
    // Appended with its length, as the heads are full of zero bytes.
    block.Append(tail.data(), int32(tail.size()));
    return block;
}

// Copies by size and not up to a zero, since a record may hold zeros anywhere.
std::string Bytes(const ExtensionRecord& record) { return std::string(record.data, size_t(record.size)); }

TEST_F(SettingsTest, ExtensionRecordsAreWrittenInTagOrderAndFoundByTag) {
    InstallerSettings s = ValidSettings();
    const ExtensionTag unknown = ExtensionTag(0x7FFF);
    // Added out of order, a tag this reader does not know among them.
    const std::string switches("\x05\0\0\0", 4);
    // The order of adding is 3, 0x7FFF, 1; the order expected in the block is 1, 3, 0x7FFF.
    ASSERT_TRUE(s.extension.Add(ExtensionTag::WizardSwitches, String(switches.data(), 4)));
    ASSERT_TRUE(s.extension.Add(unknown, String("\0\0\0", 3)));
    ASSERT_TRUE(s.extension.Add(ExtensionTag::UninstallerCertificate, String("certificate")));
    // Both are refused without changing what is there: a tag may occur once, and tag 0 is the end
    // record, so a record under it would cut off all that follow.
    EXPECT_FALSE(s.extension.Add(ExtensionTag::WizardSwitches, String("again")));
    EXPECT_FALSE(s.extension.Add(ExtensionTag::End, String()));

    const String block = WriteSettingsBlock(s);
    const String plain = WriteSettingsBlock(ValidSettings());
    // The two blocks are equally long up to the marker, so the length of the plain one is where
    // the extension starts.
    const std::string tail = Std(block).substr(size_t(plain.Length()));
    EXPECT_EQ(Head(1, 11) + "certificate" + Head(3, 4) + switches + Head(0x7FFF, 3) + std::string(3, '\0') + Head(0, 0),
              tail);
    EXPECT_EQ(0x80, byte(block.CharAt(7)));  // the flag, and nothing else changed before the marker
    EXPECT_EQ(Std(plain).substr(8), Std(block).substr(8, size_t(plain.Length()) - 8));

    InstallerSettings read;
    SettingsHost host;
    host.keepStoredValues = true;
    ASSERT_EQ(0, CodeOf(block, &read, host));
    EXPECT_TRUE(read.Has(SettingsFlag::SettingsExtension));
    ExtensionRecord record;
    ASSERT_TRUE(read.extension.Find(ExtensionTag::UninstallerCertificate, record));
    EXPECT_EQ("certificate", Bytes(record));
    ASSERT_TRUE(read.extension.Find(ExtensionTag::WizardSwitches, record));
    EXPECT_EQ(switches, Bytes(record));
    // The record holds 5, which is 1 and 4: two switches on, and those that are on by default but
    // not in the record are off.
    EXPECT_EQ(WizardSwitch::BackButton | WizardSwitch::BrowseAppendsFolder, read.wizardSwitches);
    EXPECT_FALSE(read.extension.Find(ExtensionTag::ArchiveCodec, record));
    // The records in order, the unknown one kept for inspection.
    std::vector<uint32> tags;
    // Next starts at 0 and moves the position on itself; the end record is not handed out, so
    // three tags are expected and not four.
    int32 position = 0;
    while (read.extension.Next(position, record)) tags.push_back(record.tag);
    EXPECT_EQ((std::vector<uint32>{1, 3, 0x7FFF}), tags);
    // The same records read back write the same bytes.
    EXPECT_TRUE(WriteSettingsBlock(read) == block);
}

TEST_F(SettingsTest, WithoutRecordsTheBlockEndsAtTheMarker) {
    // The flag set in memory without records is not written: the block is
    // the one written before the extension existed.
    InstallerSettings s = ValidSettings();
    const String plain = WriteSettingsBlock(s);
    s.flags |= SettingsFlag::SettingsExtension;
    const String block = WriteSettingsBlock(s);
    EXPECT_TRUE(block == plain);
    EXPECT_EQ(0, byte(block.CharAt(7)) & 0x80);
    EXPECT_EQ(kSettingsEndMarker, uint32(block.Int32At(block.Length() - 4)));

    // Without the flag the bytes after the marker are not looked at, even
    // those of a damaged extension.
    String tail = plain;
    // Announces 1000 bytes that do not follow. With the flag set this would end in a corrupt code,
    // so code 0 proves that the flag alone decides whether the tail is read.
    const std::string damaged = Head(5, 1000);
    tail.Append(damaged.data(), int32(damaged.size()));
    InstallerSettings read;
    ASSERT_EQ(0, CodeOf(tail, &read));
    EXPECT_TRUE(read.extension.IsEmpty());
}

// Puts hand-made bytes behind a valid block. The rules tried: every head and its data lie within
// the block, tags rise without repeating, and an end record of length 0 closes the list. For the
// archive codec the bytes 00 00 10 00 are a window of 0x100000, 1 MiB, followed by one byte each
// for layout and level; 3 MiB, 512 KiB and 256 MiB are refused.
TEST_F(SettingsTest, DamagedExtensionIsDamagedSettings) {
    const struct {
        const char* what;
        // A std::string and not a C string, because the tails contain zero bytes and their exact
        // length matters.
        std::string tail;
        int code;
    } cases[] = {
        {"only the end record", Head(0, 0), 0},
        {"bytes after the end record are ignored", Head(0x7000, 1) + "x" + Head(0, 0) + "junk", 0},
        {"the highest tag", Head(0xFFFF, 2) + "ab" + Head(0, 0), 0},
        {"nothing after the marker", "", kCorruptSettingsBlock},
        {"a head cut short", Head(0, 0).substr(0, 5), kCorruptSettingsBlock},
        {"a record's head cut short after a record", Head(0x7000, 0) + Head(0x7001, 0).substr(0, 3), kCorruptSettingsBlock},
        {"no end record", Head(0x7000, 1) + "x", kCorruptSettingsBlock},
        {"a length one past the end", Head(0x7000, 8) + "x" + Head(0, 0), kCorruptSettingsBlock},
        {"a length past every block", Head(0x7000, 0xFFFFFFFFu) + Head(0, 0), kCorruptSettingsBlock},
        {"a length that is negative as a signed number", Head(0x7000, 0x80000000u) + Head(0, 0), kCorruptSettingsBlock},
        {"an end record with a length", Head(0, 1) + "x", kCorruptSettingsBlock},
        {"tags falling", Head(0x7001, 0) + Head(0x7000, 0) + Head(0, 0), kCorruptSettingsBlock},
        {"a tag twice", Head(0x7FFF, 0) + Head(0x7FFF, 0) + Head(0, 0), kCorruptSettingsBlock},
        // The archive codec's record: window, layout, level.
        {"a sound archive codec record", Head(2, 6) + std::string("\x00\x00\x10\x00\x01\x03", 6) + Head(0, 0), 0},
        {"an archive codec record of 5 bytes", Head(2, 5) + std::string("\x00\x00\x80\x00\x00", 5) + Head(0, 0),
         kCorruptSettingsBlock},
        {"an archive codec window of 3 MiB", Head(2, 6) + std::string("\x00\x00\x30\x00\x00\x13", 6) + Head(0, 0),
         kCorruptSettingsBlock},
        {"an archive codec window of 256 MiB", Head(2, 6) + std::string("\x00\x00\x00\x10\x00\x13", 6) + Head(0, 0),
         kCorruptSettingsBlock},
        {"an archive codec window of 512 KiB", Head(2, 6) + std::string("\x00\x00\x08\x00\x00\x13", 6) + Head(0, 0),
         kCorruptSettingsBlock},
        {"an archive codec layout 2", Head(2, 6) + std::string("\x00\x00\x80\x00\x02\x13", 6) + Head(0, 0),
         kCorruptSettingsBlock},
    };
    // In the case one past the end, 8 bytes are announced and 7 follow: the "x" and the six of the
    // end record. The two huge lengths catch a check that adds the length to a position, or takes
    // it as signed, before comparing.
    for (const auto& c : cases) {
        InstallerSettings read;
        EXPECT_EQ(c.code, CodeOf(BlockWithTail(c.tail), &read)) << c.what;
        if (c.code == 0) {
            // Reading the extension leaves the flag set, even when the end record is all there
            // was.
            EXPECT_TRUE(read.Has(SettingsFlag::SettingsExtension)) << c.what;
        }
    }
    // The string table is not taken from damaged settings: the message is
    // the built-in one.
    InstallerSettings read;
    EXPECT_EQ(kCorruptSettingsBlock, CodeOf(BlockWithTail(Head(0x7000, 8)), &read));
    // An empty table is what makes CorruptInstallerText fall back to its own wording, so the table
    // must not be filled before the extension has been checked.
    EXPECT_EQ(0, read.strings.RowCount());
}

// The wizard's switches: without their record the defaults (Back, the
// question before Cancel, Browse keeping the product's folder, no box on
// the Start-menu page); with it exactly the bits it holds; a record of
// another form is damaged settings.
TEST_F(SettingsTest, WizardSwitchesRecordHoldsTheSwitches) {
    // The record is one 32-bit number, low byte first. 0x0F has all four switches; 0x10 and
    // 0x80000001 contain a bit that belongs to none and are refused rather than masked. A record
    // of 0 bytes is damage too, and not the same as having no record.
    const struct {
        const char* what;
        std::string tail;
        int code;
        // Looked at only when the code is 0; in the refused cases it is a filler.
        uint32 switches;
    } cases[] = {
        {"no record", Head(0, 0), 0, WizardSwitch::Defaults},
        {"every switch off", Head(3, 4) + std::string(4, '\0') + Head(0, 0), 0, 0},
        {"every switch on", Head(3, 4) + std::string("\x0F\0\0\0", 4) + Head(0, 0), 0, WizardSwitch::Known},
        {"the box alone", Head(3, 4) + std::string("\x08\0\0\0", 4) + Head(0, 0), 0, WizardSwitch::AllowNoStartMenu},
        {"a bit no switch has", Head(3, 4) + std::string("\x10\0\0\0", 4) + Head(0, 0), kCorruptSettingsBlock, 0},
        {"a high bit", Head(3, 4) + std::string("\x01\0\0\x80", 4) + Head(0, 0), kCorruptSettingsBlock, 0},
        {"three bytes", Head(3, 3) + std::string("\x01\0\0", 3) + Head(0, 0), kCorruptSettingsBlock, 0},
        {"eight bytes", Head(3, 8) + std::string(8, '\0') + Head(0, 0), kCorruptSettingsBlock, 0},
        {"no bytes", Head(3, 0) + Head(0, 0), kCorruptSettingsBlock, 0},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so the switches of an earlier case cannot pass for the defaults.
        InstallerSettings read;
        EXPECT_EQ(c.code, CodeOf(BlockWithTail(c.tail), &read)) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(c.switches, read.wizardSwitches) << c.what;
        }
    }
}

TEST_F(SettingsTest, ChecksumIsComparedAfterTheBackgroundWindowFields) {
    // Static so that the lambda below can reach them without a capture. They outlive the test,
    // which is why the count is set to 0 before it is used.
    static int windows;
    static std::string seenTaskbar;
    static std::string seenProduct;
    windows = 0;
    SettingsHost host;
    host.createBackgroundWindow = [](const InstallerSettings& s) {
        ++windows;
        seenTaskbar = Std(s.taskbarText);
        seenProduct = Std(s.productName);
    };
    InstallerSettings s = ValidSettings();
    String block = WriteSettingsBlock(s);
    PayloadHeader header;
    // One more than the right key, so the block is sound in every other way. ReadInstallerSettings
    // is called directly below, because CodeOf would put in the matching key.
    header.settingsKey = PayloadChecksum(block.CStr(), block.Length()) + 1;
    InstallerSettings read;
    EXPECT_EQ(25, CorruptCodeOf([&] { ReadInstallerSettings(block, header, host, read); }));
    // The window was made although the reading failed: the hook runs before the checksum is
    // compared, so it sees data that has not been checked yet and may use only the fields read so
    // far.
    EXPECT_EQ(1, windows);
    EXPECT_EQ("Example Setup", seenTaskbar);
    EXPECT_EQ("", seenProduct);  // field 10 is not read yet

    // With this flag the hook must not be called even though the block is read to its end.
    s.flags |= SettingsFlag::NoBackgroundWindow;
    windows = 0;
    EXPECT_EQ(0, CodeOf(WriteSettingsBlock(s), nullptr, host));
    EXPECT_EQ(0, windows);
}

// Test hooks standing in for the machine.
String CommonFiles() { return "C:\\Program Files (x86)\\Common Files"; }
String ProgramFiles() { return "C:\\Program Files (x86)"; }
String WindowsFolder() { return "C:\\Windows"; }
// Leaves network paths and paths with a drive alone and returns false; others are put under
// `base`. "MyApp" under C:\Program Files (x86) becomes C:\Program Files (x86)\MyApp. A bare "C:"
// has only 2 characters and counts as relative.
bool Absolute(String& path, const String& base) {
    if (path.StartsWith("\\\\") || (path.Length() >= 3 && path.CharAt(1) == ':')) return false;
    path = base + "\\" + path;
    return true;
}
// The last argument makes the search ignore case: the case with "%windir%" in small letters
// expects the folder all the same.
void ExpandVariables(String& text) { text.ReplaceAll("%WinDir%", "C:\\Windows", true); }
// The answer of SwitchWow64. It is a global because the hook takes no arguments; a case that sets
// NoWow64Redirection has to set it as well.
bool g_wow64Switch;
bool SwitchWow64() { return g_wow64Switch; }

// A 32-bit view of a 64-bit system, with (x86) in both program folders. keepStoredValues stays
// off, so the reader derives its values; the file size is filled in by CodeOf.
SettingsHost MachineHost() {
    SettingsHost host;
    host.commonFilesFolder = CommonFiles;
    host.programFilesFolder = ProgramFiles;
    host.windowsFolder = WindowsFolder;
    host.makeAbsolute = Absolute;
    host.expandFolderVariables = ExpandVariables;
    host.disableWow64Redirection = SwitchWow64;
    return host;
}

// Each case changes valid settings or the host, sends the settings through writer and reader and
// looks at what the reader made of them. The stored default directory, description and start menu
// folder are empty in ValidSettings, which is why most cases see derived ones.
TEST_F(SettingsTest, DerivedValues) {
    struct Case {
        const char* what;
        // Gets the host too, since some results depend on it and not on the block.
        void (*set)(InstallerSettings&, SettingsHost&);
        void (*check)(const InstallerSettings&);
    } cases[] = {
        {"name option wins, empty description becomes it",
         [](InstallerSettings& s, SettingsHost& h) {
             // The option replaces the stored name before anything is derived from it, so the
             // description and the uninstall key follow the option and not "Stored".
             s.productName = "Stored";
             h.productNameOption = "Option";
         },
         [](const InstallerSettings& s) {
             EXPECT_EQ("Option", Std(s.productName));
             EXPECT_EQ("Option", Std(s.description));
             EXPECT_EQ("Option", Std(s.uninstallKeyName));
         }},
        {"start menu folder from publisher and product", [](InstallerSettings&, SettingsHost&) {},
         [](const InstallerSettings& s) { EXPECT_EQ("Example Ltd\\Example", Std(s.startMenuFolder)); }},
        {"start menu folder without publisher", [](InstallerSettings& s, SettingsHost&) { s.publisher.Clear(); },
         [](const InstallerSettings& s) {
             // Without a publisher the product name takes its place in both paths: no leading
             // backslash in the start menu folder, and the product as the shared folder, where
             // otherwise "Example Ltd" stands.
             EXPECT_EQ("Example", Std(s.startMenuFolder));
             EXPECT_EQ("C:\\Program Files (x86)\\Common Files\\Example", Std(s.sharedPath));
         }},
        {"relative default directory", [](InstallerSettings& s, SettingsHost&) { s.defaultDirectory = "MyApp"; },
         [](const InstallerSettings& s) {
             EXPECT_EQ("C:\\Program Files (x86)\\MyApp", Std(s.defaultDirectory));
             EXPECT_EQ("C:\\Program Files (x86)\\Common Files\\Example Ltd", Std(s.sharedPath));
         }},
        {"empty default directory is the product name", [](InstallerSettings&, SettingsHost&) {},
         [](const InstallerSettings& s) { EXPECT_EQ("C:\\Program Files (x86)\\Example", Std(s.defaultDirectory)); }},
        {"master form in any case", [](InstallerSettings& s, SettingsHost&) { s.defaultDirectory = "<Master>"; },
         [](const InstallerSettings& s) { EXPECT_EQ("<Master>", Std(s.defaultDirectory)); }},
        {"registry form", [](InstallerSettings& s, SettingsHost&) { s.defaultDirectory = "HKLM\\Software\\X\\Dir"; },
         [](const InstallerSettings& s) { EXPECT_EQ("HKLM\\Software\\X\\Dir", Std(s.defaultDirectory)); }},
        {"registry prefix is case sensitive",
         [](InstallerSettings& s, SettingsHost&) { s.defaultDirectory = "hklm\\Software"; },
         [](const InstallerSettings& s) { EXPECT_EQ("C:\\Program Files (x86)\\hklm\\Software", Std(s.defaultDirectory)); }},
        {"os token and folder variables", [](InstallerSettings& s, SettingsHost&) { s.defaultDirectory = "<OS>\\A;%windir%\\B"; },
         [](const InstallerSettings& s) { EXPECT_EQ("C:\\Windows\\A;C:\\Windows\\B", Std(s.defaultDirectory)); }},
        {"no uninstaller: no shared folder",
         [](InstallerSettings& s, SettingsHost&) {
             // A shared path is stored here and still comes back empty, so the reader removes it
             // and does not merely skip deriving one.
             s.flags &= ~SettingsFlag::CreateUninstaller;
             s.sharedPath = "Shared";
         },
         [](const InstallerSettings& s) { EXPECT_EQ("", Std(s.sharedPath)); }},
        {"no WOW64 redirection: native folders",
         [](InstallerSettings& s, SettingsHost&) {
             // The host keeps answering with the (x86) folders even now; the reader itself has to
             // turn them into the native ones once the switch has succeeded.
             g_wow64Switch = true;
             s.flags |= SettingsFlag::NoWow64Redirection;
         },
         [](const InstallerSettings& s) {
             EXPECT_TRUE(s.Has(SettingsFlag::NoWow64Redirection));
             EXPECT_EQ("C:\\Program Files\\Example", Std(s.defaultDirectory));
             EXPECT_EQ("C:\\Program Files\\Common Files\\Example Ltd", Std(s.sharedPath));
         }},
        {"redirection cannot be switched off: flag cleared",
         [](InstallerSettings& s, SettingsHost&) {
             // When the switch fails the flag is cleared in the settings read, so later code that
             // asks for it sees what is really in force, and the folders stay those with (x86).
             g_wow64Switch = false;
             s.flags |= SettingsFlag::NoWow64Redirection;
         },
         [](const InstallerSettings& s) {
             EXPECT_FALSE(s.Has(SettingsFlag::NoWow64Redirection));
             EXPECT_EQ("C:\\Program Files (x86)\\Example", Std(s.defaultDirectory));
         }},
        {"languages", [](InstallerSettings& s, SettingsHost&) {
             // Empties the table of ValidSettings first; otherwise its languages would stand
             // before these and shift the expected index.
             s.strings.Clear();
             s.strings.languageNames.Append(String("Deutsch"));
             s.strings.languageNames.Append(String("English"));
             s.strings.languageNames.Append(String("Francais"));
             s.strings.Resize(1);
         },
         [](const InstallerSettings& s) { EXPECT_EQ(1, s.currentLanguage); }},
        {"english in lower case is not the default", [](InstallerSettings& s, SettingsHost&) {
             // The name is compared with case, so "english" is not found and the first language,
             // index 0, is used.
             s.strings.Clear();
             s.strings.languageNames.Append(String("Deutsch"));
             s.strings.languageNames.Append(String("english"));
             s.strings.Resize(1);
         },
         [](const InstallerSettings& s) { EXPECT_EQ(0, s.currentLanguage); }},
        {"line breaks of strings become CR LF", [](InstallerSettings& s, SettingsHost&) {
             *s.strings.Slot(StringRow(1), 0) = "a\nb\rc\r\nd";
         },
         [](const InstallerSettings& s) { EXPECT_EQ("a\r\nb\r\nc\r\nd", Std(*s.strings.Find(StringRow(1), 0))); }},
        {"one colour", [](InstallerSettings& s, SettingsHost&) { s.bottomColor = s.topColor; },
         [](const InstallerSettings& s) { EXPECT_TRUE(s.monoColor); }},
    };
    for (const Case& c : cases) {
        // Names the case in every failure reported from inside the check functions, which do not
        // know it themselves.
        SCOPED_TRACE(c.what);
        InstallerSettings s = ValidSettings();
        SettingsHost host = MachineHost();
        c.set(s, host);
        InstallerSettings read;
        // ASSERT, because the checks would mean nothing on settings that were not read; a failure
        // here also ends the remaining cases.
        ASSERT_EQ(0, CodeOf(WriteSettingsBlock(s), &read, host));
        c.check(read);
    }
}

// The counterpart of DerivedValues: the same host, but with keepStoredValues on, so empty fields
// stay empty and the name option is not applied.
TEST_F(SettingsTest, StoredValuesAreKeptForInspection) {
    InstallerSettings s = ValidSettings();
    s.flags |= SettingsFlag::NoWow64Redirection;
    SettingsHost host = MachineHost();
    host.keepStoredValues = true;
    host.productNameOption = "Option";
    InstallerSettings read;
    ASSERT_EQ(0, CodeOf(WriteSettingsBlock(s), &read, host));
    EXPECT_EQ("Example", Std(read.productName));
    EXPECT_EQ("", Std(read.description));
    EXPECT_EQ("", Std(read.defaultDirectory));
    EXPECT_EQ("", Std(read.startMenuFolder));
    // SwitchWow64 answers false here, as g_wow64Switch starts that way and DerivedValues leaves it
    // so. The flag would have been cleared had the reader acted on that answer.
    EXPECT_TRUE(read.Has(SettingsFlag::NoWow64Redirection));
}

// ---------------------------------------------------------------------------
// The string table and its texts

// A small table of its own: its rows are plain positions (StringRow(n)),
// holding texts chosen for the look-up and formatting cases, not the
// installer's texts.
InstallerSettings TableSettings() {
    // The values put in for tokens contain "%s", "%d" and "%n" on purpose: they must come out as
    // they are and never be taken for conversions. windowsFolder is set by hand because no reader
    // runs here.
    InstallerSettings s;
    s.productName = "Big 100%s Tool";
    s.description = "Desc %d";
    s.windowsFolder = "C:\\Win%n";
    s.strings.languageNames.Append(String("English"));
    s.strings.languageNames.Append(String("Deutsch"));
    // Row 3 is left without a text, for the case of an empty row inside the table.
    s.strings.Resize(4);
    *s.strings.Slot(StringRow(0), 0) = "Welcome to <PRODUCT> (<Description>) on <os>";
    *s.strings.Slot(StringRow(0), 1) = "Willkommen";
    *s.strings.Slot(StringRow(1), 0) = "Insert disk %d into drive %c: for <product>";
    *s.strings.Slot(StringRow(2), 0) = "100%% done, %s left";
    return s;
}

TEST(StringTableTest, LookUpReplacesTokensAndKeepsPercentSigns) {
    InstallerSettings s = TableSettings();
    EXPECT_EQ("Welcome to Big 100%s Tool (Desc %d) on C:\\Win%n", Std(LookUpString(s, StringRow(0))));
    // Looking up does not touch percent signs, so "%%" stays double; only formatting turns it into
    // one.
    EXPECT_EQ("100%% done, %s left", Std(LookUpString(s, StringRow(2))));
    EXPECT_EQ("", Std(LookUpString(s, StringRow(3))));   // empty row
    EXPECT_EQ("", Std(LookUpString(s, StringRow(4))));   // beyond the table
    EXPECT_EQ("", Std(LookUpString(s, StringRow(-1))));
    s.currentLanguage = 1;
    EXPECT_EQ("Willkommen", Std(LookUpString(s, StringRow(0))));
    // There is no falling back to another language: row 1 has an English text, yet the result is
    // empty.
    EXPECT_EQ("", Std(LookUpString(s, StringRow(1))));   // no entry in this language
    // A language the table does not have gives an empty text, like a row outside it.
    s.currentLanguage = 5;
    EXPECT_EQ("", Std(LookUpString(s, StringRow(0))));
}

TEST(StringTableTest, FormattingFillsOnlyTheSystemsConversions) {
    InstallerSettings s = TableSettings();
    // Used up from left to right: 3 goes to %d and 'E' to %c.
    TextArg disk[] = {TextArg(3), TextArg('E')};
    // The "%s" of the product name is not a conversion.
    EXPECT_EQ("Insert disk 3 into drive E: for Big 100%s Tool", Std(FormatStringArgs(s, StringRow(1), disk, 2)));
    // With no arguments "%%" still becomes "%", while "%s" stays as written for want of a value.
    EXPECT_EQ("100% done, %s left", Std(FormatStringArgs(s, StringRow(2), nullptr, 0)));
    TextArg left[] = {TextArg("5 MB")};
    EXPECT_EQ("100% done, 5 MB left", Std(FormatStringArgs(s, StringRow(2), left, 1)));
    // Row 0 has no conversion of its own, so both arguments are left over and ignored, and the
    // percent signs that came in with the tokens take none of them.
    EXPECT_EQ("Welcome to Big 100%s Tool (Desc %d) on C:\\Win%n", Std(FormatStringArgs(s, StringRow(0), disk, 2)));
}

TEST(StringTableTest, ConversionsWithoutFittingArgumentsStayLiteral) {
    // Nothing is set in it, so <product> is replaced by an empty text, while <bogus>, which is no
    // token, stays.
    TextTokens tokens;
    struct Case {
        const char* text;
        std::vector<TextArg> args;
        const char* expected;
    } cases[] = {
        {"%s and %d", {}, "%s and %d"},
        {"%d", {TextArg("text")}, "%d"},
        {"%s", {TextArg(7)}, "%s"},
        {"%s %d", {TextArg(7)}, "%s 7"},
        {"%n%p%*d%", {TextArg(1)}, "%n%p%*d%"},
        {"%99999d", {TextArg(1)}, "%99999d"},
        {"[%5d|%-4s|%.1f|%08X|%c|%u]", {TextArg(42), TextArg("ab"), TextArg(2.75), TextArg(255u), TextArg('z'), TextArg(-1)},
         "[   42|ab  |2.8|000000FF|z|4294967295]"},
        {"%ld %I64d %lld", {TextArg(1), TextArg(2LL), TextArg(-3LL)}, "1 2 -3"},
        {"%d%%", {TextArg(50)}, "50%"},
        {"<product><bogus>", {}, "<bogus>"},
    };
    // An argument of the wrong kind is not used up: in "%s %d" with the number 7, %s stays literal
    // and 7 goes on to %d. Widths too large, "*", %n and %p are left as text, and -1 under %u
    // gives 4294967295.
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Std(FormatTableText(c.text, c.args.data(), int32(c.args.size()), tokens))) << c.text;
    }
}

TEST(StringTableTest, CorruptTextUsesItsRowOnlyWhenSet) {
    // This test does not use the fixture, so it resets the shared settings itself, here and at its
    // end.
    Settings() = InstallerSettings();
    // With an empty table the built-in English text is used, which is the situation when the
    // settings themselves could not be read.
    EXPECT_TRUE(CorruptInstallerText(25).StartsWith("This installation program is corrupt."));
    EXPECT_NE(std::string::npos, Std(CorruptInstallerText(25)).find("\r\n\r\nError code: 25"));
    Settings() = TableSettings();
    // Enough rows for CorruptInstaller to exist; TableSettings has only four.
    Settings().strings.Resize(14);
    *Settings().strings.Slot(StringRow::CorruptInstaller, 0) = "<product> is damaged (%d)";
    EXPECT_EQ("Big 100%s Tool is damaged (55)", Std(CorruptInstallerText(55)));
    Settings() = InstallerSettings();
}

// The table is filled without a block and without sizing it first: Set makes rows and languages as
// they are needed, and entries nobody has set are found as empty texts.
TEST(StringTableTest, UninstallerFillsTheTableNumberByNumber) {
    StringTable table;
    table.Set(StringRow::UninstallQuestion, 0, "Remove?");
    table.Set(StringRow::UninstallErrors, 0, "Failed: %s");
    EXPECT_EQ(RowNumber(StringRow::UninstallQuestion) + 1, table.RowCount());
    EXPECT_EQ("Remove?", Std(*table.Find(StringRow::UninstallQuestion, 0)));
    EXPECT_EQ("", Std(*table.Find(StringRow::QuestionCaption, 0)));
    // The first text in a second language widens the table. The check after it makes sure that
    // texts already there are still found under their row and language.
    table.Set(StringRow::OlderVersionInstalled, 1, "zweite");
    EXPECT_EQ("Remove?", Std(*table.Find(StringRow::UninstallQuestion, 0)));
    EXPECT_EQ("zweite", Std(*table.Find(StringRow::OlderVersionInstalled, 1)));
}

}  // namespace
