// Finding and checking the payload, the uninstaller image and the archive.
#include "format/PayloadContainer.h"

#include <string.h>

#include "core/BlockCodec.h"
#include "core/FatalError.h"
#include "core/LittleEndian.h"
#include "core/Sha256.h"
#include "format/SignedUninstaller.h"

// Finds the payload section in the installer's own PE file, reads and checks the header and
// settings stored there, and gives access to the archive. The section is located first; its
// position then feeds the cursor, the header read from that cursor says where the settings block
// and the archive lie, and the settings decide how the archive is checked. Archive bytes may come
// from memory, from the installer file or from separate volume files, behind one position-based
// read. The same section data also serves to build an uninstaller image, which is the program
// without its payload section. Damage found on the way is reported with an error code that tells
// which check failed.
const char kCorruptInstallerText[] =
    "This installation program is corrupt.  This is usually caused by a faulty download, but it can also be caused "
    "by a virus on your computer.  The installation cannot proceed.\r\n\r\nDelete the corrupted installer (to "
    "prevent caching), then re-download it.  If the problem persists, check your system for viruses.\r\n\r\n"
    "Error code: %d";

namespace {

const char kNoPayloadText[] =
    "This program performs installations and uninstallations.\r\nThere is no installation data present.\r\n"
    "No uninstallation parameters were specified.\r\n\r\nYou should not delete this program or execute it directly.";

// Null means no handler; otherwise it is called with the error code before the message text is
// built.
CorruptInstallerHandler g_corruptHandler = nullptr;

// Reads count bytes at a 64-bit file position; false when any of them lies
// outside the file or outside what the stream can address.
bool ReadFileAt(DataReader& file, int64 fileSize, int64 position, void* buffer, int64 count) {
    // The count is compared with what is left after position, not added to it, so large values
    // cannot overflow. In a file of 100 bytes, position 90 allows a count of 10 but not 11.
    if (position < 0 || count < 0 || position > fileSize || count > fileSize - position) return false;
    if (count == 0) return true;
    // ReadAt takes 32-bit values, so both must fit before the casts below.
    if (position > String::ToEnd || count > String::ToEnd) return false;
    return ReadAt(file, buffer, static_cast<int32>(count), static_cast<int32>(position));
}

bool ReadFileWord16(DataReader& file, int64 fileSize, int64 position, int32& value) {
    byte b[2];
    if (!ReadFileAt(file, fileSize, position, b, 2)) return false;
    value = LoadLittle16(b);
    return true;
}

bool ReadFileWord32(DataReader& file, int64 fileSize, int64 position, uint32& value) {
    byte b[4];
    if (!ReadFileAt(file, fileSize, position, b, 4)) return false;
    value = LoadLittle32(b);
    return true;
}

// Little-endian fields (2 or 4 bytes wide) of an image held in a String; a
// field outside the image reads as 0 and is not written.
bool Inside(const String& image, int64 position, int64 width) {
    return position >= 0 && width >= 0 && position + width <= image.Length();
}

// Any width other than 2 is read as 4 bytes. The 0 for a field outside the image lets callers go
// on without a check of their own, as Put then ignores the same position.
uint32 Get(const String& image, int64 position, int width) {
    if (!Inside(image, position, width)) return 0;
    const char* p = image.CStr() + position;
    return width == 2 ? LoadLittle16(p) : LoadLittle32(p);
}

void Put(String& image, int64 position, int width, uint32 value) {
    if (!Inside(image, position, width)) return;
    char* p = image.Data() + position;
    if (width == 2) {
        StoreLittle16(p, value);
    } else {
        StoreLittle32(p, value);
    }
}

}  // namespace

String VolumePath(const String& folder, const String& baseName, int32 fileNumber) {
    String path(folder);
    // An empty folder gets no separator, which leaves a plain relative file name instead of one at
    // the root of the drive.
    if (!path.IsEmpty() && !path.EndsWithChar('\\') && !path.EndsWithChar('/')) path.Append('\\');
    path.AppendFormat(kVolumeNameFormat, baseName.CStr(), fileNumber);
    return path;
}

