// Reading the settings block, the string table and the formatting of its
// texts.
#include "format/InstallerSettings.h"

#include <string.h>

#include <new>
#include <utility>

#include "core/DataStream.h"
#include "core/LittleEndian.h"
#include "format/ArchiveCodec.h"
#include "format/PayloadContainer.h"

// Decodes the settings block in its stored order into an InstallerSettings, then finds and formats
// the texts that came with it. ReadInstallerSettings pulls field after field from one
// SettingsStream; the flags, read first, decide how texts are converted and which later fields are
// present, so a read added, dropped or moved shifts everything behind it. Missing values are
// derived from the host and from fields already read, and damage goes to ReportCorruptInstaller
// with a code for the place. The StringTable is filled on the side and moved into the settings
// last. LookUpString and FormatStringArgs then take a row in the current language and expand its
// tokens and conversions in a single pass.
const SettingsFlagName kSettingsFlagNames[] = {
    {SettingsFlag::RequireMinimumVersion, "RequireMinimumVersion"},
    {SettingsFlag::UninstallerStartMenuShortcut, "UninstallerStartMenuShortcut"},
    {SettingsFlag::CreateUninstaller, "CreateUninstaller"},
    {SettingsFlag::Utf8Texts, "Utf8Texts"},
    {SettingsFlag::AskBeforeRemovingFonts, "AskBeforeRemovingFonts"},
    {SettingsFlag::CompressedArchive, "CompressedArchive"},
    {SettingsFlag::AlwaysWriteLog, "AlwaysWriteLog"},
    {SettingsFlag::AskInstallDirectory, "AskInstallDirectory"},
    {SettingsFlag::AutomaticMode, "AutomaticMode"},
    {SettingsFlag::AutomaticUninstall, "AutomaticUninstall"},
    {SettingsFlag::RemoveWholeInstallFolder, "RemoveWholeInstallFolder"},
    {SettingsFlag::ReplaceLockedFilesAtRestart, "ReplaceLockedFilesAtRestart"},
    {SettingsFlag::AddToAutoexecPath, "AddToAutoexecPath"},
    {SettingsFlag::UserScope, "UserScope"},
    {SettingsFlag::RestartNeeded, "RestartNeeded"},
    {SettingsFlag::BackgroundBitmap, "BackgroundBitmap"},
    {SettingsFlag::RequireMasterProduct, "RequireMasterProduct"},
    {SettingsFlag::AskBeforeRemovingSharedFiles, "AskBeforeRemovingSharedFiles"},
    {SettingsFlag::VerifyWrittenFiles, "VerifyWrittenFiles"},
    {SettingsFlag::OverwriteReadOnly, "OverwriteReadOnly"},
    {SettingsFlag::DetailedLog, "DetailedLog"},
    {SettingsFlag::NoCancelDuringInstall, "NoCancelDuringInstall"},
    {SettingsFlag::NoFinalMessage, "NoFinalMessage"},
    {SettingsFlag::CapturePreBatch, "CapturePreBatch"},
    {SettingsFlag::CapturePostBatch, "CapturePostBatch"},
    {SettingsFlag::HideExitBatch, "HideExitBatch"},
    {SettingsFlag::HideUninstallBatch1, "HideUninstallBatch1"},
    {SettingsFlag::HideUninstallBatch2, "HideUninstallBatch2"},
    {SettingsFlag::NoReinstallQuestion, "NoReinstallQuestion"},
    {SettingsFlag::NoBackgroundWindow, "NoBackgroundWindow"},
    {SettingsFlag::ZstdArchive, "ZstdArchive"},
    {SettingsFlag::ConfirmInstallDirectory, "ConfirmInstallDirectory"},
    {SettingsFlag::VerifyChecksums, "VerifyChecksums"},
    {SettingsFlag::UninstallerDesktopShortcut, "UninstallerDesktopShortcut"},
    {SettingsFlag::AskStartMenuFolder, "AskStartMenuFolder"},
    {SettingsFlag::ShowErrorsInAutomaticMode, "ShowErrorsInAutomaticMode"},
    {SettingsFlag::CompareVersionsOnReinstall, "CompareVersionsOnReinstall"},
    {SettingsFlag::NoNetworkDirectory, "NoNetworkDirectory"},
    {SettingsFlag::UninstallerShortcutInUninstallFolder, "UninstallerShortcutInUninstallFolder"},
    {SettingsFlag::FullScreenBackground, "FullScreenBackground"},
    {SettingsFlag::AskBeforeRestart, "AskBeforeRestart"},
    {SettingsFlag::KeepTitleOnLanguageChange, "KeepTitleOnLanguageChange"},
    {SettingsFlag::NoGreeting, "NoGreeting"},
    {SettingsFlag::WarnOldExistingVersion, "WarnOldExistingVersion"},
    {SettingsFlag::RestartAfterUninstall, "RestartAfterUninstall"},
    {SettingsFlag::WriteReadmeFiles, "WriteReadmeFiles"},
    {SettingsFlag::WriteLicenseFiles, "WriteLicenseFiles"},
    {SettingsFlag::NoWow64Redirection, "NoWow64Redirection"},
    {SettingsFlag::HideProgressPaths, "HideProgressPaths"},
    {SettingsFlag::GrantDirectoryRights, "GrantDirectoryRights"},
    {SettingsFlag::ShowProgressDialog, "ShowProgressDialog"},
    {SettingsFlag::WideLicensePage, "WideLicensePage"},
    {SettingsFlag::WideReadmePage, "WideReadmePage"},
    {SettingsFlag::KeepInstallLogOnUninstall, "KeepInstallLogOnUninstall"},
    {SettingsFlag::NoRemovableDirectory, "NoRemovableDirectory"},
    {SettingsFlag::NoUninstallerOnRemovableMedia, "NoUninstallerOnRemovableMedia"},
    {SettingsFlag::OfferLogView, "OfferLogView"},
    {SettingsFlag::BindExecutables, "BindExecutables"},
    {SettingsFlag::LogShortcut, "LogShortcut"},
    {SettingsFlag::CaptureUpgradeBatch, "CaptureUpgradeBatch"},
    {SettingsFlag::CaptureReinstallBatch, "CaptureReinstallBatch"},
    {SettingsFlag::GrantSharedDirectoryRights, "GrantSharedDirectoryRights"},
    {SettingsFlag::StandardExitCodes, "StandardExitCodes"},
    {SettingsFlag::SettingsExtension, "SettingsExtension"},
    {0, nullptr},
};

