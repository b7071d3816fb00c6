// Writing settings blocks, headers and archives.
#include "format/PayloadWriter.h"

#include <string.h>

#include "core/DataStream.h"
#include "core/LittleEndian.h"

namespace {

// Turns settings, the payload header and file records into packed byte strings, numbers low byte
// first. The settings, header, head and tail functions each fill a fresh BlockBuilder and return
// its buffer, so the order and width of the calls are the format itself. A file unit is head,
// content and tail; ArchiveWriter gathers such units in pending_ and, at each full block, either
// frames it into archive_ or hands it to the sink. Call BeginUnit before a unit's bytes and Finish
// after the last unit.
class BlockBuilder {
public:
    // Grows the buffer by four bytes and fills them in place: 0x01020304 is stored as 04 03 02 01.
    void Word(uint32 value) { StoreLittle32(out.AppendSpace(4), value); }
    void Int(int32 value) { Word(static_cast<uint32>(value)); }
    // Two bytes hold 0 to 65535, so the caller keeps the value in that range.
    void Word16(uint32 value) { StoreLittle16(out.AppendSpace(2), value); }
    void Word64(uint64 value) { StoreLittle64(out.AppendSpace(8), value); }
    void Byte(uint32 value) { out.Append(static_cast<char>(value)); }
    // Stores the bit pattern, not a converted number; memcpy reads it without breaking the
    // aliasing rules. 1.0 becomes the word 0x3FF0000000000000.
    void Real(double value) {
        uint64 bits;
        memcpy(&bits, &value, sizeof(bits));
        Word64(bits);
    }
    // A NUL-terminated text (a text holding a NUL is cut there, as the
    // reader would cut it).
    void Text(const String& text) {
        out.Append(text.CStr());
        out.Append('\0');
    }
    // The length in front lets the bytes hold NULs, which Text cannot carry. Empty bytes still
    // write a length of 0.
    void Counted(const String& bytes) {
        Int(bytes.Length());
        out.Append(bytes);
    }
    // Six words, 24 bytes whatever the values, so a negative hour (no time of day) survives.
    void Time(const TimeRecord& t) {
        Int(t.year);
        Int(t.month);
        Int(t.day);
        Int(t.hour);
        Int(t.minute);
        Int(t.second);
    }

    String out;
};

}  // namespace