// ---------------------------------------------------------------------------
// Corrupt installer

void SetCorruptInstallerHandler(CorruptInstallerHandler handler) { g_corruptHandler = handler; }

String CorruptInstallerText(int code) {
    const InstallerSettings& settings = Settings();
    const String* custom = settings.strings.Find(StringRow::CorruptInstaller, settings.currentLanguage);
    // The built-in text serves when the settings hold no wording for the current language or an
    // empty one, so a message exists even if the settings were never loaded.
    const char* format = (custom && !custom->IsEmpty()) ? custom->CStr() : kCorruptInstallerText;
    TextArg arg(code);
    return FormatTableText(format, &arg, 1, TokensOf(settings));
}

// Callers in this file go straight on with the value they have just found bad, so they rely on
// this call not returning.
void ReportCorruptInstaller(int code) {
    if (g_corruptHandler) g_corruptHandler(code);
    String text = CorruptInstallerText(code);
    FatalError(text.CStr());
}

void ArchiveInput::ReadAt(int64 position, void* buffer, int32 count) {
    int failure = TryReadAt(position, buffer, count);
    if (failure) ReportArchiveFailure(failure);
}

// What a read or the decoding found ends here, on the reading thread (the
// decoding thread hands its findings back), and goes on to
// ReportCorruptInstaller, which every damage of the archive reaches on this
// thread: the one place where a run that stops for a damaged archive can be
// undone before its message.
void ReportArchiveFailure(int failure) {
    if (failure == kArchiveReadFailed) FatalError("Error code 2: failed to read archive data");
    ReportCorruptInstaller(failure);
}

// ---------------------------------------------------------------------------
// Locating the section

PayloadSection LocatePayload(DataReader& file, int64 fileSize) {
    PayloadSection section;
    int32 value = 0;
    if (!ReadFileWord16(file, fileSize, kPeNewHeaderPointer, value) || value < kMinNewHeaderPointer ||
        value > kMaxNewHeaderPointer) {
        ReportCorruptInstaller(kCorruptNewHeaderPointer);
    }
    section.newHeaderPointer = value;
    const int64 peHeader = value;
    if (!ReadFileWord16(file, fileSize, peHeader + kPeSectionCount, value) || value < kMinSectionCount ||
        value > kMaxSectionCount) {
        ReportCorruptInstaller(kCorruptSectionCount);
    }
    section.sectionCount = value;
    int32 optionalHeaderSize = 0;
    if (!ReadFileWord16(file, fileSize, peHeader + kPeOptionalHeaderSize, optionalHeaderSize)) {
        ReportCorruptInstaller(kCorruptSectionTable);
    }
    // The optional header varies in size between images, so the table's start has to be computed
    // from the size stored in the file.
    const int64 table = peHeader + kPeOptionalHeader + optionalHeaderSize;

    int32 found = -1;
    for (int32 i = 0; i < section.sectionCount; ++i) {
        // A PE section name fills up to 8 bytes and has no terminator when it uses all of them;
        // the ninth byte stays 0 so that strcmp stops.
        char name[9] = {0};
        if (!ReadFileAt(file, fileSize, table + static_cast<int64>(kPeSectionEntrySize) * i, name, 8)) {
            ReportCorruptInstaller(kCorruptSectionTable);
        }
        if (strcmp(name, kPayloadSectionName) == 0) {
            found = i;
            break;
        }
    }
    // A program without the section is not treated as damaged: it gets its own message, with no
    // error code and no call to the corruption handler.
    if (found < 0) FatalError(kNoPayloadText);

    section.index = found;
    section.entryPosition = table + static_cast<int64>(kPeSectionEntrySize) * found;
    if (!ReadFileWord32(file, fileSize, section.entryPosition + kSectionVirtualSize, section.virtualSize) ||
        !ReadFileWord32(file, fileSize, section.entryPosition + kSectionVirtualAddress, section.virtualAddress) ||
        !ReadFileWord32(file, fileSize, section.entryPosition + kSectionRawSize, section.rawSize) ||
        !ReadFileWord32(file, fileSize, section.entryPosition + kSectionRawOffset, section.rawOffset)) {
        ReportCorruptInstaller(kCorruptSectionTable);
    }
    if (section.rawOffset == 0) ReportCorruptInstaller(kCorruptNoRawData);
    // Besides testing the offset, this leaves the file positioned at the start of the section's
    // raw data.
    if (section.rawOffset > fileSize || section.rawOffset > static_cast<uint32>(String::ToEnd) ||
        !file.Seek(static_cast<int32>(section.rawOffset))) {
        ReportCorruptInstaller(kCorruptCannotSeekRawData);
    }
    return section;
}