// Ends, like the table above, with a null name, so that a loop over it can stop without knowing
// the count.
const SettingsFlagName kWizardSwitchNames[] = {
    {WizardSwitch::BackButton, "back_button"},
    {WizardSwitch::ConfirmCancel, "confirm_cancel"},
    {WizardSwitch::BrowseAppendsFolder, "browse_appends_folder"},
    {WizardSwitch::AllowNoStartMenu, "allow_no_start_menu"},
    {0, nullptr},
};

// The four bytes are stored lowest first and may include zeros, so the result has to be handled by
// its length: switches 5 gives the bytes 5, 0, 0, 0.
String EncodeWizardSwitches(uint32 switches) {
    char bytes[4];
    StoreLittle32(bytes, switches);
    return String(bytes, 4);
}

// The reverse of EncodeWizardSwitches. When it returns false, switches keeps the value it had.
bool DecodeWizardSwitches(const char* data, int32 size, uint32& switches) {
    if (size != 4) return false;
    uint32 value = LoadLittle32(data);
    // One unknown bit refuses the whole value instead of being masked off, so a setting this code
    // does not understand is not silently dropped.
    if (value & ~WizardSwitch::Known) return false;
    switches = value;
    return true;
}

// Made on first use and never destroyed: the process ends through exit()
// from many places, and freeing the settings then would only cost time (and
// the code of a destructor run at exit).
bool IsAcceptableProductRegistry(const String& name) {
    // A slash is refused anywhere in the name, because the loop below splits at backslashes alone.
    if (name.IsBlank() || name.FindChar('/') >= 0) return false;
    static const char* const kSystemKeys[] = {"Microsoft", "Classes", "Policies", "Wow6432Node"};
    const char* start = name.CStr();
    bool first = true;
    // The loop stops at the terminating zero as well as at each backslash, so the last component
    // passes the same checks as the others: "Vendor\Tools" is checked as "Vendor", then as
    // "Tools", and the zero then gives true.
    for (const char* p = start;; ++p) {
        if (*p != '\\' && *p != 0) continue;
        String component(start, static_cast<int32>(p - start));
        String trimmed(component);
        trimmed.Trim();
        // Empty components: a leading backslash, a doubled one; only a
        // single trailing backslash is let through.
        if (component.IsEmpty() && !(*p == 0 && p != name.CStr())) return false;
        // Dots and blanks alone ("..", ". ."): a step upward to anyone who
        // reads the name as a path.
        if (!trimmed.IsEmpty() && component.FindFirstNotOf(". ") < 0) return false;
        // The system keys are refused in first place only, in any case and with surrounding blanks
        // ignored: "classes\Vendor" fails while "Vendor\Classes" passes.
        if (first) {
            for (const char* key : kSystemKeys) {
                if (trimmed.CompareNoCase(key) == 0) return false;
            }
            first = false;
        }
        if (*p == 0) return true;
        start = p + 1;
    }
}

// The object is built by placement new in static storage, and the static variable is just a
// pointer to it. So no destructor is registered, and the reference stays usable until the process
// is gone. The alignas is needed because a plain byte array has no alignment fit for the object.
InstallerSettings& Settings() {
    alignas(InstallerSettings) static unsigned char storage[sizeof(InstallerSettings)];
    static InstallerSettings* settings = new (storage) InstallerSettings();
    return *settings;
}

// The field holds a tag followed by the hash, and the tag alone tells whether a hash was stored.
bool InstallerSettings::HasArchiveDigest() const {
    return memcmp(archiveDigest, kArchiveDigestTag, kArchiveDigestTagSize) == 0;
}

// Writes the tag along with the hash, so that HasArchiveDigest answers true from then on.
void InstallerSettings::SetArchiveDigest(const byte (&sha256)[32]) {
    memcpy(archiveDigest, kArchiveDigestTag, kArchiveDigestTagSize);
    memcpy(archiveDigest + kArchiveDigestTagSize, sha256, kArchiveDigestBytes);
}

// Compares the hash behind the tag and does not look at the tag itself. Ask HasArchiveDigest
// first: without a stored digest, a false here says nothing about the archive.
bool InstallerSettings::ArchiveDigestMatches(const byte (&sha256)[32]) const {
    return memcmp(archiveDigest + kArchiveDigestTagSize, sha256, kArchiveDigestBytes) == 0;
}

// ---------------------------------------------------------------------------
// StringTable

const String* StringTable::Find(StringRow name, int32 language) const {
    int32 row = RowNumber(name);
    // The texts lie row after row, stride_ of them to a row: with 3 languages, row 2 and language
    // 1 is element 2 * 3 + 1 = 7. The language needs its own check, since language 3 of row 2
    // would give element 9, which is the first text of row 3.
    if (row < 0 || row >= rowCount_ || language < 0 || language >= stride_) return nullptr;
    return texts_.TryAt(row * stride_ + language);
}

// Find for writing. The pointer leads into texts_, so do not keep it across Resize, Set or Clear,
// which may move or drop the texts.
String* StringTable::Slot(StringRow name, int32 language) {
    int32 row = RowNumber(name);
    if (row < 0 || row >= rowCount_ || language < 0 || language >= stride_) return nullptr;
    return texts_.TryAt(row * stride_ + language);
}

