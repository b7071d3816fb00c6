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
// patch) are written under the same conditions. The extension's records
// (settings.extension, added with SettingsExtension::Add) follow the end
// marker, and the flag SettingsExtension is written set exactly when there
// are any.
String WriteSettingsBlock(const InstallerSettings& settings);

// The header words and the size table.
String WritePayloadHeader(const PayloadHeader& header);

// The bytes of one unit: the record with the content, behind its 4-byte
// length.
String EncodeFileUnit(const ArchiveFileRecord& record, const void* data, int32 size);

// The same unit in three pieces, for contents read piece by piece: the head
// (length, name, kind, flags, attributes) for `size` content bytes, the
// content, then the tail that starts with the content's checksum.
String EncodeFileUnitHead(const ArchiveFileRecord& record, int32 size);
String EncodeFileUnitTail(const ArchiveFileRecord& record, uint32 contentChecksum);

// The 8 bytes in front of each stored block of the archive: its length and
// the checksum of its stored bytes.
const int32 kArchiveBlockFrameSize = 8;
void WriteArchiveBlockFrame(const void* stored, int32 size, char frame[kArchiveBlockFrameSize]);

// Cuts the stream of units into blocks of at most blockSize decoded bytes,
// never splitting a unit's length field, and writes each block as stored
// length, checksum and stored bytes. With an encoder the stored bytes are
// its output (a compressed block), else the plain bytes.
//
// With a sink instead, the writer keeps no archive: each block's decoded
// bytes are handed over in order as soon as the block is full (the sink may
// take the String's buffer), and storing them is the sink's business.
class ArchiveWriter {
public:
    typedef void (*BlockEncoder)(const char* data, int32 size, String& out, void* context);
    typedef void (*BlockSink)(String& plain, void* context);

    ArchiveWriter(int32 blockSize, BlockEncoder encoder, void* context);
    ArchiveWriter(int32 blockSize, BlockSink sink, void* context);

    void AddUnit(const String& unit);
    // A unit in pieces: BeginUnit, then its bytes (length field first) in
    // one or more AddBytes.
    void BeginUnit();
    void AddBytes(const char* data, int32 size);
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
    BlockEncoder encoder_ = nullptr;
    BlockSink sink_ = nullptr;
    void* context_;
    String pending_;
    String archive_;
    int64 unitBytes_ = 0;
};