// Uses the section as the loader mapped it into memory, hence the virtual address and not the raw
// file offset. The cursor points into that mapping, which must stay in place while the cursor is
// in use.
void PositionCursor(PayloadCursor& cursor, const void* imageBase, const PayloadSection& section) {
    cursor.Reset(static_cast<const byte*>(imageBase) + section.virtualAddress, section.MappedSize());
}

// Takes the section's bytes from the file instead of from the mapped image. The size is cut to
// what the file holds, and a failed read gives an empty string, not a partial one.
String ReadSectionFromFile(DataReader& file, int64 fileSize, const PayloadSection& section) {
    int64 size = section.MappedSize();
    if (section.rawOffset >= fileSize) size = 0;
    // With a file of 1000 bytes, a raw offset of 900 and a size of 300, 100 bytes are read. An
    // offset past the end makes the difference negative, and the next test returns an empty
    // string.
    if (size > fileSize - section.rawOffset) size = fileSize - section.rawOffset;
    String bytes;
    if (size <= 0) return bytes;
    if (size > String::ToEnd - 2) size = String::ToEnd - 2;
    bytes.SetLength(static_cast<int32>(size));
    if (!ReadFileAt(file, fileSize, section.rawOffset, bytes.Data(), size)) bytes.Clear();
    return bytes;
}

// ---------------------------------------------------------------------------
// Header and settings block

PayloadHeader ReadPayloadHeader(PayloadCursor& cursor) {
    // The fields are read one after another, so the order of the reads is the stored format and
    // cannot be changed here alone. Each value is checked before later steps depend on it.
    PayloadHeader header;
    cursor.Seek(0);
    header.magic = cursor.ReadWord();
    if (header.magic != kPayloadMagic) ReportCorruptInstaller(kCorruptMagic);
    header.builderVersion = cursor.ReadInt();
    // The version is stored in hundredths, so 250 stands for 2.5. Only a payload newer than this
    // program is refused; an older one gives a negative difference and passes. The margin of 0.01
    // absorbs floating-point rounding.
    double difference = header.builderVersion * 0.01 - kFormatVersion;
    if (difference > 0.01) {
        FatalErrorFormat("The installer version (%.1f) does not match the version of %s (%.1f).  Close all "
                         "applications and reinstall %s.",
                         kFormatVersion, kProgramCaption, header.builderVersion * 0.01, kProgramCaption);
    }
    header.settingsSize = cursor.ReadInt();
    if (header.settingsSize < 1 || header.settingsSize > kMaxSettingsSize) {
        ReportCorruptInstaller(kCorruptSettingsSize);
    }
    header.settingsKey = cursor.ReadWord();
    header.stubChecksum = cursor.ReadWord();
    header.sectionDataSize = cursor.ReadInt();
    if (header.sectionDataSize < 0) ReportCorruptInstaller(kCorruptSectionDataSize);
    if (header.sectionDataSize > cursor.Length()) ReportCorruptInstaller(kCorruptSectionTooSmall);
    // The declared size has just been compared with the cursor's full length, so the limit can
    // only shorten the range. It must be in place before the file count and the list of sizes are
    // read.
    cursor.Limit(header.sectionDataSize);
    header.fileCount = cursor.ReadInt();
    if (header.fileCount < 0) ReportCorruptInstaller(kCorruptFileCount);
    header.archiveSize = cursor.ReadInt();
    if (header.archiveSize < 0) ReportCorruptInstaller(kCorruptArchiveSize);
    header.archiveChecksum = cursor.ReadWord();
    for (int32 i = 0; i < header.fileCount; ++i) {
        int32 size = cursor.ReadInt();
        if (size < 0 || size > kMaxFileSize) ReportCorruptInstaller(kCorruptFileSize);
        header.fileSizes.Append(size);
    }
    return header;
}

