// Blocks, units and file records of the archive.
#include "format/ArchiveReader.h"

#include "core/BlockCodec.h"
#include "format/PayloadContainer.h"

ArchiveReader::ArchiveReader(const PayloadCursor& archive, const PayloadHeader& header,
                             const InstallerSettings& settings)
    : archive_(archive),
      header_(header),
      verifyChecksums_(settings.Has(SettingsFlag::VerifyChecksums)),
      compressed_(settings.Has(SettingsFlag::CompressedArchive)) {
    // Block lengths are checked against what remains before reading; a block
    // header cut off by the archive's end counts the same as a block that is
    // too long.
    archive_.SetOverrunCode(kCorruptArchiveBlockLength);
}

void ArchiveReader::ReadBlock() {
    if (blockRoutine_) blockRoutine_();
    if (!archive_.Has(8)) ReportCorruptInstaller(kCorruptArchiveBlockLength);
    int32 storedLength = archive_.ReadInt();
    uint32 checksum = archive_.ReadWord();
    if (storedLength <= 0) ReportCorruptInstaller(kCorruptArchiveEmptyBlock);
    if (!archive_.Has(storedLength) || storedLength > String::ToEnd - 2) {
        ReportCorruptInstaller(kCorruptArchiveBlockLength);
    }
    // The block is checked and decoded where it lies in the payload; only
    // its decoded bytes are copied.
    const char* stored = reinterpret_cast<const char*>(archive_.Current());
    archive_.Skip(storedLength);
    if (verifyChecksums_ && PayloadChecksum(stored, storedLength) != checksum) {
        ReportCorruptInstaller(kCorruptArchiveBlockChecksum);
    }
    String decompressed;
    if (compressed_ && !BlockCodec::DecompressBytes(stored, storedLength, decompressed)) {
        ReportCorruptInstaller(kCorruptArchiveBlock);
    }
    const char* bytes = compressed_ ? decompressed.CStr() : stored;
    int32 length = compressed_ ? decompressed.Length() : storedLength;
    // Drop what was read already before appending.
    if (position_ > 0) {
        decoded_.Erase(0, position_);
        position_ = 0;
    }
    if (static_cast<int64>(decoded_.Length()) + length > String::ToEnd - 2) {
        ReportCorruptInstaller(kCorruptArchiveUnit);
    }
    decoded_.Append(bytes, length);
}

void ArchiveReader::Need(int64 n) {
    while (static_cast<int64>(decoded_.Length()) - position_ < n) {
        if (archive_.Remaining() == 0) ReportCorruptInstaller(kCorruptArchiveUnit);
        ReadBlock();
    }
}

bool ArchiveReader::Next(ArchiveFileRecord& record, const char*& content, int32& size) {
    if (index_ >= header_.fileCount) {
        if (archive_.Remaining() > 0) ReportCorruptInstaller(kCorruptArchiveLeftover);
        if (decoded_.Length() - position_ > 0) ReportCorruptInstaller(kCorruptDecodedLeftover);
        return false;
    }
    // The unit's length lies inside one block: it is taken from the block at
    // hand, or from the next block when the one at hand is used up.
    if (decoded_.Length() - position_ == 0) Need(1);
    if (decoded_.Length() - position_ < 4) ReportCorruptInstaller(kCorruptArchiveUnit);
    int32 unitLength = decoded_.Int32At(position_);
    if (unitLength < 0) ReportCorruptInstaller(kCorruptArchiveUnit);
    position_ += 4;
    Need(unitLength);
    PayloadCursor unit(decoded_.CStr() + position_, unitLength);
    unit.SetOverrunCode(kCorruptArchiveUnit);
    position_ += unitLength;

    const int32 i = index_++;
    record.name = unit.ReadText();
    if (record.name.IsEmpty()) ReportCorruptInstaller(kCorruptEmptyFileName);
    record.kind = unit.ReadWord();
    record.flags = unit.ReadWord();
    record.attributes = unit.ReadWord();
    size = header_.fileSizes[i];
    if (size < 0) ReportCorruptInstaller(kCorruptNegativeFileSize);
    if (size > kMaxFileSize) ReportCorruptInstaller(kCorruptFileTooLarge);
    if (!unit.Has(size)) ReportCorruptInstaller(kCorruptArchiveUnit);
    content = reinterpret_cast<const char*>(unit.Current());
    unit.Skip(size);
    uint32 checksum = unit.ReadWord();
    if (PayloadChecksum(content, size) != checksum) ReportCorruptInstaller(kCorruptFileChecksum);
    record.time.year = unit.ReadInt();
    record.time.month = unit.ReadInt();
    record.time.day = unit.ReadInt();
    record.time.hour = unit.ReadInt();
    record.time.minute = unit.ReadInt();
    record.time.second = unit.ReadInt();
    record.description = unit.ReadText();
    record.shortcutIcon.Clear();
    if (record.flags & ArchiveFlag::Shortcuts) record.shortcutIcon = unit.ReadText();
    record.shortcutArguments = unit.ReadText();
    record.destination = unit.ReadText();
    record.shortcutWorkingFolder = unit.ReadText();
    return true;
}
