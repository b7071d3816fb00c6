// Blocks, units and file records of the archive.
#include "format/ArchiveReader.h"

#include <string.h>

#include "core/BlockCodec.h"
#include "core/LittleEndian.h"
#include "core/Memory.h"
#include "core/ZstdDecoder.h"
#include "format/PayloadContainer.h"

// ---------------------------------------------------------------------------
// Inputs and buffers

void MemoryArchiveInput::Reset(const void* start, int64 length) {
    // A null start makes an empty input whatever length says, so Size() is 0 and DecodeBlockAt
    // stops at its length check before it reads. The bytes are not copied.
    start_ = static_cast<const byte*>(start);
    length_ = start_ ? length : 0;
}

int MemoryArchiveInput::TryReadAt(int64 position, void* buffer, int32 count) {
    if (count > 0) memcpy(buffer, start_ + position, static_cast<size_t>(count));
    return 0;
}

ReusedBuffer::~ReusedBuffer() { FreeBytes(data_); }

byte* ReusedBuffer::Reserve(int64 size, int64 keep, int code) {
    byte* data = TryReserve(size, keep);
    if (!data) ReportCorruptInstaller(code);
    return data;
}

byte* ReusedBuffer::TryReserve(int64 size, int64 keep) {
    if (data_ && size <= capacity_) return data_;
    // Grown by half again, so that a run of slightly larger blocks does not
    // move the kept bytes every time; never empty, so that even nothing has
    // a place.
    int64 wanted = size + size / 2;
    if (wanted > String::ToEnd) wanted = size;
    if (wanted < 16) wanted = 16;
    byte* grown = static_cast<byte*>(TryReallocateBytes(nullptr, static_cast<size_t>(wanted)));
    if (!grown) return nullptr;
    if (keep > 0) memcpy(grown, data_, static_cast<size_t>(keep));
    FreeBytes(data_);
    data_ = grown;
    capacity_ = wanted;
    return data_;
}

// ---------------------------------------------------------------------------
// Blocks

namespace {

// A block read again that no longer fits the bytes before it: the archive
// changed since it was read.
const int kReplayChanged = -2;

}  // namespace

ArchiveReader::ArchiveReader(ArchiveInput& input, const PayloadHeader& header, const InstallerSettings& settings)
    : input_(input),
      header_(header),
      verifyChecksums_(settings.Has(SettingsFlag::VerifyChecksums)),
      codec_(ArchiveCodecOf(settings)),
      textToUtf8_(settings.storedTextToUtf8) {
    largestHistory_ = codec_.HistoryOf(codec_.window / 2, codec_.window);
}

ArchiveReader::ArchiveReader(const PayloadCursor& archive, const PayloadHeader& header,
                             const InstallerSettings& settings)
    : memory_(archive.Current(), archive.Remaining()),
      input_(memory_),
      header_(header),
      verifyChecksums_(settings.Has(SettingsFlag::VerifyChecksums)),
      codec_(ArchiveCodecOf(settings)),
      textToUtf8_(settings.storedTextToUtf8) {
    largestHistory_ = codec_.HistoryOf(codec_.window / 2, codec_.window);
}

ArchiveReader::~ArchiveReader() {
    if (!thread_) return;
    Park();
    threadStop_ = true;
    thread_->GiveWork();
    thread_->Join();
}

void ArchiveReader::DecodeAhead(DecodeThread& thread) {
    if (thread_) return;
    // Set before the start: the thread reads it from its first instruction.
    thread_ = &thread;
    if (!thread.Start(ThreadRoutine, this)) thread_ = nullptr;
}

void ArchiveReader::ThreadRoutine(void* argument) {
    ArchiveReader& reader = *static_cast<ArchiveReader*>(argument);
    for (;;) {
        reader.thread_->WaitForWork();
        if (reader.threadStop_) return;
        reader.RunJob(*reader.threadJob_);
    }
}