// The settings were compressed first and scrambled second, so they are unscrambled before they are
// decompressed. The size in the header is that of the packed block, not of the returned text.
String LoadSettingsBlock(PayloadCursor& cursor, const PayloadHeader& header) {
    cursor.Seek(header.SettingsOffset());
    String block = cursor.ReadBlock(header.settingsSize);
    ScrambleWithKey(block, header.settingsKey);
    if (!BlockCodec::Decompress(block)) ReportCorruptInstaller(kCorruptSettingsBlock);
    return block;
}

// ---------------------------------------------------------------------------
// Uninstaller image

String BuildUninstallerImage(DataReader& file, int64 fileSize, const PayloadSection& section,
                             const PayloadHeader& header, const InstallerSettings& settings) {
    const int64 rawOffset = section.rawOffset;
    const uint32 rawSize = section.rawSize;
    String image;
    if (rawOffset > String::ToEnd - 2) ReportCorruptInstaller(kCorruptStubUnreadable);
    image.SetLength(static_cast<int32>(rawOffset));
    if (!ReadFileAt(file, fileSize, 0, image.Data(), rawOffset)) ReportCorruptInstaller(kCorruptStubUnreadable);

    if (settings.Has(SettingsFlag::VerifyChecksums)) {
        int64 start = kStubChecksumStart < image.Length() ? kStubChecksumStart : image.Length();
        if (PayloadChecksum(image.CStr() + start, image.Length() - start) != header.stubChecksum) {
            ReportCorruptInstaller(kCorruptStubChecksum);
        }
    }

    // What follows the section goes along, except an archive kept in the
    // file behind the section and the installer's certificate table: the
    // uninstaller carries none of the payload, and the installer's
    // signature does not cover it.
    int64 tailStart = rawOffset + rawSize;
    if (settings.archiveInFile) {
        int64 archiveEnd = rawOffset + header.ArchiveOffset() + header.archiveSize;
        if (archiveEnd > tailStart) tailStart = archiveEnd;
    }
    int64 tailEnd = fileSize;
    const int64 certificateEntry = CertificateEntryPosition(image);
    if (certificateEntry >= 0) {
        const int64 certificate = Get(image, certificateEntry, 4);
        if (Get(image, certificateEntry + 4, 4) > 0 && certificate >= tailStart && certificate < tailEnd) {
            tailEnd = certificate;
        }
    }
    if (tailStart < tailEnd) {
        int64 tail = tailEnd - tailStart;
        if (static_cast<int64>(image.Length()) + tail > String::ToEnd - 2) ReportCorruptInstaller(kCorruptTailUnreadable);
        int32 old = image.Length();
        char* space = image.AppendSpace(static_cast<int32>(tail));
        if (!ReadFileAt(file, fileSize, tailStart, space, tail)) {
            image.SetLength(old);
            ReportCorruptInstaller(kCorruptTailUnreadable);
        }
    }

    const int64 pe = section.newHeaderPointer;
    const int32 oldCount = section.sectionCount;
    Put(image, pe + kPeSectionCount, 2, static_cast<uint32>(oldCount - 1));
    Put(image, pe + kPeInitializedDataSize, 4, Get(image, pe + kPeInitializedDataSize, 4) - rawSize);
    Put(image, pe + kPeImageSize, 4, Get(image, pe + kPeImageSize, 4) - rawSize);
    const int64 table = pe + kPeOptionalHeader + Get(image, pe + kPeOptionalHeaderSize, 2);
    for (int32 i = section.index; i <= oldCount; ++i) {
        int64 entry = table + static_cast<int64>(kPeSectionEntrySize) * i;
        if (!Inside(image, entry, 2 * kPeSectionEntrySize)) continue;
        memmove(image.Data() + entry, image.CStr() + entry + kPeSectionEntrySize, kPeSectionEntrySize);
        if (i < oldCount - 1) Put(image, entry + kSectionRawOffset, 4, Get(image, entry + kSectionRawOffset, 4) - rawSize);
    }

    // The image is an unsigned program: no certificate table, no checksum.
    Put(image, certificateEntry, 4, 0);
    Put(image, certificateEntry + 4, 4, 0);
    Put(image, pe + kPeImageChecksum, 4, 0);

    const String& patch = settings.uninstallerPatchBytes;
    if (settings.uninstallerPatchPosition > 0 && !patch.IsEmpty() &&
        Inside(image, settings.uninstallerPatchPosition, patch.Length())) {
        memcpy(image.Data() + settings.uninstallerPatchPosition, patch.CStr(), static_cast<size_t>(patch.Length()));
    }

    // A signed installer's uninstaller is signed too: the settings carry
    // the certificate table made for this image.
    ExtensionRecord certificate;
    if (settings.extension.Find(ExtensionTag::UninstallerCertificate, certificate) &&
        !AppendUninstallerCertificate(image, certificate.data, certificate.size)) {
        ReportCorruptInstaller(kCorruptSettingsBlock);
    }
    return image;
}

