// The installer settings: everything the tool that built the installer
// decided for the product, read once from the decompressed settings block
// into one process-wide record. Besides the record this file holds the
// 64-bit flag word with its bit names, the record lists, the per-language
// string table with LookUpString, and the formatting of string-table texts
// that carry printf conversions.
//
// The reader is portable. What depends on the machine (the background
// window, the WOW64 switch, the system folders and the folder variables) is
// reached through SettingsHost, which the Windows program fills in; natively
// the hooks are left empty or given fixed test values.
#pragma once

#include "core/Array.h"
#include "core/Platform.h"
#include "core/String.h"
#include "core/TextFormat.h"
#include "format/PayloadFormat.h"
#include "format/SettingsExtension.h"
#include "format/StringRows.h"

// ---------------------------------------------------------------------------
// The 64-bit flag word (first word bits 0-31, second word bits 32-63).
typedef uint64 SettingsFlags;

struct SettingsFlag {
    static const uint64 RequireMinimumVersion = 1ull << 0;
    static const uint64 UninstallerStartMenuShortcut = 1ull << 1;
    static const uint64 CreateUninstaller = 1ull << 2;
    // The payload's texts and the archive's names are UTF-8. Without it
    // they are in the system's ANSI code page, as payloads of the old kind
    // keep them; the reader converts them (SettingsHost::storedTextToUtf8).
    // Set by the builder from [build] text_encoding.
    static const uint64 Utf8Texts = 1ull << 3;
    static const uint64 AskBeforeRemovingFonts = 1ull << 4;
    static const uint64 CompressedArchive = 1ull << 5;
    static const uint64 AlwaysWriteLog = 1ull << 6;
    static const uint64 AskInstallDirectory = 1ull << 7;
    static const uint64 AutomaticMode = 1ull << 8;
    static const uint64 AutomaticUninstall = 1ull << 9;
    static const uint64 RemoveWholeInstallFolder = 1ull << 10;
    static const uint64 ReplaceLockedFilesAtRestart = 1ull << 11;
    static const uint64 AddToAutoexecPath = 1ull << 12;
    // Installs for the signed-in user alone, without administrator rights
    // (the builder sets it from install.scope; app/common/DeploymentScope.h).
    static const uint64 UserScope = 1ull << 13;
    static const uint64 RestartNeeded = 1ull << 14;
    static const uint64 BackgroundBitmap = 1ull << 15;
    static const uint64 RequireMasterProduct = 1ull << 16;
    static const uint64 AskBeforeRemovingSharedFiles = 1ull << 17;
    static const uint64 VerifyWrittenFiles = 1ull << 18;
    static const uint64 OverwriteReadOnly = 1ull << 19;
    static const uint64 DetailedLog = 1ull << 20;
    static const uint64 NoCancelDuringInstall = 1ull << 21;
    static const uint64 NoFinalMessage = 1ull << 22;
    static const uint64 CapturePreBatch = 1ull << 23;
    static const uint64 CapturePostBatch = 1ull << 24;
    static const uint64 HideExitBatch = 1ull << 25;
    static const uint64 HideUninstallBatch1 = 1ull << 26;
    static const uint64 HideUninstallBatch2 = 1ull << 27;
    static const uint64 NoReinstallQuestion = 1ull << 28;
    static const uint64 NoBackgroundWindow = 1ull << 29;
    // With CompressedArchive: the archive's blocks are zstd frames
    // (format/ArchiveCodec.h), not blocks of the classic codec.
    static const uint64 ZstdArchive = 1ull << 30;
    static const uint64 ConfirmInstallDirectory = 1ull << 31;
    static const uint64 VerifyChecksums = 1ull << 32;
    static const uint64 UninstallerDesktopShortcut = 1ull << 33;
    static const uint64 AskStartMenuFolder = 1ull << 34;
    static const uint64 ShowErrorsInAutomaticMode = 1ull << 35;
    static const uint64 CompareVersionsOnReinstall = 1ull << 36;
    static const uint64 NoNetworkDirectory = 1ull << 37;
    static const uint64 UninstallerShortcutInUninstallFolder = 1ull << 38;
    static const uint64 FullScreenBackground = 1ull << 40;
    static const uint64 AskBeforeRestart = 1ull << 41;
    static const uint64 KeepTitleOnLanguageChange = 1ull << 42;
    static const uint64 NoGreeting = 1ull << 43;
    static const uint64 WarnOldExistingVersion = 1ull << 44;
    static const uint64 RestartAfterUninstall = 1ull << 45;
    static const uint64 WriteReadmeFiles = 1ull << 46;
    static const uint64 WriteLicenseFiles = 1ull << 47;
    static const uint64 NoWow64Redirection = 1ull << 48;
    static const uint64 HideProgressPaths = 1ull << 49;
    static const uint64 GrantDirectoryRights = 1ull << 50;
    static const uint64 ShowProgressDialog = 1ull << 51;
    static const uint64 WideLicensePage = 1ull << 52;
    static const uint64 WideReadmePage = 1ull << 53;
    static const uint64 KeepInstallLogOnUninstall = 1ull << 54;
    static const uint64 NoRemovableDirectory = 1ull << 55;
    static const uint64 NoUninstallerOnRemovableMedia = 1ull << 56;
    static const uint64 OfferLogView = 1ull << 57;
    static const uint64 BindExecutables = 1ull << 58;
    static const uint64 LogShortcut = 1ull << 59;
    static const uint64 CaptureUpgradeBatch = 1ull << 60;
    static const uint64 CaptureReinstallBatch = 1ull << 61;
    static const uint64 GrantSharedDirectoryRights = 1ull << 62;
    // An installation ends with the exit codes software-management tools
    // read (0, 3010, 1602, 1603; 1 for a damaged installer) instead of 1
    // for every ending. A bit no other setting uses.
    static const uint64 StandardExitCodes = 1ull << 39;
    // Tagged records follow the end marker (SettingsExtension.h). The
    // settings writer sets it exactly when there are records; a project
    // cannot set it.
    static const uint64 SettingsExtension = 1ull << 63;
};

