// libFuzzer target: the zstd decoder on arbitrary input must never read or
// write outside its input, output and history (the sanitizers watch every
// buffer, each allocated to its exact size), and where both it and libzstd
// decode frames of the current format, they must give the same bytes. The
// first byte picks the room and the history; the rest is the frames.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zstd.h>

#include <vector>

#include "core/ZstdDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned choice = data[0];
    const uint8_t* input = data + 1;
    const size_t length = size - 1;
    // The input on a heap block of its own, so that a read past its end is
    // seen.
    std::vector<uint8_t> frames(input, input + length);

    // Room: the declared size when there is one (within 1 MiB), else up to
    // 256 KiB; sometimes one byte short.
    int64_t declared = ZstdDecoder::ContentSize(frames.data(), int64_t(length));
    int64_t capacity = declared >= 0 && declared <= (1 << 20) ? declared : (choice & 3) << 16;
    if ((choice & 4) && capacity > 0) --capacity;
    // A history of 0 to 7 KiB of a pattern before the output.
    const size_t history = ((choice >> 3) & 7) << 10;
    std::vector<uint8_t> memory(history + size_t(capacity) + 1);
    for (size_t i = 0; i < history; ++i) memory[i] = uint8_t(i * 7);

    static ZstdDecoder decoder;
    const int64_t limit = int64_t(1) << 27;
    const int64_t ours =
        decoder.Decode(frames.data(), int64_t(length), memory.data() + history, capacity, int64_t(history), limit);
    if (ours > capacity) abort();

    // libzstd, with no history, on the same room, for frames of the format
    // (libzstd also reads the older formats of its early versions).
    bool current = history == 0;
    for (size_t at = 0; current && at + 4 <= length;) {
        uint32_t magic;
        memcpy(&magic, frames.data() + at, 4);
        current = magic == 0xFD2FB528u || (magic & 0xFFFFFFF0u) == 0x184D2A50u;
        const size_t n = ZSTD_findFrameCompressedSize(frames.data() + at, length - at);
        if (ZSTD_isError(n)) break;
        at += n;
    }
    if (current) {
        static ZSTD_DCtx* reference = [] {
            ZSTD_DCtx* d = ZSTD_createDCtx();
            ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, 27);
            return d;
        }();
        std::vector<uint8_t> expected(size_t(capacity) + 1);
        const size_t n = ZSTD_decompressDCtx(reference, expected.data(), size_t(capacity), frames.data(), length);
        // Where both decode, the bytes agree. (Each may refuse what the
        // other takes: libzstd checks the content checksum and passes over
        // the reserved bits of the table modes, which this decoder refuses.)
        if (!ZSTD_isError(n) && ours >= 0) {
            if (ours != int64_t(n) || memcmp(memory.data(), expected.data(), n) != 0) abort();
        }
    }
    return 0;
}