// ---------------------------------------------------------------------------
// Archive

namespace {

// The archive is read in pieces of this size to be checked.
const int32 kArchiveCheckPiece = 1 << 20;

}  // namespace

void LoadedArchive::Clear() {
    size_ = 0;
    file_ = nullptr;
    fileSize_ = 0;
    fileStart_ = 0;
    inFile_ = 0;
    // The volume must be closed while host_ and openVolume_ still hold their values, so this comes
    // before either is reset. The host and the file are borrowed: their pointers are dropped and
    // nothing is freed.
    if (host_ && openVolume_ >= 0) host_->CloseVolume();
    host_ = nullptr;
    volumePaths_.Clear();
    volumeStarts_.Clear();
    volumeSizes_.Clear();
    openVolume_ = -1;
    volumeReader_ = nullptr;
    memory_.Clear();
}

void LoadedArchive::UseMemory(const String& bytes) {
    // Clearing has to come first, since it also empties memory_.
    Clear();
    memory_ = bytes;
    size_ = memory_.Length();
}

int LoadedArchive::TryReadAt(int64 position, void* buffer, int32 count) {
    byte* out = static_cast<byte*>(buffer);
    if (!memory_.IsEmpty()) {
        if (count > 0) memcpy(out, memory_.CStr() + position, static_cast<size_t>(count));
        return 0;
    }
    if (position < inFile_ && count > 0) {
        int32 n = inFile_ - position < count ? static_cast<int32>(inFile_ - position) : count;
        if (!ReadFileAt(*file_, fileSize_, fileStart_ + position, out, n)) return kArchiveReadFailed;
        position += n;
        out += n;
        count -= n;
    }
    return count > 0 ? ReadFromVolume(position, out, count) : 0;
}

