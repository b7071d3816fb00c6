// Reading the archive of the product's files: a sequence of blocks (stored
// length, block checksum, stored bytes), whose decoded bytes form a stream
// of units (a 4-byte length and that many bytes), one unit per file record.
// The reader hands out the records in archive order with their content and
// checks everything it reads: block lengths, block checksums (with
// VerifyChecksums), decompression (with CompressedArchive), unit bounds, the
// record name, the content checksum, and that nothing is left over at the
// end. Failures end in ReportCorruptInstaller.
#pragma once

#include "core/String.h"
#include "format/InstallerSettings.h"
#include "format/PayloadCursor.h"
#include "format/PayloadFormat.h"

class ArchiveReader {
public:
    // archive: the joined archive (LoadArchive's cursor), read from its
    // current position.
    ArchiveReader(const PayloadCursor& archive, const PayloadHeader& header, const InstallerSettings& settings);

    // The next file record; its content stays valid until the next call.
    // After the last file (fileCount of them) returns false, once the
    // archive and the decoded bytes have been checked for leftovers.
    bool Next(ArchiveFileRecord& record, const char*& content, int32& size);

    // Index of the record returned last (0-based).
    int32 Index() const { return index_ - 1; }

    // A routine run before each block is read (the installer shows a status
    // message there); none by default.
    typedef void (*BlockRoutine)();
    void SetBlockRoutine(BlockRoutine routine) { blockRoutine_ = routine; }

private:
    // Makes at least n decoded bytes available after the read position.
    void Need(int64 n);
    void ReadBlock();

    PayloadCursor archive_;
    const PayloadHeader& header_;
    bool verifyChecksums_;
    bool compressed_;
    String decoded_;
    int32 position_ = 0;  // read position in decoded_
    int32 index_ = 0;
    BlockRoutine blockRoutine_ = nullptr;
};