int ArchiveReader::LoadBlock(int64 position, LoadedBlock& block) {
    // Block lengths are checked against what remains before reading; a block
    // header cut off by the archive's end counts the same as a block that is
    // too long.
    const int64 remaining = input_.Size() - position;
    if (remaining < 8) return kCorruptArchiveBlockLength;
    byte head[8];
    if (int failure = input_.TryReadAt(position, head, 8)) return failure;
    block.position = position;
    block.storedLength = static_cast<int32>(LoadLittle32(head));
    block.checksum = LoadLittle32(head + 4);
    if (block.storedLength <= 0) return kCorruptArchiveEmptyBlock;
    if (block.storedLength > remaining - 8 || block.storedLength > String::ToEnd - 2) {
        return kCorruptArchiveBlockLength;
    }
    block.length = block.storedLength;
    if (codec_.kind == ArchiveCodecKind::Stored) return 0;
    byte* stored = stored_.TryReserve(block.storedLength, 0);
    if (!stored) return kCorruptArchiveBlock;
    if (int failure = input_.TryReadAt(position + 8, stored, block.storedLength)) return failure;
    if (verifyChecksums_ && PayloadChecksum(stored, block.storedLength) != block.checksum) {
        return kCorruptArchiveBlockChecksum;
    }
    if (codec_.kind == ArchiveCodecKind::Classic) {
        block.length = BlockCodec::DecodedSize(stored, block.storedLength);
    } else {
        const int64 size = ZstdDecoder::ContentSize(stored, block.storedLength);
        block.length = size <= String::ToEnd - 2 ? static_cast<int32>(size) : -1;
    }
    return block.length < 0 ? kCorruptArchiveBlock : 0;
}

int64 ArchiveReader::RoomFor(int64 length) const {
    return codec_.kind == ArchiveCodecKind::Classic ? length + BlockCodec::kDecodeSlack : length;
}

int ArchiveReader::DecodeInto(const LoadedBlock& block, byte* base, int64 offset, int64 history) {
    byte* target = base + offset;
    const int32 length = block.length;
    switch (codec_.kind) {
    case ArchiveCodecKind::Stored:
        if (int failure = input_.TryReadAt(block.position + 8, target, length)) return failure;
        if (verifyChecksums_ && PayloadChecksum(target, length) != block.checksum) return kCorruptArchiveBlockChecksum;
        return 0;
    case ArchiveCodecKind::Classic:
        return BlockCodec::DecompressInto(stored_.Data(), block.storedLength, target) ? 0 : kCorruptArchiveBlock;
    case ArchiveCodecKind::Zstd:
        return zstd_.Decode(stored_.Data(), block.storedLength, target, length, history, codec_.window) == length
                   ? 0
                   : kCorruptArchiveBlock;
    }
    return kCorruptArchiveBlock;
}

void ArchiveReader::RunJob(Job& job) {
    job.needsRoom = false;
    if (!job.loaded) {
        job.damage = LoadBlock(job.position, job.block);
        if (job.damage) return;
        job.loaded = true;
        job.history = static_cast<int32>(codec_.HistoryOf(job.block.length, job.before));
        // The history must lie in the buffer before the block (it always
        // does for the reader's window; a replay whose blocks changed since
        // they were read does not).
        if (job.history > job.offset) {
            job.damage = kReplayChanged;
            return;
        }
    }
    if (job.offset + job.block.length > String::ToEnd - 2) {
        job.damage = kCorruptArchiveUnit;
        return;
    }
    if (job.offset + RoomFor(job.block.length) > job.room) {
        job.needsRoom = true;
        return;
    }
    job.damage = DecodeInto(job.block, job.base, job.offset, job.history);
    job.loaded = false;
}

int32 ArchiveReader::Compact(Stream& stream, int32 keep) {
    const int32 drop = stream.length - keep;
    if (drop > 0 && keep > 0) memmove(stream.buffer.Data(), stream.buffer.Data() + drop, static_cast<size_t>(keep));
    if (drop > 0) stream.length = keep;
    return drop > 0 ? drop : 0;
}

