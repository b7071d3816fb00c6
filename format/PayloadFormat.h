// The payload format shared by the installer and the tool that builds it:
// the constants of the ".setup" section and its header, the additive
// checksum, the header record, the position of that section in the
// executable, and the corrupt-installer codes. Everything here is portable;
// the installer reads with it on Windows, the builder writes and inspects
// with it on Linux.
#pragma once

#include "core/Array.h"
#include "core/Platform.h"
#include "core/String.h"

// ---------------------------------------------------------------------------
// Constants of the container.

const char kPayloadSectionName[] = ".setup";
// The payload section's characteristics: initialised data, readable.
const uint32 kPayloadSectionCharacteristics = 0x40000040u;
const uint32 kPayloadMagic = 0xA4F23DE5u;
// Version of the building tool, in hundredths; payloads of a newer builder
// are refused (see ReadPayloadHeader).
const int32 kBuilderVersion = 2200;
// The same version as the installer names it ("22.0").
const double kFormatVersion = kBuilderVersion / 100.0;
// The seed of every PayloadChecksum (settings, archive, blocks, files, stub).
const uint32 kPayloadChecksumSeed = 0x4C4E5448u;
const uint32 kSettingsEndMarker = 0xD3E82B97u;
const int32 kMaxSettingsSize = 0x31FFFFF;
const int32 kMaxFileSize = 0x40000000;
// The stub checksum covers the executable from this offset up to the
// payload section's raw data (the bytes before it hold fields that a code
// signer rewrites).
const int32 kStubChecksumStart = 0x15C;
// Volumes: an archive that does not fit the installer goes on in volume
// files beside it, named by kVolumeNameFormat from the settings' volume
// base name and a file number counted from kFirstVolumeFileNumber (the
// installer is the first part). A volume is its 32-bit volume number (the
// settings' firstVolumeNumber in the first volume, one more in each next
// one), then the next piece of the archive.
const char kVolumeNameFormat[] = "%s%d.ZUD";
const int32 kFirstVolumeFileNumber = 2;
const int32 kVolumeHeaderSize = 4;
// The settings' reserved field (20 bytes). The builder marks it with a tag
// and puts the first 16 bytes of the SHA-256 of the joined archive after
// it; any other content, zeros included, is read and ignored, so that a
// payload written without a digest is never taken for a damaged one.
const int kArchiveDigestSize = 20;
const char kArchiveDigestTag[] = "LDG1";
const int kArchiveDigestTagSize = 4;
const int kArchiveDigestBytes = kArchiveDigestSize - kArchiveDigestTagSize;

// Header layout: offsets of the 32-bit words at the start of the section.
enum PayloadHeaderOffset {
    kHeaderMagic = 0,
    kHeaderBuilderVersion = 4,
    kHeaderSettingsSize = 8,
    kHeaderSettingsKey = 12,
    kHeaderStubChecksum = 16,
    kHeaderSectionDataSize = 20,
    kHeaderFileCount = 24,
    kHeaderArchiveSize = 28,
    kHeaderArchiveChecksum = 32,
    kHeaderFileSizes = 36,
};

// Positions in the portable-executable headers (relative to e_lfanew unless
// stated otherwise). The optional header's fields up to the image checksum
// stand at the same places in PE32 and PE32+.
enum PeOffset {
    kPeNewHeaderPointer = 0x3C,  // file offset of e_lfanew
    kPeSectionCount = 6,
    kPeOptionalHeaderSize = 0x14,
    kPeOptionalHeader = 0x18,
    kPeInitializedDataSize = 0x20,
    kPeSectionAlignment = 0x38,
    kPeFileAlignment = 0x3C,
    kPeImageSize = 0x50,
    kPeHeadersSize = 0x54,
    kPeImageChecksum = 0x58,
    // Section table entries (relative to the entry).
    kPeSectionEntrySize = 40,
    kSectionVirtualSize = 8,
    kSectionVirtualAddress = 12,
    kSectionRawSize = 16,
    kSectionRawOffset = 20,
    kSectionCharacteristics = 36,
};
// The optional header's magic (its first 16 bits) tells where its data
// directories begin (offsets from the optional header). The number of
// directories is the 32-bit word right before the first one.
const uint32 kPe32Magic = 0x10B;
const uint32 kPe32PlusMagic = 0x20B;
const int32 kPe32Directories = 96;
const int32 kPe32PlusDirectories = 112;
const int32 kPeDirectoryCountSize = 4;
// Each directory: a 32-bit position and a 32-bit size. The certificate
// table's directory holds a file offset where the others hold an address.
const int32 kPeDirectoryEntrySize = 8;
const int32 kPeCertificateDirectory = 4;
// Where the data directories begin for an optional header's magic; -1 for
// a magic of neither kind.
inline int32 PeDirectoriesOffset(uint32 magic) {
    return magic == kPe32PlusMagic ? kPe32PlusDirectories : magic == kPe32Magic ? kPe32Directories : -1;
}
const int32 kMinNewHeaderPointer = 0x40;
const int32 kMaxNewHeaderPointer = 0x1000;
const int32 kMinSectionCount = 4;
const int32 kMaxSectionCount = 99;

