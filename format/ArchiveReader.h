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
//
// With a DecodeThread (DecodeAhead), the next block is read, checked and
// decoded on that thread while the caller works on the files of the block
// before: one block ahead, into the same buffer behind the bytes in use,
// so that memory grows by that one block. What the thread finds wrong is
// handed back and reported here, when the reading comes to that block:
// the same code at the same point as without the thread.
#pragma once

#include "core/ByteSource.h"
#include "core/String.h"
#include "core/ZstdDecoder.h"
#include "format/ArchiveCodec.h"
#include "format/DecodeThread.h"
#include "format/InstallerSettings.h"
#include "format/PayloadCursor.h"
#include "format/PayloadFormat.h"

class UnitStream;

// A read of the archive that failed for want of the installer file's
// bytes rather than because of what they hold: "Error code 2: failed to
// read archive data".
const int kArchiveReadFailed = -1;

// The archive's stored bytes, read by position.
class ArchiveInput {
public:
    virtual ~ArchiveInput() {}
    virtual int64 Size() const = 0;
    // Copies count bytes from position (inside Size()): 0, or what went
    // wrong (kArchiveReadFailed or a corrupt-installer code). Called on
    // the decoding thread too, never at the same time as on the reading one.
    virtual int TryReadAt(int64 position, void* buffer, int32 count) = 0;
    // The same; a read that fails ends the process with its message.
    void ReadAt(int64 position, void* buffer, int32 count);
};

// Ends the process for what TryReadAt or the decoding found.
[[noreturn]] void ReportArchiveFailure(int failure);

// An archive that lies whole in memory the caller keeps.
class MemoryArchiveInput : public ArchiveInput {
public:
    MemoryArchiveInput() {}
    MemoryArchiveInput(const void* start, int64 length) { Reset(start, length); }
    void Reset(const void* start, int64 length);
    int64 Size() const override { return length_; }
    int TryReadAt(int64 position, void* buffer, int32 count) override;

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
    // The same; null when the size cannot be had.
    byte* TryReserve(int64 size, int64 keep);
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

    // Decodes the next block on `thread` while the caller works on the
    // current one. Call before the first Next; the thread is told to end
    // when the reader goes. Without a call, or when the thread cannot be
    // started, every block is decoded on the calling thread.
    void DecodeAhead(DecodeThread& thread);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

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

    // The block taken last: where it is, and where its decoded bytes are.
    struct BlockStart {
        int64 position = 0;     // of the stored block in the input
        int64 streamStart = 0;  // of its decoded bytes in the stream
        int32 windowStart = 0;  // of its decoded bytes in the buffer
        int32 history = 0;      // bytes before them that it refers to
    };
    // A stored block checked and (unless it is stored as it is) read.
    struct LoadedBlock {
        int64 position = 0;
        int32 storedLength = 0;
        uint32 checksum = 0;
        int32 length = 0;  // decoded
    };
    // Reading and decoding one block into a buffer, on the decoding thread
    // or on the reader's own. The reader fills in the first part while the
    // thread is idle; whoever runs it fills in the rest.
    struct Job {
        byte* base = nullptr;  // the buffer
        int64 room = 0;        // its capacity
        int64 offset = 0;      // where the decoded bytes go (the history before them)
        int64 position = 0;    // of the stored block
        int64 before = 0;      // decoded bytes of the stream before the block
        LoadedBlock block;
        int32 history = 0;
        bool loaded = false;     // stored_ holds the block
        bool needsRoom = false;  // it did not fit: block.length tells how much it needs
        bool given = false;      // handed to the thread, not yet waited for
        bool ready = false;      // started (or done), not yet taken
        int damage = 0;          // what was found wrong, or 0
    };
    // Decoded bytes of consecutive blocks: the reader's window, and the
    // replay of a unit that was not kept.
    struct Stream {
        ReusedBuffer buffer;
        int32 length = 0;         // decoded bytes held
        int64 inputPosition = 0;  // of the next stored block
        int64 decodedTotal = 0;   // stream position of the end of those bytes
        int32 largest = 0;        // the longest block so far: the room left ahead
        BlockStart newest;
        Job job;
    };

    int32 Available() const { return window_.length - position_; }
    // Makes at least n decoded bytes available after the read position.
    void Need(int64 n);
    void ReadBlock();
    // Checks the stored block at position and reads it into stored_ (unless
    // it is stored as it is); finds its decoded length. 0 or what is wrong.
    int LoadBlock(int64 position, LoadedBlock& block);
    // Decodes the loaded block to base + offset (room for it there), the
    // history bytes before that position being its history.
    int DecodeInto(const LoadedBlock& block, byte* base, int64 offset, int64 history);
    int64 RoomFor(int64 length) const;
    // The job's work: load (unless loaded), then decode when it fits.
    void RunJob(Job& job);
    static void ThreadRoutine(void* reader);
    // Drops the stream's bytes before `keep` from its end; the caller moves
    // its positions by the returned count.
    int32 Compact(Stream& stream, int32 keep);
    // Sets up the job for the stream's next block behind its bytes and
    // starts it.
    void GiveJob(Stream& stream);
    // Makes room for size bytes in the stream's buffer and starts the job:
    // on the thread when there is one, else here and now.
    void StartJob(Stream& stream, int64 size);
    // Waits for a job handed over.
    void WaitForJob(Job& job);
    // Takes the stream's next block: done ahead, or done now. 0 or what is
    // wrong.
    int TakeBlock(Stream& stream);
    // Waits for whatever the thread is doing, so that the reader may use
    // stored_, the decoder and the input itself.
    void Park();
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
    int64 largestHistory_ = 0;  // the longest history a block of the codec may have
    StoredTextConverter textToUtf8_;
    ReusedBuffer stored_;
    Stream window_;  // decoded bytes not yet used, and the history
    int32 position_ = 0;  // read position in the window; never before newest
    Stream replay_;               // a streamed unit's blocks, decoded again
    ReusedBuffer replayHistory_;  // the history of its first block
    DecodeThread* thread_ = nullptr;  // null: no decoding ahead
    Job* threadJob_ = nullptr;        // the job the thread runs
    bool threadStop_ = false;
    int32 wholeUnitLimit_ = kDefaultWholeUnitLimit;
    int32 index_ = 0;
    const char* keptContent_ = nullptr;
    MemoryBytes keptBytes_{nullptr, 0};
    StreamedContent streamed_{*this};
    BlockRoutine blockRoutine_ = nullptr;
    int64 bufferPeak_ = 0;
    int64 storedCapacity_ = 0;  // as last seen while the thread was idle
};