void ArchiveReader::GiveJob(Stream& stream) {
    Job& job = stream.job;
    job.position = stream.inputPosition;
    job.before = stream.decodedTotal;
    job.offset = stream.length;
    job.loaded = false;
    job.damage = 0;
    // Room for a block as long as the longest so far; a longer one comes
    // back for more.
    StartJob(stream, stream.length + RoomFor(stream.largest));
}

void ArchiveReader::StartJob(Stream& stream, int64 size) {
    Job& job = stream.job;
    job.ready = true;
    // The thread is idle: the buffer may move.
    job.base = stream.buffer.TryReserve(size, stream.length);
    job.room = stream.buffer.Capacity();
    NoteBuffers();
    if (!job.base) {
        job.damage = kCorruptArchiveBlock;
    } else if (thread_) {
        threadJob_ = &job;
        job.given = true;
        thread_->GiveWork();
    } else {
        RunJob(job);
    }
}

void ArchiveReader::WaitForJob(Job& job) {
    if (!job.given) return;
    job.given = false;
    // A thread that crashed did not decode the block.
    if (!thread_->WaitUntilDone()) {
        job.damage = kCorruptArchiveBlock;
        job.needsRoom = false;
    }
    NoteBuffers();
}

void ArchiveReader::Park() {
    WaitForJob(window_.job);
    WaitForJob(replay_.job);
}

int ArchiveReader::TakeBlock(Stream& stream) {
    Job& job = stream.job;
    if (!job.ready) GiveJob(stream);
    for (;;) {
        WaitForJob(job);
        if (job.damage || !job.needsRoom) break;
        StartJob(stream, job.offset + RoomFor(job.block.length));
    }
    job.ready = false;
    if (job.damage) return job.damage;
    const LoadedBlock& block = job.block;
    stream.newest.position = block.position;
    stream.newest.streamStart = stream.decodedTotal;
    stream.newest.windowStart = static_cast<int32>(job.offset);
    stream.newest.history = job.history;
    stream.length = static_cast<int32>(job.offset) + block.length;
    stream.decodedTotal += block.length;
    stream.inputPosition = block.position + 8 + static_cast<int64>(block.storedLength);
    if (block.length > stream.largest) stream.largest = block.length;
    NoteBuffers();
    return 0;
}

void ArchiveReader::ReadBlock() {
    if (blockRoutine_) blockRoutine_();
    Stream& window = window_;
    if (!window.job.ready) {
        // What was read already goes, but for the new block's history; the
        // rest moves to the front.
        const int32 left = window.length - position_;
        const int32 history = largestHistory_ < window.length ? static_cast<int32>(largestHistory_) : window.length;
        const int32 drop = Compact(window, left > history ? left : history);
        position_ -= drop;
    }
    if (int damage = TakeBlock(window)) ReportArchiveFailure(damage == kReplayChanged ? kCorruptArchiveBlock : damage);
    if (!thread_ || window.inputPosition >= input_.Size()) return;
    // The next block, while the caller works on this one, behind the bytes
    // in use. They move to the front only when there is no room behind
    // them: everything from the read position, and the new block's own
    // history (a unit that is not kept copies it aside when it is met).
    if (window.length + RoomFor(window.largest) > window.buffer.Capacity()) {
        int32 keep = window.length - position_;
        const int32 fromNewest = window.length - (window.newest.windowStart - window.newest.history);
        if (fromNewest > keep) keep = fromNewest;
        const int32 drop = Compact(window, keep);
        position_ -= drop;
        window.newest.windowStart -= drop;
    }
    GiveJob(window);
}

void ArchiveReader::Need(int64 n) {
    while (static_cast<int64>(Available()) < n) {
        if (window_.inputPosition >= input_.Size()) ReportCorruptInstaller(kCorruptArchiveUnit);
        ReadBlock();
    }
}