int LoadedArchive::ReadFromVolume(int64 position, byte* buffer, int32 count) {
    while (count > 0) {
        int32 v = volumeStarts_.Count() - 1;
        while (v > 0 && volumeStarts_[v] > position) --v;
        if (v < 0) return kCorruptVolume;
        const int64 content = volumeSizes_[v] - kVolumeHeaderSize;
        const int64 offset = position - volumeStarts_[v];
        if (offset < 0 || offset >= content) return kCorruptVolume;
        // The volume was there and whole when the archive was checked; one
        // that is gone or has another size now is no longer this
        // installer's.
        if (openVolume_ != v) {
            if (openVolume_ >= 0) host_->CloseVolume();
            openVolume_ = -1;
            int64 size = 0;
            volumeReader_ = host_->OpenVolume(volumePaths_[v], size);
            if (!volumeReader_ || size != volumeSizes_[v]) return kCorruptVolume;
            openVolume_ = v;
        }
        int32 n = content - offset < count ? static_cast<int32>(content - offset) : count;
        if (!volumeReader_->Seek(static_cast<int32>(kVolumeHeaderSize + offset)) || !volumeReader_->Read(buffer, n)) {
            return kCorruptVolume;
        }
        position += n;
        buffer += n;
        count -= n;
    }
    return 0;
}

