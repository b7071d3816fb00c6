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
    start_ = static_cast<const byte*>(start);
    length_ = start_ ? length : 0;
}

void MemoryArchiveInput::ReadAt(int64 position, void* buffer, int32 count) {
    if (count > 0) memcpy(buffer, start_ + position, static_cast<size_t>(count));
}

ReusedBuffer::~ReusedBuffer() { FreeBytes(data_); }

byte* ReusedBuffer::Reserve(int64 size, int64 keep, int code) {
    if (size <= capacity_) return data_;
    // Grown by half again, so that a run of slightly larger blocks does not
    // move the kept bytes every time.
    int64 wanted = size + size / 2;
    if (wanted > String::ToEnd) wanted = size;
    byte* grown = static_cast<byte*>(TryReallocateBytes(nullptr, static_cast<size_t>(wanted)));
    if (!grown) ReportCorruptInstaller(code);
    if (keep > 0) memcpy(grown, data_, static_cast<size_t>(keep));
    FreeBytes(data_);
    data_ = grown;
    capacity_ = wanted;
    return data_;
}

// ---------------------------------------------------------------------------
// Blocks

ArchiveReader::ArchiveReader(ArchiveInput& input, const PayloadHeader& header, const InstallerSettings& settings)
    : input_(input),
      header_(header),
      verifyChecksums_(settings.Has(SettingsFlag::VerifyChecksums)),
      codec_(ArchiveCodecOf(settings)),
      textToUtf8_(settings.storedTextToUtf8) {}

ArchiveReader::ArchiveReader(const PayloadCursor& archive, const PayloadHeader& header,
                             const InstallerSettings& settings)
    : memory_(archive.Current(), archive.Remaining()),
      input_(memory_),
      header_(header),
      verifyChecksums_(settings.Has(SettingsFlag::VerifyChecksums)),
      codec_(ArchiveCodecOf(settings)),
      textToUtf8_(settings.storedTextToUtf8) {}

ArchiveReader::LoadedBlock ArchiveReader::LoadBlock(int64 position) {
    // Block lengths are checked against what remains before reading; a block
    // header cut off by the archive's end counts the same as a block that is
    // too long.
    const int64 remaining = input_.Size() - position;
    if (remaining < 8) ReportCorruptInstaller(kCorruptArchiveBlockLength);
    byte head[8];
    input_.ReadAt(position, head, 8);
    LoadedBlock block;
    block.position = position;
    block.storedLength = static_cast<int32>(LoadLittle32(head));
    block.checksum = LoadLittle32(head + 4);
    if (block.storedLength <= 0) ReportCorruptInstaller(kCorruptArchiveEmptyBlock);
    if (block.storedLength > remaining - 8 || block.storedLength > String::ToEnd - 2) {
        ReportCorruptInstaller(kCorruptArchiveBlockLength);
    }
    block.length = block.storedLength;
    if (codec_.kind == ArchiveCodecKind::Stored) return block;
    byte* stored = stored_.Reserve(block.storedLength, 0, kCorruptArchiveBlock);
    input_.ReadAt(position + 8, stored, block.storedLength);
    if (verifyChecksums_ && PayloadChecksum(stored, block.storedLength) != block.checksum) {
        ReportCorruptInstaller(kCorruptArchiveBlockChecksum);
    }
    if (codec_.kind == ArchiveCodecKind::Classic) {
        block.length = BlockCodec::DecodedSize(stored, block.storedLength);
    } else {
        const int64 size = ZstdDecoder::ContentSize(stored, block.storedLength);
        block.length = size <= String::ToEnd - 2 ? static_cast<int32>(size) : -1;
    }
    if (block.length < 0) ReportCorruptInstaller(kCorruptArchiveBlock);
    return block;
}

void ArchiveReader::DecodeBlock(const LoadedBlock& block, ReusedBuffer& out, int64 keep, int64 history) {
    if (keep + block.length > String::ToEnd - 2) ReportCorruptInstaller(kCorruptArchiveUnit);
    const int32 length = block.length;
    switch (codec_.kind) {
    case ArchiveCodecKind::Stored: {
        byte* target = out.Reserve(keep + length, keep, kCorruptArchiveBlock);
        input_.ReadAt(block.position + 8, target + keep, length);
        if (verifyChecksums_ && PayloadChecksum(target + keep, length) != block.checksum) {
            ReportCorruptInstaller(kCorruptArchiveBlockChecksum);
        }
        break;
    }
    case ArchiveCodecKind::Classic: {
        byte* target = out.Reserve(keep + length + BlockCodec::kDecodeSlack, keep, kCorruptArchiveBlock);
        if (!BlockCodec::DecompressInto(stored_.Data(), block.storedLength, target + keep)) {
            ReportCorruptInstaller(kCorruptArchiveBlock);
        }
        break;
    }
    case ArchiveCodecKind::Zstd: {
        byte* target = out.Reserve(keep + length, keep, kCorruptArchiveBlock);
        if (zstd_.Decode(stored_.Data(), block.storedLength, target + keep, length, history, codec_.window) != length) {
            ReportCorruptInstaller(kCorruptArchiveBlock);
        }
        break;
    }
    }
    NoteBuffers();
}