void ArchiveReader::NoteBuffers() {
    // stored_ is the thread's while it has a job.
    if (!window_.job.given && !replay_.job.given) storedCapacity_ = stored_.Capacity();
    int64 total = storedCapacity_ + window_.buffer.Capacity() + replay_.buffer.Capacity() + replayHistory_.Capacity();
    if (total > bufferPeak_) bufferPeak_ = total;
}

// ---------------------------------------------------------------------------
// Units

namespace {

// The fields of a record around its content, read through either a cursor
// over a unit kept whole or the reader's stream of a unit that is not.
template <class Unit>
void ReadFieldsBeforeContent(Unit& unit, ArchiveFileRecord& record) {
    // The order of these reads is the record's layout. The flags must be known before the fields
    // after the content are read, since they decide whether the icon text is present.
    record.name = unit.ReadText();
    if (record.name.IsEmpty()) ReportCorruptInstaller(kCorruptEmptyFileName);
    record.kind = unit.ReadWord();
    record.flags = unit.ReadWord();
    record.attributes = unit.ReadWord();
}

// The content's size comes from the payload header's table, not from the unit, so the caller must
// still check that it fits the unit. NextUnit has compared the index with fileCount before either
// caller gets here.
int32 CheckedFileSize(const PayloadHeader& header, int32 i) {
    int32 size = header.fileSizes[i];
    if (size < 0) ReportCorruptInstaller(kCorruptNegativeFileSize);
    if (size > kMaxFileSize) ReportCorruptInstaller(kCorruptFileTooLarge);
    return size;
}

template <class Unit>
void ReadFieldsAfterContent(Unit& unit, ArchiveFileRecord& record) {
    record.time.year = unit.ReadInt();
    record.time.month = unit.ReadInt();
    record.time.day = unit.ReadInt();
    record.time.hour = unit.ReadInt();
    record.time.minute = unit.ReadInt();
    record.time.second = unit.ReadInt();
    record.description = unit.ReadText();
    // The caller may pass the same record again, so an icon from the previous file is cleared when
    // this one has none.
    record.shortcutIcon.Clear();
    if (record.flags & ArchiveFlag::Shortcuts) record.shortcutIcon = unit.ReadText();
    record.shortcutArguments = unit.ReadText();
    record.destination = unit.ReadText();
    record.shortcutWorkingFolder = unit.ReadText();
}

}  // namespace

// A unit read as it streams past: every read stays inside the unit's
// remaining length (else kCorruptArchiveUnit, as for a kept unit).
class UnitStream {
public:
    UnitStream(ArchiveReader& reader, int32 length) : reader_(reader), remaining_(length) {}

    uint32 ReadWord() {
        byte bytes[4];
        Take(bytes, 4);
        return LoadLittle32(bytes);
    }
    int32 ReadInt() { return static_cast<int32>(ReadWord()); }
    String ReadText() {
        String text;
        for (;;) {
            if (remaining_ <= 0) ReportCorruptInstaller(kCorruptArchiveUnit);
            reader_.Need(1);
            const char* at = reinterpret_cast<const char*>(reader_.window_.buffer.Data()) + reader_.position_;
            int32 n = reader_.Available() < remaining_ ? reader_.Available() : remaining_;
            const char* end = static_cast<const char*>(memchr(at, 0, static_cast<size_t>(n)));
            int32 part = end ? static_cast<int32>(end - at) : n;
            text.Append(at, part);
            Advance(end ? part + 1 : part);
            if (end) return text;
        }
    }
    // Passes over count bytes, adding them to sum when one is given.
    void Skip(int64 count, PayloadChecksummer* sum) {
        if (count > remaining_) ReportCorruptInstaller(kCorruptArchiveUnit);
        while (count > 0) {
            reader_.Need(1);
            int32 n = reader_.Available() < count ? reader_.Available() : static_cast<int32>(count);
            if (sum) sum->Update(reader_.window_.buffer.Data() + reader_.position_, n);
            Advance(n);
            count -= n;
        }
    }
    int64 Remaining() const { return remaining_; }

private:
    void Take(byte* out, int32 count) {
        if (count > remaining_) ReportCorruptInstaller(kCorruptArchiveUnit);
        for (int32 done = 0; done < count;) {
            reader_.Need(1);
            int32 n = reader_.Available() < count - done ? reader_.Available() : count - done;
            memcpy(out + done, reader_.window_.buffer.Data() + reader_.position_, static_cast<size_t>(n));
            Advance(n);
            done += n;
        }
    }
    void Advance(int32 n) {
        reader_.position_ += n;
        remaining_ -= n;
    }

