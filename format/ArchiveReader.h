// Reading the archive of the product's files: a sequence of blocks (stored
// length, block checksum, stored bytes), whose decoded bytes form a stream
// of units (a 4-byte length and that many bytes), one unit per file record.
// The reader hands out the records in archive order with their content and
// checks everything it reads: block lengths, block checksums (with
// VerifyChecksums), decompression (with CompressedArchive, by the codec the
// settings name: format/ArchiveCodec.h), unit bounds, the record name, the
// content checksum, and that nothing is left over at the end. Failures end
// in ReportCorruptInstaller; a block that does not decode is
// kCorruptArchiveBlock whatever its codec.
//
// Memory stays bounded whatever the archive's size: the stored bytes are
// read one block at a time through an ArchiveInput, and a unit larger than
// the whole-unit limit is not kept. Its record is read in passing while its
// content is checked against the content checksum; the content is decoded
// again, block by block, each time it is delivered. Under a chained zstd
// archive the decoded bytes before each block that its frame refers to
// (its history, at most a window with the block) are kept back, and for a
// unit that is not kept the history of its first block is copied aside, so
// that the unit can be decoded again from there.
#pragma once

#include "core/ByteSource.h"
#include "core/String.h"
#include "core/ZstdDecoder.h"
#include "format/ArchiveCodec.h"
#include "format/InstallerSettings.h"
#include "format/PayloadCursor.h"
#include "format/PayloadFormat.h"

class UnitStream;

// The archive's stored bytes, read by position.
class ArchiveInput {
public:
    virtual ~ArchiveInput() {}
    virtual int64 Size() const = 0;
    // Copies count bytes from position (inside Size()). A read that fails
    // ends the process with its message; it does not return.
    virtual void ReadAt(int64 position, void* buffer, int32 count) = 0;
};

// An archive that lies whole in memory the caller keeps.
class MemoryArchiveInput : public ArchiveInput {
public:
    MemoryArchiveInput() {}
    MemoryArchiveInput(const void* start, int64 length) { Reset(start, length); }
    void Reset(const void* start, int64 length);
    int64 Size() const override { return length_; }
    void ReadAt(int64 position, void* buffer, int32 count) override;

private:
    const byte* start_ = nullptr;
    int64 length_ = 0;
};

// A grow-only heap buffer that is reused for block after block.
class ReusedBuffer {
public:
    ReusedBuffer() {}
    ~ReusedBuffer();
    ReusedBuffer(const ReusedBuffer&) = delete;
    ReusedBuffer& operator=(const ReusedBuffer&) = delete;
    // Makes room for size bytes, keeping the first `keep` bytes; a size
    // that cannot be had is reported as damage with `code`.
    byte* Reserve(int64 size, int64 keep, int code);
    byte* Data() const { return data_; }
    int64 Capacity() const { return capacity_; }

private:
    byte* data_ = nullptr;
    int64 capacity_ = 0;
};

class ArchiveReader {
public:
    // input: the joined archive (LoadArchive's LoadedArchive), read from its
    // first byte. It must outlive the reader.
    ArchiveReader(ArchiveInput& input, const PayloadHeader& header, const InstallerSettings& settings);
    // An archive in memory (tests, fuzzing): the cursor's bytes from its
    // current position.
    ArchiveReader(const PayloadCursor& archive, const PayloadHeader& header, const InstallerSettings& settings);

    // The next file record and its content, valid until the next call; the
    // content checksum has been checked. The record's texts are UTF-8 (those
    // of a payload without SettingsFlag::Utf8Texts converted with the
    // settings' storedTextToUtf8). After the last file (fileCount of
    // them) returns false, once the archive and the decoded bytes have been
    // checked for leftovers.
    bool Next(ArchiveFileRecord& record, ByteSource*& content);
    // The same for a reader whose units are all kept whole: the content as
    // one range (tests and tools that look at it directly). A unit over the
    // limit gives a null pointer with its size.
    bool Next(ArchiveFileRecord& record, const char*& content, int32& size);