// Sets up the archive for later reads and checks all of its bytes once, first those in the
// installer file and then those in the volumes. False means that a volume was not supplied,
// because the user cancelled or the host runs unattended; damage is reported instead. The archive
// keeps pointers to file and host, so both must outlive its use.
bool LoadArchive(const PayloadCursor& payload, DataReader& file, int64 fileSize, const PayloadSection& section,
                 const PayloadHeader& header, const InstallerSettings& settings, const String& installerFolder,
                 ArchiveHost& host, LoadedArchive& archive) {
    const int64 archiveSize = header.archiveSize;
    const int64 archiveOffset = header.ArchiveOffset();
    archive.Clear();
    archive.file_ = &file;
    archive.fileSize_ = fileSize;
    archive.fileStart_ = section.rawOffset + archiveOffset;
    archive.host_ = &host;
    archive.size_ = archiveSize;

    // The part in the installer file: inside the section as far as the
    // section's data reaches (the loader maps the same bytes), or behind it.
    int64 available = 0;
    if (!settings.archiveInFile) {
        if (archiveOffset > payload.Length()) ReportCorruptInstaller(kCorruptPayloadOverrun);
        // With 800 bytes of payload data and the archive at offset 300, 500 bytes are available.
        // An archive of 2000 bytes then needs 1500 from volumes, while one of 400 needs none,
        // thanks to the cut below.
        available = payload.Length() - archiveOffset;
    } else {
        available = fileSize - archiveOffset - section.rawOffset;
        if (available < 0) ReportCorruptInstaller(kCorruptPayloadOverrun);
    }
    if (available > archiveSize) available = archiveSize;
    // Must be set before the loop below, because ReadAt uses it to choose between the file and the
    // volumes, and no volumes are listed yet.
    archive.inFile_ = available;

    PayloadChecksummer sum;
    Sha256 digest;
    const bool checkDigest = settings.HasArchiveDigest();
    String piece;
    piece.SetLength(kArchiveCheckPiece);
    byte* bytes = reinterpret_cast<byte*>(piece.Data());
    for (int64 done = 0; done < available;) {
        int32 n = available - done < kArchiveCheckPiece ? static_cast<int32>(available - done) : kArchiveCheckPiece;
        archive.ReadAt(done, bytes, n);
        sum.Update(bytes, n);
        if (checkDigest) digest.Update(bytes, static_cast<size_t>(n));
        done += n;
    }

    // The rest lies in the volumes, each read once here while it is open.
    int64 remaining = archiveSize - available;
    int32 volumeNumber = kFirstVolumeFileNumber;
    // Two counters run side by side: volumeNumber goes into the file name and the prompt, while
    // expected is compared with the number stored at the start of the volume. They may start at
    // different values but advance together.
    uint32 expected = static_cast<uint32>(settings.firstVolumeNumber);
    while (remaining > 0) {
        // This stage moves the progress from 3 towards 20. With 500 of 1000 bytes still missing it
        // shows 3 + 500 * 17 / 1000 = 11. The division cannot be by zero, since remaining is above
        // 0 here.
        host.SetProgress(static_cast<int>(3 + (archiveSize - remaining) * 17 / archiveSize));
        String path = VolumePath(installerFolder, settings.volumeBaseName, volumeNumber);
        char drive = path.IsEmpty() ? ' ' : path.CharAt(0);
        int failures = 0;
        bool first = true;
        DataReader* volume = nullptr;
        int64 volumeSize = 0;
        for (;;) {
            // The first try is silent, so volumes already lying beside the installer need no
            // prompt.
            if (!first) {
                if (host.IsAutomatic()) return false;
                String text;
                // The wrong-disk line appears after two failed openings, or at once when a volume
                // opened but was not the expected one, which sets failures to 2.
                if (failures >= 2) {
                    text = LookUpString(settings, StringRow::WrongDisk);
                    text.Append("\r\n");
                }
                TextArg args[] = {TextArg(volumeNumber), TextArg(drive)};
                text.Append(FormatStringArgs(settings, StringRow::InsertDisk, args, 2));
                // Giving up takes two answers: Cancel here and then Yes to the question. Any other
                // answer tries the same path again.
                if (!host.AskOkCancel(text, LookUpString(settings, StringRow::NextDiskCaption)) &&
                    host.AskYesNo(LookUpString(settings, StringRow::CancelQuestion),
                                  LookUpString(settings, StringRow::QuestionCaption))) {
                    return false;
                }
            }
            first = false;
            volume = host.OpenVolume(path, volumeSize);
            if (!volume) {
                ++failures;
                continue;
            }
            byte number[kVolumeHeaderSize] = {0, 0, 0, 0};
            // A volume holding nothing but its header is refused too, so each accepted volume
            // lowers remaining by at least one byte and the outer loop ends.
            if (volumeSize <= kVolumeHeaderSize || !volume->Read(number, kVolumeHeaderSize) ||
                LoadLittle32(number) != expected) {
                host.CloseVolume();
                failures = 2;
                continue;
            }
            break;
        }
        int64 content = volumeSize - kVolumeHeaderSize;
        // A volume longer than the bytes still missing would overrun the
        // archive: it does not belong to this installer.
        if (content > remaining) ReportCorruptInstaller(kCorruptVolume);
        // The header has just been read, so the reads go on from the first content byte without a
        // seek.
        for (int64 done = 0; done < content;) {
            int32 n = content - done < kArchiveCheckPiece ? static_cast<int32>(content - done) : kArchiveCheckPiece;
            if (!volume->Read(bytes, n)) ReportCorruptInstaller(kCorruptVolume);
            sum.Update(bytes, n);
            if (checkDigest) digest.Update(bytes, static_cast<size_t>(n));
            done += n;
        }
        host.CloseVolume();
        archive.volumePaths_.Append(path);
        // The start is the number of archive bytes placed so far, so remaining may only be lowered
        // afterwards. For 2000 bytes with 500 in the file, the first volume starts at 500; if it
        // holds 800, the next starts at 1300.
        archive.volumeStarts_.Append(archiveSize - remaining);
        archive.volumeSizes_.Append(volumeSize);
        remaining -= content;
        ++expected;
        ++volumeNumber;
    }

    host.WaitMinimumMessageTime();
    host.SetProgressMessage(StringRow::ProgressChecking);
    host.SetProgress(21);
    // The checksum covers the file part and the volumes as one run of bytes, so it can be compared
    // only now. The SHA-256 digest, when the settings carry one, is an additional test and fails
    // with the same code.
    if (sum.Finish() != header.archiveChecksum) ReportCorruptInstaller(kCorruptArchiveChecksum);
    if (checkDigest) {
        byte value[Sha256::DigestSize];
        digest.Finish(value);
        if (!settings.ArchiveDigestMatches(value)) ReportCorruptInstaller(kCorruptArchiveChecksum);
    }
    host.WaitMinimumMessageTime();
    host.SetProgressMessage(StringRow::ProgressTitle);
    host.SetProgress(25);
    return true;
}
