// The settings extension: tagged records that follow the settings' end
// marker when the flag SettingsFlag::SettingsExtension (bit 63) is set. It
// is where settings that came after the fixed field order live; without the
// flag the block ends at the marker and reads as it always has.
//
// The bytes after the end marker, little-endian:
//
//   record = tag (16-bit), length (32-bit), that many bytes
//   the records in strictly rising tag order, then the end record: tag 0
//   (ExtensionTag::End) with length 0
//
// Bytes after the end record are ignored, as bytes after the end marker are
// without the flag. Rising order gives one encoding for one set of records
// (the builder's output does not depend on the order in which records were
// added) and leaves no doubt which record of a tag counts.
//
// Damaged settings (kCorruptSettingsBlock), found while the block is read:
// fewer than 6 bytes where a record's head should be, a length that runs
// past the end of the block, no end record, an end record with a length,
// and a tag not above the tag before it. A reader skips a tag it does not
// know. A known tag whose bytes are not of the form its comment below gives
// is damaged settings too; the code that reads the tag checks that, best
// while the settings are read, before anything is changed.
//
// Adding a setting here: a value in ExtensionTag with a comment on its
// bytes and its name in ExtensionTagName; the builder adds the record with
// settings.extension.Add(tag, bytes) (the writer then sets the flag); the
// installer reads it with Settings().extension.Find(tag, record); --dump and
// verify list it by name and, where they decode it, with its value.
#pragma once

#include "core/Platform.h"
#include "core/String.h"

enum class ExtensionTag : uint16_t {
    End = 0,  // ends the list; length 0
    // The certificate table of the signed uninstaller: one WIN_CERTIFICATE
    // (32-bit length equal to the record's, 16-bit revision 0x0200, 16-bit
    // type 2 for PKCS#7 signed data, the signature), which the installer
    // appends to the uninstaller image (SignedUninstaller.h). Another form
    // is damaged settings, found when the uninstaller image is made.
    UninstallerCertificate = 1,
    // The zstd archive's parameters (format/ArchiveCodec.h): the window in
    // bytes (32-bit, a power of two from 1 MiB to 128 MiB), the layout (a
    // byte: 0 chained, 1 independent), the level the builder compressed with
    // (a byte; 0: not recorded). Six bytes.
    ArchiveCodec = 2,
    // The wizard's switches of the [wizard] table: one 32-bit value, a bit
    // for each switch that is on (WizardSwitch in InstallerSettings.h); the
    // bits no switch has are 0. Without the record the switches have their
    // defaults. Another form is damaged settings, found while the block is
    // read.
    WizardSwitches = 3,
};

// The size of a record's head: the tag and the length.
const int32 kExtensionRecordHeadSize = 6;

// The name of a tag (for --dump and verify); null for a tag not known here.
const char* ExtensionTagName(uint16_t tag);

// One record: its tag and its bytes. The bytes lie inside the extension it
// came from and stay valid as long as that extension is unchanged.
struct ExtensionRecord {
    uint16_t tag = 0;
    const char* data = nullptr;
    int32 size = 0;
};

// The records of one settings block, kept in their encoded form (without
// the end record).
class SettingsExtension {
public:
    // The record of a tag; false when there is none.
    bool Find(ExtensionTag tag, ExtensionRecord& record) const;
    // The records in tag order: start with position 0; false after the last.
    bool Next(int32& position, ExtensionRecord& record) const;
    bool IsEmpty() const { return records_.IsEmpty(); }
    void Clear() { records_.Clear(); }

    // Reads the bytes that follow the end marker; false when they are not a
    // sound list of records up to an end record (the extension is then
    // empty).
    bool Read(const char* data, int32 size);

    // The builder's side. Adds a record in its place in the tag order; false
    // for the end tag or a tag already present.
    bool Add(ExtensionTag tag, const String& bytes);
    // The records as they are written after the end marker, end record
    // included.
    String Encoded() const;

private:
    String records_;
};