// The row width comes from languageNames, not from a parameter, so the names have to be in place
// before the call. A table without names gets one column, and a negative row count is treated as
// 0.
void StringTable::Resize(int32 rows) {
    int32 languages = languageNames.Count() > 0 ? languageNames.Count() : 1;
    if (rows < 0) rows = 0;
    // Another row width changes the index of nearly every text, so lengthening the array would mix
    // up the languages. Going from 2 to 3 languages, the first text of row 1 moves from element 2
    // to element 3.
    if (languages != stride_ && rowCount_ > 0) {
        // Rearrange the stored rows for the new number of languages.
        Array<String> old;
        // The swap leaves texts_ empty, so SetCount below makes fresh elements and a place without
        // an old text stays empty.
        old.Swap(texts_);
        int32 oldStride = stride_;
        int32 oldRows = rowCount_;
        stride_ = languages;
        rowCount_ = 0;
        texts_.SetCount(static_cast<int32>(static_cast<int64>(rows) * stride_));
        rowCount_ = rows;
        // Only rows and languages found in both layouts are moved over; what the new one has no
        // place for goes with the old array.
        for (int32 r = 0; r < oldRows && r < rows; ++r) {
            for (int32 l = 0; l < oldStride && l < stride_; ++l) texts_[r * stride_ + l] = std::move(old[r * oldStride + l]);
        }
        return;
    }
    stride_ = languages;
    texts_.SetCount(static_cast<int32>(static_cast<int64>(rows) * stride_));
    rowCount_ = rows;
}

// Grows the table as needed. Setting language 2 where there is one name appends two empty names,
// and Resize then widens each row to 3 texts. A negative number, or a row at or above kMaxStrings,
// is ignored without a sign to the caller.
void StringTable::Set(StringRow name, int32 language, const String& text) {
    int32 row = RowNumber(name);
    if (row < 0 || language < 0 || row >= kMaxStrings) return;
    while (languageNames.Count() <= language) languageNames.AppendNew();
    // Resize is also needed when only the languages have grown; the row count then stays as it is.
    if (row >= rowCount_ || languageNames.Count() != stride_) Resize(row >= rowCount_ ? row + 1 : rowCount_);
    texts_[row * stride_ + language] = text;
}