struct SettingsFlagName {
    uint64 bit;
    const char* name;
};
// Every named bit, in bit order; ends with {0, nullptr}.
extern const SettingsFlagName kSettingsFlagNames[];

// ---------------------------------------------------------------------------
// Values of single settings.

// Who must run the installation (adminRequirement).
namespace AdminRequirement {
const byte None = 0;
const byte Required = 1;  // refused without administrator rights
const byte Ask = 2;       // without them the user is asked whether to go on
}  // namespace AdminRequirement

// For whom the shortcuts are made (shortcutMode).
namespace ShortcutMode {
const byte CurrentUser = 0;
const byte AllUsers = 1;
}  // namespace ShortcutMode

// The frame around the wizard's side picture (sidePictureFrame).
namespace SidePictureFrame {
const byte None = 0;
const byte Sunken = 1;
const byte Border = 2;
}  // namespace SidePictureFrame

// The wizard's switches (wizardSwitches), the [wizard] keys of the same
// names. They travel in the settings extension's WizardSwitches record,
// which a builder writes only when they differ from Defaults.
namespace WizardSwitch {
const uint32 BackButton = 0x1;           // back_button: pages after the first have Back
const uint32 ConfirmCancel = 0x2;        // confirm_cancel: Cancel on a page asks first
const uint32 BrowseAppendsFolder = 0x4;  // browse_appends_folder: Browse keeps the product's folder
const uint32 AllowNoStartMenu = 0x8;     // allow_no_start_menu: the Start-menu page offers no shortcuts
const uint32 Known = 0xF;
const uint32 Defaults = BackButton | ConfirmCancel | BrowseAppendsFolder;
}  // namespace WizardSwitch

// Every switch with its [wizard] key, in bit order; ends with {0, nullptr}.
extern const SettingsFlagName kWizardSwitchNames[];

// The bytes of a WizardSwitches record, and the switches they hold: false
// when they are not of that record's form.
String EncodeWizardSwitches(uint32 switches);
bool DecodeWizardSwitches(const char* data, int32 size, uint32& switches);

// ---------------------------------------------------------------------------
// Records of the settings.

// When a deletion rule deletes a file (FileDeletion::condition): always, or
// when the file's date or size compares with the rule's value as named.
namespace DeletionCondition {
const byte Always = 0;
const byte DateEqual = 1;
const byte OlderThan = 2;
const byte NewerThan = 3;
const byte SizeEqual = 4;
const byte SizeAtLeast = 5;
const byte SizeAtMost = 6;
}  // namespace DeletionCondition

struct FileDeletion {
    String pattern;
    byte condition = DeletionCondition::Always;
    String value;
    uint32 flags = 0;  // kDeleteAtRestart: delete at the next restart when it cannot be deleted now
};

