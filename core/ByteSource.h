// ByteSource: the bytes of one file to be written, handed out in pieces and
// in order, from the first byte each time they are asked for. A source over
// memory gives one piece; the archive reader's source decodes a large file
// block by block, so that no file has to be whole in memory to be written.
#pragma once

#include "core/Platform.h"

class ByteSink {
public:
    virtual ~ByteSink() {}
    // Takes the next piece; false stops the delivery.
    virtual bool Take(const void* bytes, int32 count) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual int32 Size() const = 0;
    // Gives every byte to sink, in order. False when the sink refused a
    // piece or when the bytes could not be had (Damaged() then tells).
    virtual bool Deliver(ByteSink& sink) = 0;
    // True after a delivery that failed because the bytes themselves were
    // not what was recorded, rather than because the sink refused them.
    virtual bool Damaged() const { return false; }
};

// The bytes of a range in memory that the caller keeps.
class MemoryBytes : public ByteSource {
public:
    MemoryBytes(const void* data, int32 size) : data_(data), size_(size) {}
    int32 Size() const override { return size_; }
    bool Deliver(ByteSink& sink) override { return size_ <= 0 || sink.Take(data_, size_); }

private:
    const void* data_;
    int32 size_;
};
