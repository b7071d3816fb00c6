// The decoder of Zstandard frames (RFC 8878): the archive's blocks under the
// zstd codec. It reads what a Zstandard compressor writes: frames with or
// without their content size, in one segment or with a window, skippable
// frames; raw, RLE and compressed blocks; Huffman-coded literals in one or
// four streams, with a new or the previous tree; FSE sequence tables in
// every mode; the repeat offsets. It reads no dictionary frames (a frame
// that names a dictionary is refused) and does not compute the frames'
// content checksums (the archive has checksums of its own): their four
// bytes are passed over.
//
// The output is one range of memory the caller owns, which is also the
// window: references reach back into what the call decoded, and into the
// bytes the caller has placed right before the output (the history: the
// data that came before this block, which the builder compressed it
// against). Every count is checked against the input, the output and the
// history before a byte is read or written; damaged input gives -1, never a
// read or a write outside those ranges.
#pragma once

#include "core/Platform.h"

class ZstdDecoder {
public:
    ZstdDecoder() {}
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // The window the format recommends every decoder to accept, and the
    // archive's default.
    static const int64 kDefaultWindow = int64(8) << 20;

    // The sum of the content sizes that the frames of input declare
    // (skippable frames count 0); -1 when a frame does not declare its size
    // or the frames' headers are damaged.
    static int64 ContentSize(const void* input, int64 length);

    // Decodes the frames of input, one after the other, to output[0,
    // capacity). The history bytes right before output may be referenced
    // by the first frame. A frame whose window is larger than windowLimit is
    // refused. Bytes between the decoded ones and the capacity may be
    // overwritten. Returns the number of bytes decoded, or -1 when the input is
    // damaged, holds no frame, needs more room than capacity, or the
    // decoder's tables (about 150 KB, allocated on first use and kept) cannot
    // be had.
    int64 Decode(const void* input, int64 length, byte* output, int64 capacity, int64 history, int64 windowLimit);

    struct Tables;

private:
    Tables* tables_ = nullptr;
};