// Whether a rule compares the file's date with its value (a condition
// outside the known ones means Always).
inline bool HasDateCondition(const FileDeletion& rule) {
    const int condition = static_cast<signed char>(rule.condition);
    return condition >= DeletionCondition::DateEqual && condition <= DeletionCondition::NewerThan;
}

// Reads the date of a rule with a date condition; false when its value is
// no valid date, which the installer refuses with kCorruptDeletionDate as
// soon as a file matches the rule.
bool ParseDeletionDate(const FileDeletion& rule, CalendarDateTime& value);

struct FileAssociation {
    // The verb becomes the document type's default action.
    static const uint32 DefaultVerb = 0x1;

    uint32 flags = 0;
    String extension;
    String documentType;
    String description;
    String verb;
    String verbText;
    String command;
    String language;
    String icon;
};

struct ShortcutRecord {
    String target;
    String title;
    String icon;
    String arguments;
    String workingFolder;
    bool desktop = false;
    bool startMenu = false;
    bool startup = false;
    String folder;
    bool permanent = false;
    bool expandTarget = true;
};

// The kind of a registry value of the settings (UninstallData::type); any
// other value is a string too.
namespace RegistryValueType {
const byte Text = 1;
const byte ExpandableText = 2;
const byte Number = 4;
}  // namespace RegistryValueType

// One registry value of the settings: a value name alone (a value of the
// uninstall key) or a key path and value name split at the last backslash.
struct UninstallData {
    String path;
    byte type = 0;  // RegistryValueType
    String data;
};

struct AutoCloseEntry {
    String windowClass;
    String windowTitle;
    byte flags = 0;  // 0x1 close before installing, 0x2 keep for the uninstaller

    static const byte CloseBeforeInstall = 0x1;
    static const byte KeepForUninstaller = 0x2;
};

// ---------------------------------------------------------------------------
// Rows of texts, one text per language in the order of the language names.
// Rows are named by StringRow; rows a project adds after the named ones, and
// every row of a loop over the stored numbers, are StringRow(number).
class StringTable {
public:
    Array<String> languageNames;

    int32 RowCount() const { return rowCount_; }
    int32 LanguageCount() const { return languageNames.Count(); }
    // The stored text, or null for a missing row or language.
    const String* Find(StringRow row, int32 language) const;
    // Stores a text, growing the table as needed (the uninstaller fills the
    // table number by number).
    void Set(StringRow row, int32 language, const String& text);
    // Makes room for `rows` rows of empty texts, one per language name.
    void Resize(int32 rows);
    // The stored text of a row and language inside the table, else null.
    String* Slot(StringRow row, int32 language);
    void Clear();

private:
    int32 rowCount_ = 0;
    int32 stride_ = 0;  // languages per stored row
    Array<String> texts_;
};

// Converts a text of a payload without SettingsFlag::Utf8Texts to UTF-8, in
// place.
typedef void (*StoredTextConverter)(String& text);