// The counts have to be reset with the texts, because Find and Slot check against them before they
// touch the array.
void StringTable::Clear() {
    languageNames.Clear();
    texts_.Clear();
    rowCount_ = 0;
    stride_ = 0;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The block being read, with the conversion its texts need (none when
// they are UTF-8 already).
class SettingsStream : public MemoryStream {
public:
    explicit SettingsStream(String block) : MemoryStream(static_cast<String&&>(block)) {}
    // Null until the flags have been read, since they tell whether the texts are UTF-8 already. No
    // text may be read before that.
    StoredTextConverter convert = nullptr;
};

// Kept apart from the reading so that the lists with an end text can compare the stored bytes
// first and convert afterwards.
void Convert(SettingsStream& stream, String& text) {
    if (stream.convert) stream.convert(text);
}

void ReadConvertedText(SettingsStream& stream, String& text) {
    ReadText(stream, text);
    Convert(stream, text);
}

String ReadTextField(SettingsStream& stream) {
    String text;
    ReadConvertedText(stream, text);
    return text;
}

// A position outside the stream counts as nothing left, so callers can compare a length with the
// result and never meet a negative number.
int32 Remaining(MemoryStream& stream) {
    int32 position = stream.Tell();
    return (position >= 0 && position < stream.Length()) ? stream.Length() - position : 0;
}

// A 32-bit length and that many bytes. A length the block cannot hold reads
// nothing and leaves the stream at its end, exactly as the failed read
// would, without first sizing a buffer for it.
void ReadLengthAndBytes(MemoryStream& stream, String& out, int32 length) {
    out.Clear();
    // A zero or negative length gives an empty text and leaves the stream where it is.
    if (length <= 0) return;
    if (length > Remaining(stream)) {
        // With 20 bytes left, a length of 500 gives an empty text and uses up the block. The
        // reading goes on, and the missing end marker reports the damage if no check before it
        // does.
        stream.Seek(stream.Length());
        return;
    }
    out.SetLength(length);
    stream.Read(out.Data(), length);
}

// Takes the plain stream, so the bytes stay as stored even when the other texts of the block are
// converted.
String ReadCountedTextField(MemoryStream& stream) {
    String text;
    ReadLengthAndBytes(stream, text, ReadInt32(stream));
    return text;
}

// Separate statements fix the order of the reads, which is the order in the block: 24 bytes, from
// the year to the second.
TimeRecord ReadTime(MemoryStream& stream) {
    TimeRecord time;
    time.year = ReadInt32(stream);
    time.month = ReadInt32(stream);
    time.day = ReadInt32(stream);
    time.hour = ReadInt32(stream);
    time.minute = ReadInt32(stream);
    time.second = ReadInt32(stream);
    return time;
}

byte ReadByte(MemoryStream& stream) {
    // The zero is the result when no byte is left to read. A block cut off before the language
    // count, for example, gives 0 languages, which is reported as damage.
    byte value = 0;
    stream.Read(&value, 1);
    return value;
}

// The caller passes its own code, so that damaged license and readme counts can be told apart. The
// count is checked before the loop, which would otherwise run as long as a damaged number says.
void ReadPages(SettingsStream& stream, Array<String>& pages, int code) {
    int32 count = ReadInt32(stream);
    if (count < 0 || count > kMaxTextPages) ReportCorruptInstaller(code);
    pages.Clear();
    for (int32 i = 0; i < count; ++i) pages.Append(ReadTextField(stream));
}

// Zero records are valid. The limit bounds the count alone; the loops that use it also stop when
// the block is used up.
int32 ReadRecordCount(MemoryStream& stream, int code) {
    int32 count = ReadInt32(stream);
    if (count < 0 || count > kMaxRecordCount) ReportCorruptInstaller(code);
    return count;
}

// Removes the first " (x86)" of a folder path (a 32-bit process on 64-bit
// Windows is given the 32-bit folders; without redirection the native ones
// are meant).
void RemoveFirstX86(String& folder) {
    // The six characters are the blank and "(x86)". The text can stand in mid-path: "C:\Program
    // Files (x86)\Common Files" becomes "C:\Program Files\Common Files".
    int32 at = folder.Find(" (x86)");
    if (at >= 0) folder.Erase(at, 6);
}

// For the program files folder, which has the text at its very end; the same text further up in
// the path is left alone.
void RemoveTrailingX86(String& folder) { folder.RemoveSuffix(" (x86)"); }

// A host without makeAbsolute keeps the path as it was given, relative or not.
void CompleteAgainst(const SettingsHost& host, String& path, String base) {
    if (host.makeAbsolute) host.makeAbsolute(path, base);
}

}  // namespace

// Fills s in block order; the numbers at the right count the stored fields. Each check relies on
// ReportCorruptInstaller not returning, since nothing after it deals with the bad value. A derived
// value may use only fields read before it, so the derivations cannot be moved up freely.
void ReadInstallerSettings(String block, const PayloadHeader& header, const SettingsHost& host,
                           InstallerSettings& s) {
    SettingsStream stream(static_cast<String&&>(block));
    // With keepStoredValues the fields stay as the block has them: no defaults, no completed paths
    // and no background window.
    const bool derive = !host.keepStoredValues;

    s.flags = ReadUInt64(stream);                                    //  1
    // Also kept in the settings, because the archive's file records need the same conversion
    // later.
    s.storedTextToUtf8 = s.Has(SettingsFlag::Utf8Texts) ? nullptr : host.storedTextToUtf8;
    stream.convert = s.storedTextToUtf8;
    s.taskbarText = ReadTextField(stream);                           //  2
    s.titleText = ReadTextField(stream);                             //  3
    s.titleSize = ReadReal(stream);                                  //  4
    s.progressDialogPosition = ReadInt32(stream);                    //  5

    // Runs before the checksum is compared and with only fields 1 to 5 read from the block, so the
    // host's routine must not rely on any field below.
    if (derive && !s.Has(SettingsFlag::NoBackgroundWindow) && host.createBackgroundWindow) {
        host.createBackgroundWindow(s);
    }
    // The sum runs over the whole block from its first byte, wherever the reading stands. The
    // range checks below are still needed: a matching sum shows that the bytes are unchanged, not
    // that the values make sense.
    if (PayloadChecksum(stream.Buffer().CStr(), stream.Length()) != header.settingsKey) {
        ReportCorruptInstaller(kCorruptSettingsChecksum);
    }

    s.minimumMessageTime = ReadUInt16(stream);                       //  6
    if (s.minimumMessageTime > kMaxMinimumMessageTime) ReportCorruptInstaller(kCorruptMessageTime);
    s.shortcutMode = ReadByte(stream);                               //  7
    s.uninstallerTime = ReadTime(stream);                            //  8
    s.publisher = ReadTextField(stream);                             //  9
    String storedName = ReadTextField(stream);                       // 10
    // The stored name is read in either case, because the stream has to move past it. The option
    // replaces it before the description, the folders and the uninstall key are derived from the
    // name.
    s.productName = (derive && !host.productNameOption.IsEmpty()) ? host.productNameOption : storedName;
    s.description = ReadTextField(stream);                           // 11
    if (derive) {
        if (s.description.IsEmpty()) s.description = s.productName;
        // When redirection cannot be turned off, or the host has no routine for it, the flag is
        // taken back. The steps below that strip " (x86)" ask this flag and would otherwise name
        // folders the process does not reach.
        if (s.Has(SettingsFlag::NoWow64Redirection) &&
            !(host.disableWow64Redirection && host.disableWow64Redirection())) {
            s.flags &= ~SettingsFlag::NoWow64Redirection;
        }
        // Has to be known before the default directory is read, whose "<os>" is replaced with it;
        // the text tokens use it later as well.
        if (host.windowsFolder) s.windowsFolder = host.windowsFolder();
    }

    s.sharedPath = ReadTextField(stream);                            // 12
    if (derive) {
        // An empty path becomes the publisher's name, or the product's when there is no publisher,
        // and is then completed against the common files folder.
        if (s.sharedPath.IsEmpty()) s.sharedPath = s.publisher.IsEmpty() ? s.productName : s.publisher;
        if (s.Has(SettingsFlag::CreateUninstaller)) {
            String base = host.commonFilesFolder ? host.commonFilesFolder() : String();
            if (s.Has(SettingsFlag::NoWow64Redirection)) RemoveFirstX86(base);
            CompleteAgainst(host, s.sharedPath, base);
        } else {
            // Without an uninstaller the path is dropped, even if the block gave one.
            s.sharedPath.Clear();
        }
    }
    s.startMenuFolder = ReadTextField(stream);                       // 13
    if (derive && s.startMenuFolder.IsEmpty()) {
        // Publisher "Vendor" and product "Tool" give "Vendor\Tool"; without a publisher the folder
        // is just "Tool".
        s.startMenuFolder = s.publisher.IsEmpty() ? s.productName : s.publisher + "\\" + s.productName;
    }
    s.productVersion = ReadTextField(stream);                        // 14
    s.defaultDirectory = ReadTextField(stream);                      // 15
    if (derive) {
        // Tokens and variables are expanded in a stored directory only; a product name that steps
        // in for it is taken literally.
        if (s.defaultDirectory.IsEmpty()) {
            s.defaultDirectory = s.productName;
        } else {
            s.defaultDirectory.ReplaceAll("<os>", s.windowsFolder.CStr(), true);
            if (host.expandFolderVariables) host.expandFolderVariables(s.defaultDirectory);
        }
        // "<master>" and the two registry prefixes are not folder paths. A base folder put in
        // front of them would hide the marker they start with, so they are left as they are.
        if (s.defaultDirectory.CompareNoCase("<master>") != 0 && !s.defaultDirectory.StartsWith("HKLM\\") &&
            !s.defaultDirectory.StartsWith("HKCU\\")) {
            const bool user = s.Has(SettingsFlag::UserScope);
            String (*folder)() = user ? host.userProgramsFolder : host.programFilesFolder;
            String base = folder ? folder() : String();
            // Only the machine-wide folder has a separate 32-bit twin on 64-bit Windows, so the
            // user's own programs folder is not touched.
            if (!user && s.Has(SettingsFlag::NoWow64Redirection)) RemoveTrailingX86(base);
            CompleteAgainst(host, s.defaultDirectory, base);
        }
    }
    s.productRegistry = ReadTextField(stream);                       // 16
    s.bitmapSize = ReadInt32(stream);                                // 17
    if (s.bitmapSize < 0 || s.bitmapSize > 100) ReportCorruptInstaller(kCorruptBitmapSize);
    s.stretchMode = ReadInt32(stream);                               // 18
    ReadPages(stream, s.licenseTexts, kCorruptLicensePages);         // 19
    ReadPages(stream, s.readmeTexts, kCorruptReadmePages);           // 20
    s.uninstallSubdir = ReadTextField(stream);                       // 21
    s.volumeBaseName = ReadTextField(stream);                        // 22
    // There is no fallback for this name: an empty one counts as damage.
    if (s.volumeBaseName.IsEmpty()) ReportCorruptInstaller(kCorruptVolumeBaseName);
    s.uninstallerFileName = ReadTextField(stream);                   // 23
    s.uninstallKeyName = ReadTextField(stream);                      // 24
    if (derive && s.uninstallKeyName.IsEmpty()) s.uninstallKeyName = s.productName;
    s.previousLocationValue = ReadTextField(stream);                 // 25
    s.sidePictureFrame = ReadByte(stream);                           // 26
    s.titleColor = ReadUInt32(stream);                               // 27
    s.titleShadow = ReadByte(stream);                                // 28
    s.titlePosition = ReadByte(stream);                              // 29
    s.titleFont = ReadTextField(stream);                             // 30
    s.topColor = ReadUInt32(stream);                                 // 31
    s.bottomColor = ReadUInt32(stream);                              // 32
    s.monoColor = s.topColor == s.bottomColor;
    // Kept in a variable because it decides twice: how many bytes follow, and whether field 34 is
    // there at all.
    int32 bitmapBytes = ReadInt32(stream);                           // 33
    ReadLengthAndBytes(stream, s.backgroundBitmap, bitmapBytes);
    // Field 34 is stored only behind a bitmap. Reading it without one would take four bytes of the
    // next fields and shift all the rest; -1 stands for no index.
    s.bitmapTransparentIndex = bitmapBytes > 0 ? ReadInt32(stream) : -1;  // 34
    s.subtitlePosition = ReadByte(stream);                           // 35
    // A zero position means that fields 36 to 39 are not in the block.
    if (s.subtitlePosition != 0) {
        s.subtitleColor = ReadUInt32(stream);                        // 36
        s.subtitleSize = ReadReal(stream);                           // 37
        s.subtitleText = ReadTextField(stream);                      // 38
        s.subtitleFont = ReadTextField(stream);                      // 39
    }
    // Stored only with the flag, so the read has to depend on it too.
    if (s.Has(SettingsFlag::RequireMasterProduct)) s.masterProductName = ReadTextField(stream);  // 40
    s.desktopFolderName = ReadTextField(stream);                     // 41
    s.desktopFolderIcon = ReadCountedTextField(stream);              // 42
    s.preInstallBatch = ReadTextField(stream);                       // 43
    s.postInstallBatch = ReadTextField(stream);                      // 44
    s.exitBatch = ReadTextField(stream);                             // 45
    s.uninstallBatch1 = ReadTextField(stream);                       // 46
    s.uninstallBatch2 = ReadTextField(stream);                       // 47
    s.upgradeBatch = ReadTextField(stream);                          // 48
    s.reinstallBatch = ReadTextField(stream);                        // 49
    // Cleared first, so that a block ending here cannot leave the digest of an earlier read in
    // place.
    memset(s.archiveDigest, 0, sizeof(s.archiveDigest));             // 50
    stream.Read(s.archiveDigest, kArchiveDigestSize);
    s.excludedSystems = ReadUInt32(stream);                          // 51
    s.archiveInFile = ReadFlagByte(stream);                          // 52
    s.adminRequirement = ReadByte(stream);                           // 53
    s.summaryOpenItem = ReadTextField(stream);                       // 54
    s.summaryRunProgram = ReadTextField(stream);                     // 55
    s.summaryOpenPage = ReadTextField(stream);                       // 56
    s.notifyUrlNew = ReadTextField(stream);                          // 57
    s.notifyUrlUpgrade = ReadTextField(stream);                      // 58
    s.notifyUrlReinstall = ReadTextField(stream);                    // 59
    s.notifyUrlUninstall = ReadTextField(stream);                    // 60
    s.firstVolumeNumber = ReadInt32(stream);                         // 61
    s.warningVersion = ReadTextField(stream);                        // 62
    s.password = ReadTextField(stream);                              // 63
    s.minimumVersion = ReadTextField(stream);                        // 64
    s.firewallList = ReadTextField(stream);                          // 65
    // Reset outside the condition, so that settings read before do not keep their patch when this
    // block has none.
    s.uninstallerPatchPosition = 0;
    s.uninstallerPatchBytes.Clear();
    if (s.Has(SettingsFlag::CreateUninstaller)) {
        s.uninstallerPatchPosition = ReadInt32(stream);              // 66
        if (s.uninstallerPatchPosition < 0 || s.uninstallerPatchPosition > host.installerFileSize) {
            ReportCorruptInstaller(kCorruptPatchPosition);
        }
        // Position 0 means that there is no patch, and then field 67 is not stored either.
        if (s.uninstallerPatchPosition > 0) {                        // 67
            ReadLengthAndBytes(stream, s.uninstallerPatchBytes, ReadInt32(stream));
        }
    }

    s.deletionRules.Clear();                                         // 68
    for (;;) {
        // The end texts are compared as stored.
        String pattern;
        ReadText(stream, pattern);
        if (pattern.Compare(kDeletionListEnd) == 0) break;
        // This list has no count, so the limit is also what ends the loop when the end text never
        // comes. It is tested before the rule is added: kMaxDeletionRules rules pass, one more is
        // damage.
        if (s.deletionRules.Count() >= kMaxDeletionRules) ReportCorruptInstaller(kCorruptDeletionRules);
        FileDeletion* rule = s.deletionRules.AppendNew();
        Convert(stream, pattern);
        rule->pattern = std::move(pattern);
        rule->condition = ReadByte(stream);
        rule->value = ReadTextField(stream);
        rule->flags = ReadUInt32(stream);
    }

    s.associations.Clear();                                          // 69
    // In the counted lists, elements past the end of the block would all be
    // empty; the reading that follows cannot succeed either, so they are not
    // made.
    int32 count = ReadRecordCount(stream, kCorruptAssociationCount);
    for (int32 i = 0; i < count && stream.HasMore(); ++i) {
        // The pointer is used only until the next AppendNew, which may move the elements.
        FileAssociation* a = s.associations.AppendNew();
        a->flags = ReadUInt32(stream);
        a->extension = ReadTextField(stream);
        a->documentType = ReadTextField(stream);
        a->description = ReadTextField(stream);
        a->verb = ReadTextField(stream);
        a->verbText = ReadTextField(stream);
        a->command = ReadTextField(stream);
        a->language = ReadTextField(stream);
        a->icon = ReadTextField(stream);
    }

    s.shortcuts.Clear();                                             // 70
    count = ReadRecordCount(stream, kCorruptShortcutCount);
    for (int32 i = 0; i < count && stream.HasMore(); ++i) {
        ShortcutRecord* r = s.shortcuts.AppendNew();
        r->target = ReadTextField(stream);
        r->title = ReadTextField(stream);
        r->icon = ReadTextField(stream);
        r->arguments = ReadTextField(stream);
        r->workingFolder = ReadTextField(stream);
        r->desktop = ReadFlagByte(stream);
        r->startMenu = ReadFlagByte(stream);
        r->startup = ReadFlagByte(stream);
        r->folder = ReadTextField(stream);
        r->permanent = ReadFlagByte(stream);
        // Not a stored field: it is set for each shortcut that comes from the block.
        r->expandTarget = true;
    }

    s.rootShortcutTarget = ReadTextField(stream);                    // 71
    s.rootShortcutName = ReadTextField(stream);                      // 72

    s.registryValues.Clear();                                        // 73
    count = ReadRecordCount(stream, kCorruptRegistryCount);
    for (int32 i = 0; i < count && stream.HasMore(); ++i) {
        UninstallData* d = s.registryValues.AppendNew();
        d->path = ReadTextField(stream);
        d->type = ReadByte(stream);
        d->data = ReadTextField(stream);
    }

    s.autoClose.Clear();                                             // 74
    for (;;) {
        String windowClass;
        ReadText(stream, windowClass);
        if (windowClass.Compare(kAutoCloseListEnd) == 0) break;
        Convert(stream, windowClass);
        AutoCloseEntry* e = s.autoClose.AppendNew();
        e->windowClass = std::move(windowClass);
        e->windowTitle = ReadTextField(stream);
        e->flags = ReadByte(stream);
        // Tested after adding, hence the greater-than: as with the deletion rules, exactly the
        // maximum number passes.
        if (s.autoClose.Count() > kMaxAutoCloseEntries) ReportCorruptInstaller(kCorruptAutoCloseEntries);
    }

    // The string table becomes the settings' only once the whole block has
    // been read, so that every failure above and the end marker below are
    // reported with the built-in text.
    StringTable table;
    int32 languageCount = ReadByte(stream);                          // 75
    // At least one language is required, so index 0, the fallback for the current language below,
    // always exists.
    if (languageCount < 1 || languageCount > kMaxLanguages) ReportCorruptInstaller(kCorruptLanguageCount);
    int32 stringCount = ReadInt32(stream);                           // 76
    if (stringCount < 1 || stringCount > kMaxStrings) ReportCorruptInstaller(kCorruptStringCount);
    // The names have to come before the rows, because Resize takes the number of texts in a row
    // from them.
    for (int32 i = 0; i < languageCount; ++i) table.languageNames.Append(ReadTextField(stream));  // 77
    // The first language named exactly "English" becomes the current one, and without such a name
    // the first of all.
    int32 language = 0;
    for (int32 i = 0; i < languageCount; ++i) {
        if (table.languageNames[i].Compare("English") == 0) {
            language = i;
            break;
        }
    }
    // 78: once the block is used up every further text is empty and the end
    // marker cannot match, so the rows stop there (a damaged count does not
    // make the table hold millions of empty texts).
    for (int32 row = 0; row < stringCount && stream.HasMore(); ++row) {
        // Growing by one row at a time keeps the table in step with what the block really holds.
        // The number of languages is fixed by now, so this only lengthens the array.
        table.Resize(row + 1);
        for (int32 l = 0; l < languageCount; ++l) {
            // Never null here: the row has just been made, and l stays below the number of names.
            String* text = table.Slot(StringRow(row), l);
            ReadConvertedText(stream, *text);
            text->NormalizeLineBreaks();
        }
    }
    // Catches a reading that has lost its place: if any field above took too many or too few
    // bytes, these four are hardly the marker.
    if (ReadUInt32(stream) != kSettingsEndMarker) ReportCorruptInstaller(kCorruptEndMarker);  // 79
    if (!s.Has(SettingsFlag::SettingsExtension)) {                   // 80
        s.extension.Clear();
    } else {
        // The extension is whatever follows the end marker, up to the end of the block.
        const int32 at = stream.Tell();
        if (!s.extension.Read(stream.Buffer().CStr() + at, stream.Length() - at)) {
            ReportCorruptInstaller(kCorruptSettingsBlock);
        }
        ExtensionRecord record;
        ArchiveCodec codec;
        // The decoded codec is thrown away. Decoding it here reports a damaged record along with
        // the settings instead of later, when the archive is read. A missing record is accepted.
        if (s.extension.Find(ExtensionTag::ArchiveCodec, record) && !DecodeArchiveCodec(record.data, record.size, codec)) {
            ReportCorruptInstaller(kCorruptSettingsBlock);
        }
    }
    // The defaults stand when there is no record. A record replaces them as a whole and is not
    // merged: a stored 0 turns every switch off.
    s.wizardSwitches = WizardSwitch::Defaults;
    ExtensionRecord switches;
    if (s.extension.Find(ExtensionTag::WizardSwitches, switches) &&
        !DecodeWizardSwitches(switches.data, switches.size, s.wizardSwitches)) {
        ReportCorruptInstaller(kCorruptSettingsBlock);
    }

    // Table and language index are set together, since the index is a position among the names of
    // this table.
    s.strings = std::move(table);
    s.currentLanguage = language;
}

// Fills the one set of settings of the process, which LookUpString(row) reads.
void ReadInstallerSettings(String block, const PayloadHeader& header, const SettingsHost& host) {
    ReadInstallerSettings(static_cast<String&&>(block), header, host, Settings());
}

// ---------------------------------------------------------------------------
// Texts

namespace {

struct Token {
    const char* name;
    int32 length;
};

// The order ties in with the case numbers in TokenValue, and MatchToken's loop counts three
// entries, so a new token needs a change in all three places. The names must be in lower case,
// because only the text is lowered for the comparison.
const Token kTokens[] = {{"<product>", 9}, {"<description>", 13}, {"<os>", 4}};

// A value that is not set gives an empty text, so its token vanishes from the output instead of
// staying visible.
const char* TokenValue(int index, const TextTokens& tokens) {
    switch (index) {
        case 0: return tokens.product ? tokens.product : "";
        case 1: return tokens.description ? tokens.description : "";
        default: return tokens.os ? tokens.os : "";
    }
}

// Matches a token at p (letters in any case); returns its index or -1.
int MatchToken(const char* p) {
    // The comparison stops at the end of the text and never reads past it: "<OS>" matches all 4
    // characters and gives 2, while a cut-off "<product" reaches 8 of 9 and gives -1.
    for (int i = 0; i < 3; ++i) {
        int32 k = 0;
        while (k < kTokens[i].length && p[k] && String::LowerChar(p[k]) == kTokens[i].name[k]) ++k;
        if (k == kTokens[i].length) return i;
    }
    return -1;
}

// The formats come from the table, not from the code, so no compiler has compared them with the
// arguments. A pair refused here never reaches the printf-style call, which would read the
// argument as the wrong type.
bool Fits(char conversion, TextArg::Kind kind) {
    switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            return kind == TextArg::Integer || kind == TextArg::Unsigned || kind == TextArg::Integer64 ||
                   kind == TextArg::Character;
        case 'c': return kind == TextArg::Character || kind == TextArg::Integer || kind == TextArg::Unsigned;
        case 's': return kind == TextArg::Text;
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G': return kind == TextArg::Real;
        default: return false;
    }
}

// Bounds both width and precision. Because it is tested after each digit, the number being built
// cannot overflow either: it gets no higher than 10009.
const int kMaxFieldWidth = 1000;

// Parses one conversion after the '%' at p. On success fills the pieces and
// returns the position after the conversion character.
const char* ParseConversion(const char* p, String& flags, int& width, int& precision, char& conversion) {
    // For "%05.2f" the pieces are flags "0", width 5, precision 2 and conversion 'f'. The loops
    // over strchr test for the terminating zero themselves, because strchr finds that zero in its
    // list as well.
    const char* q = p + 1;
    while (*q && strchr("-+ #0", *q)) flags.Append(*q++);
    // -1 means not given, which differs from a given 0; AppendConversion leaves such a piece out.
    width = -1;
    if (*q >= '0' && *q <= '9') {
        width = 0;
        while (*q >= '0' && *q <= '9') {
            width = width * 10 + (*q++ - '0');
            if (width > kMaxFieldWidth) return nullptr;
        }
    }
    precision = -1;
    // A dot without digits means precision 0, as in printf.
    if (*q == '.') {
        ++q;
        precision = 0;
        while (*q >= '0' && *q <= '9') {
            precision = precision * 10 + (*q++ - '0');
            if (precision > kMaxFieldWidth) return nullptr;
        }
    }
    // Length modifiers are accepted and ignored: the argument's own kind
    // decides the width that is printed.
    if (q[0] == 'I' && q[1] == '6' && q[2] == '4') {
        q += 3;
    } else if (q[0] == 'I' && q[1] == '3' && q[2] == '2') {
        q += 3;
    } else {
        while (*q && strchr("hlLqjzt", *q)) ++q;
    }
    // Anything outside this list, such as "%n", "%p" or a '*' as width, gives null, and the caller
    // then copies the text as it stands.
    if (!*q || !strchr("diuxXocsfeEgG", *q)) return nullptr;
    conversion = *q;
    return q + 1;
}

// Builds a new format from the parsed pieces instead of passing on the text's own, with a length
// modifier that suits the value really handed over. Fits must have accepted the pair before.
void AppendConversion(String& out, const String& flags, int width, int precision, char conversion, const TextArg& arg) {
    String format("%");
    format.Append(flags);
    if (width >= 0) format.AppendInt(width);
    if (precision >= 0) {
        format.Append('.');
        format.AppendInt(precision);
    }
    switch (conversion) {
        case 'd':
        case 'i': {
            int64 value = arg.integer();
            // The value is cut to the argument's own width and then printed as 64 bits, so an
            // Unsigned 4294967295 appears as that number and not as -1.
            if (arg.kind() == TextArg::Integer) value = static_cast<int32>(value);
            if (arg.kind() == TextArg::Unsigned) value = static_cast<uint32>(value);
            format.Append(PRId64);
            out.AppendFormat(format.CStr(), value);
            return;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64 value = static_cast<uint64>(arg.integer());
            // Without the cut to 32 bits, an Integer of -1 would print under "%x" as sixteen f's
            // instead of eight.
            if (arg.kind() == TextArg::Integer || arg.kind() == TextArg::Unsigned) value = static_cast<uint32>(value);
            format.Append(conversion == 'u' ? PRIu64 : conversion == 'x' ? PRIx64 : conversion == 'X' ? PRIX64 : PRIo64);
            out.AppendFormat(format.CStr(), value);
            return;
        }
        case 'c':
            format.Append('c');
            // Going through unsigned char keeps bytes above 127 positive: 0xE9 is passed as 233.
            out.AppendFormat(format.CStr(), static_cast<int>(static_cast<unsigned char>(arg.integer())));
            return;
        case 's':
            format.Append('s');
            out.AppendFormat(format.CStr(), arg.text());
            return;
        default:
            format.Append(conversion);
            out.AppendFormat(format.CStr(), arg.real());
            return;
    }
}

}  // namespace

