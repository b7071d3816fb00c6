// The writing side of the payload format, kept next to the readers so that
// both follow one description: the settings block in field order, the
// payload header, and the archive of file records cut into blocks. The
// builder uses it to make installers; tests use it to make exact inputs for
// the readers. Compression is handed in by the caller (the installer itself
// has only the decoder).
#pragma once

#include "core/String.h"
#include "format/InstallerSettings.h"
#include "format/PayloadFormat.h"

// The settings block exactly as ReadInstallerSettings reads it (before
// compression and scrambling). Fields the reader skips under a flag or an
// earlier value (subtitle, master product, transparent index, uninstaller
// patch) are written under the same conditions.
String WriteSettingsBlock(const InstallerSettings& settings);

// The header words and the size table.
String WritePayloadHeader(const PayloadHeader& header);

// The bytes of one unit: the record with the content, behind its 4-byte
// length.
String EncodeFileUnit(const ArchiveFileRecord& record, const void* data, int32 size);

// Cuts the stream of units into blocks of at most blockSize decoded bytes,
// never splitting a unit's length field, and writes each block as stored
// length, checksum and stored bytes. With an encoder the stored bytes are
// its output (a compressed block), else the plain bytes.
class ArchiveWriter {
public:
    typedef void (*BlockEncoder)(const char* data, int32 size, String& out, void* context);

    ArchiveWriter(int32 blockSize, BlockEncoder encoder, void* context);

    void AddUnit(const String& unit);
    // Writes the last, partial block.
    void Finish();

    const String& Archive() const { return archive_; }
    String& Archive() { return archive_; }
    // Decoded bytes taken in so far (for progress displays).
    int64 UnitBytes() const { return unitBytes_; }

private:
    void WriteBlock(const char* data, int32 size);
    void FlushPending();

    int32 blockSize_;
    BlockEncoder encoder_;
    void* context_;
    String pending_;
    String archive_;
    int64 unitBytes_ = 0;
};