// ---------------------------------------------------------------------------
struct InstallerSettings {
    SettingsFlags flags = 0;                       //  1
    String taskbarText;                            //  2
    String titleText;                              //  3
    double titleSize = 0;                          //  4
    int32 progressDialogPosition = 0;              //  5
    int32 minimumMessageTime = 0;                  //  6 (16-bit)
    byte shortcutMode = 0;                         //  7
    TimeRecord uninstallerTime;                    //  8
    String publisher;                              //  9
    String productName;                            // 10
    String description;                            // 11
    String sharedPath;                             // 12
    String startMenuFolder;                        // 13
    String productVersion;                         // 14
    String defaultDirectory;                       // 15
    String productRegistry;                        // 16
    int32 bitmapSize = 0;                          // 17
    int32 stretchMode = 0;                         // 18
    Array<String> licenseTexts;                    // 19
    Array<String> readmeTexts;                     // 20
    String uninstallSubdir;                        // 21
    String volumeBaseName;                         // 22
    String uninstallerFileName;                    // 23
    String uninstallKeyName;                       // 24
    String previousLocationValue;                  // 25
    byte sidePictureFrame = 0;                     // 26
    uint32 titleColor = 0;                         // 27
    byte titleShadow = 0;                          // 28
    byte titlePosition = 0;                        // 29
    String titleFont;                              // 30
    uint32 topColor = 0;                           // 31
    uint32 bottomColor = 0;                        // 32
    bool monoColor = false;                        //    topColor == bottomColor
    String backgroundBitmap;                       // 33 packed DIB, empty: none
    int32 bitmapTransparentIndex = -1;             // 34
    byte subtitlePosition = 0;                     // 35
    uint32 subtitleColor = 0;                      // 36
    double subtitleSize = 0;                       // 37
    String subtitleText;                           // 38
    String subtitleFont;                           // 39
    String masterProductName;                      // 40
    String desktopFolderName;                      // 41
    String desktopFolderIcon;                      // 42
    String preInstallBatch;                        // 43
    String postInstallBatch;                       // 44
    String exitBatch;                              // 45
    String uninstallBatch1;                        // 46
    String uninstallBatch2;                        // 47
    String upgradeBatch;                           // 48
    String reinstallBatch;                         // 49
    byte archiveDigest[kArchiveDigestSize] = {0};  // 50 reserved: tag and archive digest, or ignored
    uint32 excludedSystems = 0;                    // 51
    bool archiveInFile = false;                    // 52
    byte adminRequirement = 0;                     // 53
    String summaryOpenItem;                        // 54
    String summaryRunProgram;                      // 55
    String summaryOpenPage;                        // 56
    String notifyUrlNew;                           // 57
    String notifyUrlUpgrade;                       // 58
    String notifyUrlReinstall;                     // 59
    String notifyUrlUninstall;                     // 60
    int32 firstVolumeNumber = 0;                   // 61
    String warningVersion;                         // 62
    String password;                               // 63 (a password hash, see PasswordHash.h)
    String minimumVersion;                         // 64
    String firewallList;                           // 65
    int32 uninstallerPatchPosition = 0;            // 66
    String uninstallerPatchBytes;                  // 67
    Array<FileDeletion> deletionRules;             // 68
    Array<FileAssociation> associations;           // 69
    Array<ShortcutRecord> shortcuts;               // 70
    String rootShortcutTarget;                     // 71
    String rootShortcutName;                       // 72
    Array<UninstallData> registryValues;           // 73
    Array<AutoCloseEntry> autoClose;               // 74
    StringTable strings;                           // 75-78
    int32 currentLanguage = 0;                     //    index into strings.languageNames
    SettingsExtension extension;                   // 80 with SettingsFlag::SettingsExtension
    uint32 wizardSwitches = WizardSwitch::Defaults;  // 80: its WizardSwitches record

    // The Windows folder, put in place of "<os>" in texts.
    String windowsFolder;
    // What the texts of the archive's records are converted with as they
    // are read (ArchiveReader): the host's converter for a payload without
    // SettingsFlag::Utf8Texts, else none.
    StoredTextConverter storedTextToUtf8 = nullptr;

    bool Has(uint64 flag) const { return (flags & flag) != 0; }
    bool Offers(uint32 wizardSwitch) const { return (wizardSwitches & wizardSwitch) != 0; }
    // True when the reserved field carries the tag of an archive digest.
    bool HasArchiveDigest() const;
    // Marks the reserved field with the tag and the first bytes of the
    // archive's SHA-256.
    void SetArchiveDigest(const byte (&sha256)[32]);
    // True when the archive's SHA-256 agrees with the digest of the field.
    bool ArchiveDigestMatches(const byte (&sha256)[32]) const;
};

// The product's key below HKLM\Software and HKCU\Software (productRegistry),
// which the uninstaller deletes with all its sub-keys: not blank, a relative
// key path without empty, "." or ".." components or forward slashes, and
// not a key of the system (Microsoft, Classes, Policies, or the 32-bit view
// Wow6432Node).
bool IsAcceptableProductRegistry(const String& name);

// The process-wide settings.
InstallerSettings& Settings();

// ---------------------------------------------------------------------------
// What the reader needs from the machine it runs on. Every hook may be null:
// a null hook leaves the value as stored.
struct SettingsHost {
    // Size of the installer's own file (limit of the uninstaller patch).
    int64 installerFileSize = 0;
    // The product name given on the command line; the stored one is taken
    // only when this is empty.
    String productNameOption;
    // Read the block without deriving anything (no defaults, no folder
    // completion, no WOW64 switch): for tools that show what is stored.
    // Every check still applies.
    bool keepStoredValues = false;

