// DataStream: the byte-stream interfaces (eight reading operations, one
// writing operation) that the in-memory stream and the disk file implement,
// the free functions built on them, and the typed little-endian reads of the
// settings format.
#pragma once

#include <stdarg.h>

#include "core/Platform.h"
#include "core/String.h"

class DataReader {
public:
    virtual ~DataReader() {}
    virtual bool Read(void* buffer, int32 count) = 0;
    virtual int32 ReadSome(void* buffer, int32 count) = 0;
    virtual bool Peek(byte& out) = 0;
    virtual byte PeekByte() = 0;
    virtual bool SeekRelative(int32 delta) = 0;
    virtual int32 Tell() = 0;
    virtual bool Seek(int32 position) = 0;
    virtual bool HasMore() = 0;
};

class DataWriter {
public:
    virtual ~DataWriter() {}
    virtual bool Write(const void* buffer, int32 count) = 0;
};

class DataStream : public DataReader, public DataWriter {};

// A stream over a String buffer that it owns.
class MemoryStream : public DataStream {
public:
    MemoryStream() {}
    explicit MemoryStream(String contents) : buffer_(static_cast<String&&>(contents)) {}

    bool Read(void* buffer, int32 count) override;
    int32 ReadSome(void* buffer, int32 count) override;
    bool Peek(byte& out) override;
    byte PeekByte() override;
    bool SeekRelative(int32 delta) override;
    int32 Tell() override { return position_; }
    bool Seek(int32 position) override;
    bool HasMore() override { return position_ >= 0 && position_ < buffer_.Length(); }
    bool Write(const void* buffer, int32 count) override;

    // Advances the position by count, growing the length as Write does, and
    // returns the count bytes before the new position for the caller to fill.
    char* ReserveForWrite(int32 count);
    // Appends at the position count bytes copied from start (start + count
    // must not pass the position).
    bool CopyWithin(int32 start, int32 count);

    String& Buffer() { return buffer_; }
    const String& Buffer() const { return buffer_; }
    int32 Length() const { return buffer_.Length(); }

private:
    bool GrowTo(int64 end);

    int32 position_ = 0;
    String buffer_;
};

bool ReadAt(DataReader& stream, void* buffer, int32 count, int32 offset);
bool ReadText(DataReader& stream, String& text);
bool ReadCountedText(DataReader& stream, String& text);
bool ReadBlockAppend(DataReader& stream, String* text, int32 count);
bool WriteText(DataWriter& stream, const char* text);
bool WriteString(DataWriter& stream, const String& text);
bool WriteFormatted(DataWriter& stream, const char* format, ...) LANTHORN_PRINTF(2, 3);
bool WriteTwoTexts(DataWriter& stream, const String& first, const String& second);
bool WriteRepeated(DataWriter& stream, byte value, int32 count);

// Typed reads of the settings format. A value that runs out reads as zero
// bytes; the settings reader checks ranges and the end marker instead.
bool ReadFlagByte(DataReader& stream);
uint16_t ReadUInt16(DataReader& stream);
int32 ReadInt32(DataReader& stream);
uint32 ReadUInt32(DataReader& stream);
uint64 ReadUInt64(DataReader& stream);
double ReadReal(DataReader& stream);