    ArchiveReader& reader_;
    int64 remaining_;
};

bool ArchiveReader::NextUnit(ArchiveFileRecord& record, int32& size) {
    if (index_ >= header_.fileCount) {
        if (window_.inputPosition < input_.Size()) ReportCorruptInstaller(kCorruptArchiveLeftover);
        if (Available() > 0) ReportCorruptInstaller(kCorruptDecodedLeftover);
        return false;
    }
    // The unit's length lies inside one block: it is taken from the block at
    // hand, or from the next block when the one at hand is used up.
    if (Available() == 0) Need(1);
    if (Available() < 4) ReportCorruptInstaller(kCorruptArchiveUnit);
    int32 unitLength = static_cast<int32>(LoadLittle32(window_.buffer.Data() + position_));
    if (unitLength < 0) ReportCorruptInstaller(kCorruptArchiveUnit);
    position_ += 4;
    if (unitLength > wholeUnitLimit_) {
        // The unit's bytes after its length start in the newest block: it is
        // decoded again from there, with its history.
        StreamedContent& content = streamed_;
        content.blockPosition_ = window_.newest.position;
        content.streamStart_ = window_.newest.streamStart;
        content.offset_ = position_ - window_.newest.windowStart;
        content.history_ = window_.newest.history;
        byte* saved = replayHistory_.Reserve(window_.newest.history, 0, kCorruptArchiveBlock);
        if (window_.newest.history > 0) {
            memcpy(saved, window_.buffer.Data() + window_.newest.windowStart - window_.newest.history,
                   static_cast<size_t>(window_.newest.history));
        }
        NoteBuffers();
        ReadStreamedUnit(record, unitLength, size);
        keptContent_ = nullptr;
        return true;
    }

    Need(unitLength);
    PayloadCursor unit(window_.buffer.Data() + position_, unitLength);
    unit.SetOverrunCode(kCorruptArchiveUnit);
    position_ += unitLength;

    const int32 i = index_++;
    ReadFieldsBeforeContent(unit, record);
    size = CheckedFileSize(header_, i);
    if (!unit.Has(size)) ReportCorruptInstaller(kCorruptArchiveUnit);
    keptContent_ = reinterpret_cast<const char*>(unit.Current());
    unit.Skip(size);
    uint32 checksum = unit.ReadWord();
    if (PayloadChecksum(keptContent_, size) != checksum) ReportCorruptInstaller(kCorruptFileChecksum);
    ReadFieldsAfterContent(unit, record);
    return true;
}

void ArchiveReader::ReadStreamedUnit(ArchiveFileRecord& record, int32 unitLength, int32& size) {
    UnitStream unit(*this, unitLength);
    const int32 i = index_++;
    ReadFieldsBeforeContent(unit, record);
    size = CheckedFileSize(header_, i);
    if (size > unit.Remaining()) ReportCorruptInstaller(kCorruptArchiveUnit);

    StreamedContent& content = streamed_;
    content.offset_ += unitLength - unit.Remaining();
    content.size_ = size;
    content.damaged_ = false;

    PayloadChecksummer sum;
    unit.Skip(size, &sum);
    content.checksum_ = unit.ReadWord();
    if (sum.Finish() != content.checksum_) ReportCorruptInstaller(kCorruptFileChecksum);
    ReadFieldsAfterContent(unit, record);
    unit.Skip(unit.Remaining(), nullptr);
}