// Inserted values are not searched again, so a product name that contains "<os>" appears as it is.
// Percent signs are copied untouched, and a null text gives an empty one.
String ReplaceTextTokens(const char* text, const TextTokens& tokens) {
    String out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        int token = *p == '<' ? MatchToken(p) : -1;
        if (token >= 0) {
            out.Append(TokenValue(token, tokens));
            p += kTokens[token].length;
        } else {
            out.Append(*p++);
        }
    }
    return out;
}

// Tokens and conversions are handled in the same pass. If the tokens were replaced first, a
// percent sign in the product name would be taken for a conversion and use up an argument.
String FormatTableText(const char* text, const TextArg* args, int32 argCount, const TextTokens& tokens) {
    String out;
    if (!text) return out;
    int32 next = 0;
    const char* p = text;
    while (*p) {
        if (*p == '<') {
            int token = MatchToken(p);
            if (token >= 0) {
                out.Append(TokenValue(token, tokens));
                p += kTokens[token].length;
                continue;
            }
        } else if (*p == '%') {
            if (p[1] == '%') {
                out.Append('%');
                p += 2;
                continue;
            }
            String flags;
            int width = -1;
            int precision = -1;
            char conversion = 0;
            const char* after = ParseConversion(p, flags, width, precision, conversion);
            // A conversion that finds no fitting argument stays in the text and does not use the
            // argument up. "%s: %d" with the single Integer 5 gives "%s: 5": the "%s" is copied
            // character by character, and the 5 is still there for "%d".
            if (after && args && next < argCount && Fits(conversion, args[next].kind())) {
                AppendConversion(out, flags, width, precision, conversion, args[next]);
                ++next;
                p = after;
                continue;
            }
        }
        // Reached for each character that starts nothing special, and for a '<' or '%' that turned
        // out not to. It moves on by one, so the loop always ends.
        out.Append(*p++);
    }
    return out;
}