// Limits of the settings.
const int32 kMaxTextPages = 20;
const int32 kMaxRecordCount = 10000;
const int32 kMaxDeletionRules = 1001;
const int32 kMaxAutoCloseEntries = 1000;
const int32 kMaxLanguages = 200;
const int32 kMaxStrings = 10000;
const int32 kMaxMinimumMessageTime = 9999;
const char kDeletionListEnd[] = "~~THE END~~";
const char kAutoCloseListEnd[] = "~~THE~END~~";

// The numbered reasons for which a payload is refused. Codes above 110 are
// conditions the container checks to stay inside its own bytes.
enum CorruptCode {
    kCorruptNegativeWriteSize = 5,
    kCorruptNoRawData = 9,
    kCorruptCannotSeekRawData = 10,
    kCorruptMessageTime = 19,
    kCorruptMagic = 20,
    kCorruptVolumeBaseName = 21,
    kCorruptSettingsSize = 22,
    kCorruptPatchPosition = 23,
    kCorruptLicensePages = 24,
    kCorruptSettingsChecksum = 25,
    kCorruptReadmePages = 26,
    kCorruptFileCount = 27,
    kCorruptFileSize = 28,
    kCorruptArchiveSize = 29,
    kCorruptLanguageCount = 30,
    kCorruptStringCount = 31,
    kCorruptEndMarker = 32,
    kCorruptStubUnreadable = 35,
    kCorruptAssociationCount = 36,
    kCorruptRegistryCount = 37,
    kCorruptDeletionRules = 38,
    kCorruptBitmapSize = 39,
    kCorruptStubChecksum = 40,
    kCorruptAutoCloseEntries = 41,
    kCorruptTailUnreadable = 42,
    kCorruptNewHeaderPointer = 43,
    kCorruptSectionCount = 44,
    kCorruptSectionDataSize = 45,
    kCorruptSettingsBlock = 47,
    kCorruptShortcutCount = 48,
    kCorruptVolume = 50,
    kCorruptArchiveChecksum = 55,
    kCorruptArchiveBlock = 60,
    kCorruptArchiveEmptyBlock = 61,
    kCorruptArchiveBlockChecksum = 62,
    kCorruptArchiveBlockLength = 63,
    kCorruptDeletionDate = 65,
    kCorruptEmptyFileName = 70,
    kCorruptNegativeFileSize = 71,
    kCorruptFileTooLarge = 72,
    kCorruptArchiveLeftover = 80,
    kCorruptDecodedLeftover = 83,
    kCorruptFirewallLine = 90,
    kCorruptFileChecksum = 100,
    kCorruptDestinationKind = 110,
    // The section's data size claims more bytes than the loaded section holds.
    kCorruptSectionTooSmall = 111,
    // A header field, the size table, the settings block or the archive's
    // first part reaches past the payload bytes present.
    kCorruptPayloadOverrun = 112,
    // The section table of the executable lies outside the file.
    kCorruptSectionTable = 113,
    // A unit of the archive is cut short: its length is negative, the
    // archive ends before the unit does, or the record's fields run past the
    // unit's end.
    kCorruptArchiveUnit = 114,
};

// ---------------------------------------------------------------------------
// The additive checksum: the seed, plus every complete little-endian 32-bit
// word, plus each of the 1 to 3 remaining bytes as a signed byte, plus the
// length. Empty data gives the seed alone.
uint32 PayloadChecksum(const void* data, int64 size);

// The same checksum fed in pieces (the builder writes the archive file by
// file); Finish gives what PayloadChecksum gives for the joined pieces.
class PayloadChecksummer {
public:
    void Update(const void* data, int64 size);
    uint32 Finish() const;

private:
    uint32 sum_ = kPayloadChecksumSeed;
    int64 length_ = 0;
    byte pending_[4] = {0, 0, 0, 0};
    int pendingCount_ = 0;
};

// ---------------------------------------------------------------------------
// Six signed values in local time; a month of 0 means no date, a negative
// hour no time of day. Stored as 24 bytes.
struct TimeRecord {
    int32 year = 0;
    int32 month = 0;
    int32 day = 0;
    int32 hour = -1;
    int32 minute = 0;
    int32 second = 0;