bool ArchiveReader::StreamedContent::Deliver(ByteSink& sink) {
    ArchiveReader& reader = reader_;
    damaged_ = false;
    // The thread may be decoding the window's next block: the replay waits
    // for it and then has the thread, the decoder and the input to itself.
    reader.Park();
    if (reader.window_.job.needsRoom) reader.window_.job.loaded = false;
    // The replay's buffer starts with the history of the unit's first
    // block, copied aside when the unit was met.
    Stream& replay = reader.replay_;
    byte* front = replay.buffer.Reserve(history_, 0, kCorruptArchiveBlock);
    if (history_ > 0) memcpy(front, reader.replayHistory_.Data(), static_cast<size_t>(history_));
    replay.length = history_;
    replay.inputPosition = blockPosition_;
    replay.decodedTotal = streamStart_;
    replay.largest = reader.window_.largest;
    replay.job.ready = false;
    int64 skip = offset_;
    int32 remaining = size_;
    PayloadChecksummer sum;
    bool delivered = true;
    while (remaining > 0) {
        // The blocks were read once already: an archive that ends early now
        // has changed since.
        if (replay.inputPosition >= reader.input_.Size()) {
            damaged_ = true;
            break;
        }
        if (!replay.job.ready) {
            const int32 history =
                reader.largestHistory_ < replay.length ? static_cast<int32>(reader.largestHistory_) : replay.length;
            reader.Compact(replay, history);
        }
        int damage = reader.TakeBlock(replay);
        if (damage == kReplayChanged) {
            damaged_ = true;
            break;
        }
        if (damage) ReportArchiveFailure(damage);
        const int32 length = replay.length - replay.newest.windowStart;
        if (skip >= length) {
            skip -= length;
            continue;
        }
        const int32 n = length - skip < remaining ? static_cast<int32>(length - skip) : remaining;
        // The next block is decoded while this one goes to the sink: the
        // block stays whole, and so does the history the next one needs.
        if (reader.thread_ && remaining > n && replay.inputPosition < reader.input_.Size()) {
            int32 keep = reader.largestHistory_ < replay.length ? static_cast<int32>(reader.largestHistory_) : replay.length;
            if (length > keep) keep = length;
            replay.newest.windowStart -= reader.Compact(replay, keep);
            reader.GiveJob(replay);
        }
        const byte* piece = replay.buffer.Data() + replay.newest.windowStart + skip;
        sum.Update(piece, n);
        if (!sink.Take(piece, n)) {
            delivered = false;
            break;
        }
        remaining -= n;
        skip = 0;
    }
    reader.Park();
    replay.job.ready = false;
    if (damaged_ || !delivered) return false;
    if (sum.Finish() != checksum_) {
        damaged_ = true;
        return false;
    }
    return true;
}

void ArchiveReader::ConvertTexts(ArchiveFileRecord& record) const {
    if (!textToUtf8_) return;
    String* texts[] = {&record.name, &record.description, &record.shortcutIcon, &record.shortcutArguments,
                       &record.destination, &record.shortcutWorkingFolder};
    for (String* text : texts) textToUtf8_(*text);
}

bool ArchiveReader::Next(ArchiveFileRecord& record, ByteSource*& content) {
    int32 size = 0;
    if (!NextUnit(record, size)) return false;
    ConvertTexts(record);
    if (keptContent_) {
        keptBytes_ = MemoryBytes(keptContent_, size);
        content = &keptBytes_;
    } else {
        content = &streamed_;
    }
    return true;
}

bool ArchiveReader::Next(ArchiveFileRecord& record, const char*& content, int32& size) {
    if (!NextUnit(record, size)) return false;
    ConvertTexts(record);
    content = keptContent_;
    return true;
}