String WriteSettingsBlock(const InstallerSettings& s) {
    BlockBuilder b;
    // The extension's flag is set exactly when there are records: without
    // them the block ends at the marker, as it did before the extension.
    const uint64 flags = s.extension.IsEmpty() ? s.flags & ~SettingsFlag::SettingsExtension
                                               : s.flags | SettingsFlag::SettingsExtension;
    b.Word64(flags);                                     //  1
    b.Text(s.taskbarText);                               //  2
    b.Text(s.titleText);                                 //  3
    b.Real(s.titleSize);                                 //  4
    b.Int(s.progressDialogPosition);                     //  5
    b.Word16(static_cast<uint32>(s.minimumMessageTime)); //  6
    b.Byte(s.shortcutMode);                              //  7
    b.Time(s.uninstallerTime);                           //  8
    b.Text(s.publisher);                                 //  9
    b.Text(s.productName);                               // 10
    b.Text(s.description);                               // 11
    b.Text(s.sharedPath);                                // 12
    b.Text(s.startMenuFolder);                           // 13
    b.Text(s.productVersion);                            // 14
    b.Text(s.defaultDirectory);                          // 15
    b.Text(s.productRegistry);                           // 16
    b.Int(s.bitmapSize);                                 // 17
    b.Int(s.stretchMode);                                // 18
    b.Int(s.licenseTexts.Count());                       // 19
    for (const String& page : s.licenseTexts) b.Text(page);
    b.Int(s.readmeTexts.Count());                        // 20
    for (const String& page : s.readmeTexts) b.Text(page);
    b.Text(s.uninstallSubdir);                           // 21
    b.Text(s.volumeBaseName);                            // 22
    b.Text(s.uninstallerFileName);                       // 23
    b.Text(s.uninstallKeyName);                          // 24
    b.Text(s.previousLocationValue);                     // 25
    b.Byte(s.sidePictureFrame);                          // 26
    b.Word(s.titleColor);                                // 27
    b.Byte(s.titleShadow);                               // 28
    b.Byte(s.titlePosition);                             // 29
    b.Text(s.titleFont);                                 // 30
    b.Word(s.topColor);                                  // 31
    b.Word(s.bottomColor);                               // 32
    b.Counted(s.backgroundBitmap);                       // 33
    if (!s.backgroundBitmap.IsEmpty()) b.Int(s.bitmapTransparentIndex);  // 34
    b.Byte(s.subtitlePosition);                          // 35
    if (s.subtitlePosition != 0) {
        b.Word(s.subtitleColor);                         // 36
        b.Real(s.subtitleSize);                          // 37
        b.Text(s.subtitleText);                          // 38
        b.Text(s.subtitleFont);                          // 39
    }
    if (s.Has(SettingsFlag::RequireMasterProduct)) b.Text(s.masterProductName);  // 40
    b.Text(s.desktopFolderName);                         // 41
    b.Counted(s.desktopFolderIcon);                      // 42
    b.Text(s.preInstallBatch);                           // 43
    b.Text(s.postInstallBatch);                          // 44
    b.Text(s.exitBatch);                                 // 45
    b.Text(s.uninstallBatch1);                           // 46
    b.Text(s.uninstallBatch2);                           // 47
    b.Text(s.upgradeBatch);                              // 48
    b.Text(s.reinstallBatch);                            // 49
    b.out.Append(reinterpret_cast<const char*>(s.archiveDigest), kArchiveDigestSize);  // 50
    b.Word(s.excludedSystems);                           // 51
    b.Byte(s.archiveInFile ? 1 : 0);                     // 52
    b.Byte(s.adminRequirement);                          // 53
    b.Text(s.summaryOpenItem);                           // 54
    b.Text(s.summaryRunProgram);                         // 55
    b.Text(s.summaryOpenPage);                           // 56
    b.Text(s.notifyUrlNew);                              // 57
    b.Text(s.notifyUrlUpgrade);                          // 58
    b.Text(s.notifyUrlReinstall);                        // 59
    b.Text(s.notifyUrlUninstall);                        // 60
    b.Int(s.firstVolumeNumber);                          // 61
    b.Text(s.warningVersion);                            // 62
    b.Text(s.password);                                  // 63
    b.Text(s.minimumVersion);                            // 64
    b.Text(s.firewallList);                              // 65
    if (s.Has(SettingsFlag::CreateUninstaller)) {
        b.Int(s.uninstallerPatchPosition);               // 66
        if (s.uninstallerPatchPosition > 0) b.Counted(s.uninstallerPatchBytes);  // 67
    }
    for (const FileDeletion& rule : s.deletionRules) {   // 68
        b.Text(rule.pattern);
        b.Byte(rule.condition);
        b.Text(rule.value);
        b.Word(rule.flags);
    }
    b.Text(String(kDeletionListEnd));
    b.Int(s.associations.Count());                       // 69
    for (const FileAssociation& a : s.associations) {
        b.Word(a.flags);
        b.Text(a.extension);
        b.Text(a.documentType);
        b.Text(a.description);
        b.Text(a.verb);
        b.Text(a.verbText);
        b.Text(a.command);
        b.Text(a.language);
        b.Text(a.icon);
    }
    b.Int(s.shortcuts.Count());                          // 70
    for (const ShortcutRecord& r : s.shortcuts) {
        b.Text(r.target);
        b.Text(r.title);
        b.Text(r.icon);
        b.Text(r.arguments);
        b.Text(r.workingFolder);
        b.Byte(r.desktop);
        b.Byte(r.startMenu);
        b.Byte(r.startup);
        b.Text(r.folder);
        b.Byte(r.permanent);
    }
    b.Text(s.rootShortcutTarget);                        // 71
    b.Text(s.rootShortcutName);                          // 72
    b.Int(s.registryValues.Count());                     // 73
    for (const UninstallData& d : s.registryValues) {
        b.Text(d.path);
        b.Byte(d.type);
        b.Text(d.data);
    }
    for (const AutoCloseEntry& e : s.autoClose) {        // 74
        b.Text(e.windowClass);
        b.Text(e.windowTitle);
        b.Byte(e.flags);
    }
    b.Text(String(kAutoCloseListEnd));
    const StringTable& table = s.strings;
    b.Byte(static_cast<uint32>(table.LanguageCount()));  // 75
    b.Int(table.RowCount());                             // 76
    for (const String& name : table.languageNames) b.Text(name);  // 77
    for (int32 row = 0; row < table.RowCount(); ++row) { // 78
        for (int32 l = 0; l < table.LanguageCount(); ++l) {
            const String* text = table.Find(StringRow(row), l);
            b.Text(text ? *text : String());
        }
    }
    b.Word(kSettingsEndMarker);                          // 79
    if (flags & SettingsFlag::SettingsExtension) b.out.Append(s.extension.Encoded());  // 80
    return b.out;
}

// Nine words, 36 bytes, then 4 bytes per size: three sizes give 48 bytes. The table has no count
// of its own, and fileCount is written as given, not taken from fileSizes.
String WritePayloadHeader(const PayloadHeader& h) {
    BlockBuilder b;
    b.Word(h.magic);
    b.Int(h.builderVersion);
    b.Int(h.settingsSize);
    b.Word(h.settingsKey);
    b.Word(h.stubChecksum);
    b.Int(h.sectionDataSize);
    b.Int(h.fileCount);
    b.Int(h.archiveSize);
    b.Word(h.archiveChecksum);
    for (int32 size : h.fileSizes) b.Int(size);
    return b.out;
}