    // The one place where the background window is created: after field 5,
    // unless NoBackgroundWindow. Receives the settings read so far.
    void (*createBackgroundWindow)(const InstallerSettings& settings) = nullptr;
    // Switches the WOW64 file-system redirection off; false when not
    // possible (a null hook counts as not possible).
    bool (*disableWow64Redirection)() = nullptr;
    String (*commonFilesFolder)() = nullptr;
    String (*programFilesFolder)() = nullptr;
    // The base of the default folder with UserScope.
    String (*userProgramsFolder)() = nullptr;
    String (*windowsFolder)() = nullptr;
    void (*expandFolderVariables)(String& text) = nullptr;
    // Completes a relative path against a base folder.
    bool (*makeAbsolute)(String& path, const String& base) = nullptr;
    // For a payload without SettingsFlag::Utf8Texts: converts a text from
    // the system's ANSI code page to UTF-8. The reader applies it once to
    // every text it reads (not to the bytes of the bitmap, the icon or the
    // uninstaller patch) and hands it on to the archive's records; null
    // leaves the texts as stored.
    StoredTextConverter storedTextToUtf8 = nullptr;
};

// Reads the decompressed settings block front to back into `settings`,
// applying every check (a failed one ends through ReportCorruptInstaller)
// and the derived values. The block is taken over by the reader (pass it
// moved: it can be large, and a copy would only be thrown away).
void ReadInstallerSettings(String block, const PayloadHeader& header, const SettingsHost& host,
                           InstallerSettings& settings);
// The same into the process-wide settings, which take each field as it is
// read.
void ReadInstallerSettings(String block, const PayloadHeader& header, const SettingsHost& host);

// ---------------------------------------------------------------------------
// Texts of the string table.

// One argument of a string-table format.
class TextArg {
public:
    // Integer and Unsigned are 32-bit values (printed as a C int would be),
    // Integer64 a 64-bit one.
    enum Kind { Integer, Unsigned, Integer64, Character, Text, Real };

    TextArg(int value) : kind_(Integer) { integer_ = value; }
    TextArg(unsigned value) : kind_(Unsigned) { integer_ = static_cast<int64>(value); }
    TextArg(long value) : kind_(Integer64) { integer_ = value; }
    TextArg(long long value) : kind_(Integer64) { integer_ = value; }
    TextArg(char value) : kind_(Character) { integer_ = static_cast<unsigned char>(value); }
    TextArg(double value) : kind_(Real) { real_ = value; }
    TextArg(const char* value) : kind_(Text) { text_ = value ? value : ""; }
    TextArg(const String& value) : kind_(Text) { text_ = value.CStr(); }

    Kind kind() const { return kind_; }
    int64 integer() const { return integer_; }
    double real() const { return real_; }
    const char* text() const { return text_; }

private:
    Kind kind_;
    union {
        int64 integer_;
        double real_;
        const char* text_;
    };
};

// The three tokens of the table's texts and their values.
struct TextTokens {
    const char* product = "";
    const char* description = "";
    const char* os = "";
};

// Formats a text of the string table: "<product>", "<description>" and
// "<os>" (any letter case) become the token values, and the printf
// conversions take the given arguments in order. Only conversions that
// match the next argument's kind are filled in (d i u x X o c s f e E g G,
// with flags, width and precision); "%%" gives one "%"; every other "%",
// including a conversion without a fitting argument, is copied as it
// stands. Inserted values are never read as formats, so a "%" in a product
// name or a folder is literal.
String FormatTableText(const char* text, const TextArg* args, int32 argCount, const TextTokens& tokens);

// Replaces the three tokens in one pass (inserted values are not searched
// again); "%" is left alone.
String ReplaceTextTokens(const char* text, const TextTokens& tokens);

// The tokens' values from the settings.
TextTokens TokensOf(const InstallerSettings& settings);

// The row of the current language with its tokens replaced; empty for a
// missing row or language. Conversions are left alone: a text that the
// caller fills with values goes through FormatString instead.
String LookUpString(const InstallerSettings& settings, StringRow row);
String LookUpString(StringRow row);

// The row of the process-wide table formatted with arguments (see
// FormatTableText). Without arguments it is what a printf-style use of the
// text without arguments shows ("%%" becomes "%").
String FormatStringArgs(const InstallerSettings& settings, StringRow row, const TextArg* args, int32 argCount);
inline String FormatString(StringRow row) { return FormatStringArgs(Settings(), row, nullptr, 0); }
template <class... Args>
String FormatString(StringRow row, const Args&... values) {
    const TextArg args[] = {TextArg(values)...};
    return FormatStringArgs(Settings(), row, args, static_cast<int32>(sizeof...(Args)));
}