    // Index of the record returned last (0-based).
    int32 Index() const { return index_ - 1; }

    // Units up to this many bytes are kept whole in memory; larger ones are
    // decoded again for each delivery of their content.
    void SetWholeUnitLimit(int32 limit) { wholeUnitLimit_ = limit; }
    static const int32 kDefaultWholeUnitLimit = 16 << 20;

    // A routine run before each block is read (the installer shows a status
    // message there); none by default.
    typedef void (*BlockRoutine)();
    void SetBlockRoutine(BlockRoutine routine) { blockRoutine_ = routine; }

    // The most memory the reader's buffers have held at once, in bytes.
    int64 BufferPeak() const { return bufferPeak_; }

private:
    friend class UnitStream;

    // The content of a unit that was not kept: decoded again from the block
    // where it starts, and checked again against its checksum.
    class StreamedContent : public ByteSource {
    public:
        explicit StreamedContent(ArchiveReader& reader) : reader_(reader) {}
        int32 Size() const override { return size_; }
        bool Deliver(ByteSink& sink) override;
        bool Damaged() const override { return damaged_; }

    private:
        friend class ArchiveReader;
        ArchiveReader& reader_;
        int64 blockPosition_ = 0;  // the stored block the decoding starts with
        int64 streamStart_ = 0;    // where its decoded bytes start in the stream
        int64 offset_ = 0;         // where the content starts in them (may be past them)
        int32 history_ = 0;        // the block's history, in reader_.replayHistory_
        int32 size_ = 0;
        uint32 checksum_ = 0;
        bool damaged_ = false;
    };

    // The block read last: where it is, and where its decoded bytes are.
    struct BlockStart {
        int64 position = 0;     // of the stored block in the input
        int64 streamStart = 0;  // of its decoded bytes in the stream
        int32 windowStart = 0;  // of its decoded bytes in the window
        int32 history = 0;      // bytes before them that it refers to
    };
    // A stored block checked and (unless it is stored as it is) read.
    struct LoadedBlock {
        int64 position;
        int32 storedLength;
        uint32 checksum;
        int32 length;  // decoded
    };

    int32 Available() const { return windowLength_ - position_; }
    // Makes at least n decoded bytes available after the read position.
    void Need(int64 n);
    void ReadBlock();
    // Checks the stored block at position and reads it into stored_ (unless
    // it is stored as it is); finds its decoded length.
    LoadedBlock LoadBlock(int64 position);
    // Decodes the loaded block to `out` + keep (growing `out`), the history
    // bytes before that position being its history.
    void DecodeBlock(const LoadedBlock& block, ReusedBuffer& out, int64 keep, int64 history);
    bool NextUnit(ArchiveFileRecord& record, int32& size);
    void ReadStreamedUnit(ArchiveFileRecord& record, int32 unitLength, int32& size);
    void NoteBuffers();
    void ConvertTexts(ArchiveFileRecord& record) const;

    MemoryArchiveInput memory_;
    ArchiveInput& input_;
    const PayloadHeader& header_;
    bool verifyChecksums_;
    ArchiveCodec codec_;
    ZstdDecoder zstd_;
    StoredTextConverter textToUtf8_;
    int64 inputPosition_ = 0;
    int64 decodedTotal_ = 0;  // bytes of the stream decoded so far
    ReusedBuffer stored_;
    ReusedBuffer window_;  // decoded bytes not yet used, and the history
    int32 windowLength_ = 0;
    int32 position_ = 0;  // read position in the window; never before newest_
    BlockStart newest_;
    ReusedBuffer replay_;         // a streamed unit's blocks, decoded again
    ReusedBuffer replayHistory_;  // the history of its first block
    int32 wholeUnitLimit_ = kDefaultWholeUnitLimit;
    int32 index_ = 0;
    const char* keptContent_ = nullptr;
    MemoryBytes keptBytes_{nullptr, 0};
    StreamedContent streamed_{*this};
    BlockRoutine blockRoutine_ = nullptr;
    int64 bufferPeak_ = 0;
};