String EncodeFileUnitTail(const ArchiveFileRecord& r, uint32 contentChecksum) {
    BlockBuilder b;
    b.Word(contentChecksum);
    b.Time(r.time);
    b.Text(r.description);
    // The flags went out in the head, so the reader can tell whether the icon text is present.
    if (r.flags & ArchiveFlag::Shortcuts) b.Text(r.shortcutIcon);
    b.Text(r.shortcutArguments);
    b.Text(r.destination);
    b.Text(r.shortcutWorkingFolder);
    return b.out;
}

// The length written here already covers the tail, so the tail must later be made from the same
// unchanged record, and exactly `size` content bytes must come between them.
String EncodeFileUnitHead(const ArchiveFileRecord& r, int32 size) {
    BlockBuilder b;
    b.Int(0);  // length, filled in below
    b.Text(r.name);
    b.Word(r.kind);
    b.Word(r.flags);
    b.Word(r.attributes);
    // The tail's length does not depend on the checksum it starts with.
    int32 tail = EncodeFileUnitTail(r, 0).Length();
    // The length leaves out its own four bytes. For the name "a.txt", 100 content bytes and a tail
    // of empty texts without an icon: 22 - 4 + 100 + 32 = 150. A negative size counts as no
    // content.
    b.out.SetInt32At(0, b.out.Length() - 4 + (size > 0 ? size : 0) + tail);
    return b.out;
}

String EncodeFileUnit(const ArchiveFileRecord& r, const void* data, int32 size) {
    String unit = EncodeFileUnitHead(r, size);
    if (size > 0) unit.Append(static_cast<const char*>(data), size);
    unit.Append(EncodeFileUnitTail(r, PayloadChecksum(data, size)));
    return unit;
}

// Both values describe the stored bytes, so a block can be checked before it is decoded.
void WriteArchiveBlockFrame(const void* stored, int32 size, char frame[kArchiveBlockFrameSize]) {
    StoreLittle32(frame, static_cast<uint32>(size));
    StoreLittle32(frame + 4, PayloadChecksum(stored, size));
}

// The constructor picks the mode; the other callback stays null. A null encoder stores plain
// bytes, but it needs its pointer type, as a bare nullptr fits both constructors. The minimum of
// 16 leaves room for a unit's length field.
ArchiveWriter::ArchiveWriter(int32 blockSize, BlockEncoder encoder, void* context)
    : blockSize_(blockSize < 16 ? 16 : blockSize), encoder_(encoder), context_(context) {}

ArchiveWriter::ArchiveWriter(int32 blockSize, BlockSink sink, void* context)
    : blockSize_(blockSize < 16 ? 16 : blockSize), sink_(sink), context_(context) {}

void ArchiveWriter::WriteBlock(const char* data, int32 size) {
    // No frame is written for an empty block, so finishing an empty archive adds nothing.
    if (size <= 0) return;
    String stored;
    if (encoder_) {
        encoder_(data, size, stored, context_);
    } else {
        stored.Assign(data, size);
    }
    char frame[kArchiveBlockFrameSize];
    // Uses the length after encoding; the decoded size is not recorded in the frame.
    WriteArchiveBlockFrame(stored.CStr(), stored.Length(), frame);
    archive_.Append(frame, kArchiveBlockFrameSize);
    archive_.Append(stored);
}

void ArchiveWriter::FlushPending() {
    if (sink_) {
        if (!pending_.IsEmpty()) sink_(pending_, context_);
    } else {
        WriteBlock(pending_.CStr(), pending_.Length());
    }
    // The sink may have taken the buffer or left it as it was; clearing makes pending_ empty in
    // either case, ready for the next block.
    pending_.Clear();
}

void ArchiveWriter::BeginUnit() {
    // The unit's length field must lie inside one block.
    if (!pending_.IsEmpty() && pending_.Length() + 4 > blockSize_) FlushPending();
}

// With blocks of 16 and 10 bytes pending, 40 new bytes go as follows: 6 complete the pending
// block, two whole blocks are written directly, and 2 stay pending.
void ArchiveWriter::AddBytes(const char* p, int32 left) {
    if (left <= 0) return;
    unitBytes_ += left;
    while (left > 0) {
        // Only with nothing pending, or the bytes would overtake earlier ones. A sink needs its
        // block as a String, so it takes the copying path.
        if (pending_.IsEmpty() && left >= blockSize_ && !sink_) {
            // A whole block straight from the caller's bytes.
            WriteBlock(p, blockSize_);
            p += blockSize_;
            left -= blockSize_;
            continue;
        }
        int32 take = left < blockSize_ - pending_.Length() ? left : blockSize_ - pending_.Length();
        pending_.Append(p, take);
        p += take;
        left -= take;
        // Flushing at once keeps pending_ shorter than a block between rounds, so `take` is always
        // positive and the loop ends.
        if (pending_.Length() == blockSize_) FlushPending();
    }
}

void ArchiveWriter::AddUnit(const String& unit) {
    BeginUnit();
    AddBytes(unit.CStr(), unit.Length());
}

// Until this call, up to blockSize_ - 1 bytes may be absent from the archive. A second call adds
// nothing.
void ArchiveWriter::Finish() { FlushPending(); }