void ArchiveReader::ReadBlock() {
    if (blockRoutine_) blockRoutine_();
    const LoadedBlock block = LoadBlock(inputPosition_);
    // What was read already goes, but for the new block's history; the rest
    // moves to the front.
    const int32 left = windowLength_ - position_;
    int64 history = codec_.HistoryOf(block.length, decodedTotal_);
    if (history > windowLength_) history = windowLength_;
    const int32 keep = left > history ? left : static_cast<int32>(history);
    const int32 drop = windowLength_ - keep;
    if (drop > 0 && keep > 0) memmove(window_.Data(), window_.Data() + drop, static_cast<size_t>(keep));
    windowLength_ = keep;
    position_ -= drop;

    DecodeBlock(block, window_, windowLength_, history);
    newest_.position = inputPosition_;
    newest_.streamStart = decodedTotal_;
    newest_.windowStart = windowLength_;
    newest_.history = static_cast<int32>(history);
    windowLength_ += block.length;
    decodedTotal_ += block.length;
    inputPosition_ += 8 + static_cast<int64>(block.storedLength);
}

void ArchiveReader::Need(int64 n) {
    while (static_cast<int64>(Available()) < n) {
        if (inputPosition_ >= input_.Size()) ReportCorruptInstaller(kCorruptArchiveUnit);
        ReadBlock();
    }
}

void ArchiveReader::NoteBuffers() {
    int64 total = stored_.Capacity() + window_.Capacity() + replay_.Capacity() + replayHistory_.Capacity();
    if (total > bufferPeak_) bufferPeak_ = total;
}

// ---------------------------------------------------------------------------
// Units

namespace {

// The fields of a record around its content, read through either a cursor
// over a unit kept whole or the reader's stream of a unit that is not.
template <class Unit>
void ReadFieldsBeforeContent(Unit& unit, ArchiveFileRecord& record) {
    record.name = unit.ReadText();
    if (record.name.IsEmpty()) ReportCorruptInstaller(kCorruptEmptyFileName);
    record.kind = unit.ReadWord();
    record.flags = unit.ReadWord();
    record.attributes = unit.ReadWord();
}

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
            const char* at = reinterpret_cast<const char*>(reader_.window_.Data()) + reader_.position_;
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
            if (sum) sum->Update(reader_.window_.Data() + reader_.position_, n);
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
            memcpy(out + done, reader_.window_.Data() + reader_.position_, static_cast<size_t>(n));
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
        if (inputPosition_ < input_.Size()) ReportCorruptInstaller(kCorruptArchiveLeftover);
        if (Available() > 0) ReportCorruptInstaller(kCorruptDecodedLeftover);
        return false;
    }
    // The unit's length lies inside one block: it is taken from the block at
    // hand, or from the next block when the one at hand is used up.
    if (Available() == 0) Need(1);
    if (Available() < 4) ReportCorruptInstaller(kCorruptArchiveUnit);
    int32 unitLength = static_cast<int32>(LoadLittle32(window_.Data() + position_));
    if (unitLength < 0) ReportCorruptInstaller(kCorruptArchiveUnit);
    position_ += 4;
    if (unitLength > wholeUnitLimit_) {
        // The unit's bytes after its length start in the newest block: it is
        // decoded again from there, with its history.
        StreamedContent& content = streamed_;
        content.blockPosition_ = newest_.position;
        content.streamStart_ = newest_.streamStart;
        content.offset_ = position_ - newest_.windowStart;
        content.history_ = newest_.history;
        byte* saved = replayHistory_.Reserve(newest_.history, 0, kCorruptArchiveBlock);
        if (newest_.history > 0) {
            memcpy(saved, window_.Data() + newest_.windowStart - newest_.history, static_cast<size_t>(newest_.history));
        }
        NoteBuffers();
        ReadStreamedUnit(record, unitLength, size);
        keptContent_ = nullptr;
        return true;
    }

    Need(unitLength);
    PayloadCursor unit(window_.Data() + position_, unitLength);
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
    int64 position = blockPosition_;
    int64 streamStart = streamStart_;
    int64 skip = offset_;
    int32 remaining = size_;
    PayloadChecksummer sum;
    damaged_ = false;
    // The replay buffer holds the block decoded last behind its history;
    // the first block's history is the copy taken when the unit was met.
    int64 have = history_;
    byte* front = reader.replay_.Reserve(have, 0, kCorruptArchiveBlock);
    if (have > 0) memcpy(front, reader.replayHistory_.Data(), static_cast<size_t>(have));
    while (remaining > 0) {
        // The blocks were read once already: an archive that ends early now
        // has changed since.
        if (position >= reader.input_.Size()) {
            damaged_ = true;
            return false;
        }
        const LoadedBlock block = reader.LoadBlock(position);
        const int64 history = reader.codec_.HistoryOf(block.length, streamStart);
        if (history > have) {
            damaged_ = true;
            return false;
        }
        if (history > 0 && have > history) {
            memmove(reader.replay_.Data(), reader.replay_.Data() + have - history, static_cast<size_t>(history));
        }
        reader.DecodeBlock(block, reader.replay_, history, history);
        have = history + block.length;
        position += 8 + static_cast<int64>(block.storedLength);
        streamStart += block.length;
        if (skip >= block.length) {
            skip -= block.length;
            continue;
        }
        const int32 n = block.length - skip < remaining ? static_cast<int32>(block.length - skip) : remaining;
        const byte* piece = reader.replay_.Data() + history + skip;
        sum.Update(piece, n);
        if (!sink.Take(piece, n)) return false;
        remaining -= n;
        skip = 0;
    }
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