    bool HasDate() const { return month != 0; }
    bool HasTime() const { return hour >= 0; }
};

// Where a file of the archive goes (ArchiveFileRecord::kind).
namespace ArchiveKind {
const uint32 Product = 0;           // the installation folder
const uint32 Shared = 1;            // the shared folder, counted
const uint32 Font = 4;              // the fonts folder, registered
const uint32 StartupProgram = 5;    // the installation folder, started with Windows
const uint32 System = 6;            // the system folder, version and date rules
const uint32 ComServer = 7;         // the system folder, registered as a COM server
const uint32 TypeLibrary = 8;       // the system folder, registered as a type library
const uint32 VersionedProduct = 9;  // the installation folder, version and date rules
}  // namespace ArchiveKind

// Per-file flags of an archive record (ArchiveFileRecord::flags).
namespace ArchiveFlag {
const uint32 DesktopShortcut = 0x01;
const uint32 StartMenuShortcut = 0x02;
// A record with either shortcut carries the shortcut's icon.
const uint32 Shortcuts = DesktopShortcut | StartMenuShortcut;
// The overwrite mode: always, never, only over an existing file, only
// when missing, unless the existing file is newer.
const uint32 OverwriteModeMask = 0x1C;
const uint32 AlwaysWrite = 0x00;
const uint32 NeverWrite = 0x04;
const uint32 OnlyOverExisting = 0x08;
const uint32 OnlyWhenMissing = 0x0C;
const uint32 UnlessExistingNewer = 0x10;
const uint32 Permanent = 0x20;            // never removed by the uninstaller
const uint32 IntoUninstallFolder = 0x40;  // goes to the uninstall folder
}  // namespace ArchiveFlag

// Deletion-rule flag: delete at the next restart what cannot be deleted now.
const uint32 kDeleteAtRestart = 0x2;

// One file record of the archive (its content travels beside it).
struct ArchiveFileRecord {
    String name;
    uint32 kind = 0;
    uint32 flags = 0;
    uint32 attributes = 0xFFFFFFFFu;
    TimeRecord time;
    String description;
    String shortcutIcon;  // written only when flags has ArchiveFlag::Shortcuts
    String shortcutArguments;
    String destination;
    String shortcutWorkingFolder;
};

// Whether a kind is one of ArchiveKind's, each of which names a folder.
inline bool IsKnownArchiveKind(uint32 kind) {
    return kind == ArchiveKind::Product || kind == ArchiveKind::Shared || (kind >= ArchiveKind::Font &&
                                                                            kind <= ArchiveKind::VersionedProduct);
}

// Whether a record's folder follows from its kind: it names no destination
// path (a destination without a backslash is only a new name) and does not
// go to the uninstall folder. Such a record of an unknown kind has nowhere
// to go; the installer refuses it with kCorruptDestinationKind.
inline bool IsPlacedByKind(const ArchiveFileRecord& record) {
    return (record.destination.IsEmpty() || record.destination.FindChar('\\') < 0) &&
           !(record.flags & ArchiveFlag::IntoUninstallFolder);
}

// ---------------------------------------------------------------------------
// The fixed header at the start of the ".setup" section.
struct PayloadHeader {
    uint32 magic = 0;
    int32 builderVersion = 0;
    int32 settingsSize = 0;
    uint32 settingsKey = 0;
    uint32 stubChecksum = 0;
    int32 sectionDataSize = 0;
    int32 fileCount = 0;
    int32 archiveSize = 0;
    uint32 archiveChecksum = 0;
    ValueArray<int32> fileSizes;

    // Distance from the header's first byte to the archive's first byte.
    int64 ArchiveOffset() const { return kHeaderFileSizes + 4 * static_cast<int64>(fileCount) + settingsSize; }
    int64 SettingsOffset() const { return kHeaderFileSizes + 4 * static_cast<int64>(fileCount); }
};

// Where the ".setup" section is in the executable, as read from its headers.
struct PayloadSection {
    int32 newHeaderPointer = 0;  // e_lfanew
    int32 sectionCount = 0;
    int32 index = 0;             // index of ".setup" in the section table
    int64 entryPosition = 0;     // file position of its 40-byte entry
    uint32 virtualSize = 0;
    uint32 virtualAddress = 0;
    uint32 rawSize = 0;
    uint32 rawOffset = 0;

    // Bytes of the section that the loader copies from the file: the smaller
    // of the raw size and the virtual size (a virtual size of 0 means the
    // raw size).
    int64 MappedSize() const {
        if (virtualSize == 0 || virtualSize > rawSize) return rawSize;
        return virtualSize;
    }
};