// The tokens only point into the settings' strings, so they must be used up before the settings
// change or go away.
TextTokens TokensOf(const InstallerSettings& settings) {
    TextTokens tokens;
    tokens.product = settings.productName.CStr();
    tokens.description = settings.description.CStr();
    tokens.os = settings.windowsFolder.CStr();
    return tokens;
}

// A row or language outside the table gives an empty text; no other language is tried. Conversions
// and "%%" are left as written, so texts that take arguments go through FormatStringArgs.
String LookUpString(const InstallerSettings& settings, StringRow row) {
    const String* text = settings.strings.Find(row, settings.currentLanguage);
    if (!text) return String();
    return ReplaceTextTokens(text->CStr(), TokensOf(settings));
}

String LookUpString(StringRow row) { return LookUpString(Settings(), row); }

// Conversions take the arguments in the order of the text, so a translation has to keep them in
// the same order.
String FormatStringArgs(const InstallerSettings& settings, StringRow row, const TextArg* args, int32 argCount) {
    const String* text = settings.strings.Find(row, settings.currentLanguage);
    if (!text) return String();
    return FormatTableText(text->CStr(), args, argCount, TokensOf(settings));
}

// The qualified call runs the check of the CalendarDate part, so the time does not decide the
// result. Use value only when this returns true, as the parsing may have written to it before the
// check failed.
bool ParseDeletionDate(const FileDeletion& rule, CalendarDateTime& value) {
    return value.ParseDateTime(rule.value.CStr()) && value.CalendarDate::IsValid();
}
