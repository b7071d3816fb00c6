// libFuzzer target: whatever libzstd makes of arbitrary input, with
// settings taken from the input's first three bytes (level, window, frame
// fields, a history the rest is compressed against), the zstd decoder
// turns back into exactly that input.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zstd.h>

#include <vector>

#include "core/ZstdDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Byte 0: level 1..19, or -3, 20, 21, 22 now and then.
    static const int kRare[] = {-3, 20, 21, 22};
    const int level = data[0] < 240 ? 1 + data[0] % 19 : kRare[data[0] & 3];
    // Byte 1: window log 10..25 or the level's; checksum; content size.
    const int windowLog = (data[1] & 15) == 15 ? 0 : 10 + (data[1] & 15);
    const bool checksum = data[1] & 16;
    const bool contentSize = !(data[1] & 32);
    // Byte 2: how much of the rest is history (in 1/256ths).
    const uint8_t* body = data + 3;
    const size_t length = size - 3;
    const size_t history = length * data[2] / 256;
    const uint8_t* content = body + history;
    const size_t contentLength = length - history;

    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    if (windowLog) ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, contentSize);
    if (history) ZSTD_CCtx_refPrefix(c, body, history);
    std::vector<uint8_t> frame(ZSTD_compressBound(contentLength));
    const size_t n = ZSTD_compress2(c, frame.data(), frame.size(), content, contentLength);
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(n)) abort();
    frame.resize(n);

    // The history right before the output, as the archive reader lays it.
    std::vector<uint8_t> memory(history + contentLength + 1);
    if (history) memcpy(memory.data(), body, history);
    static ZstdDecoder decoder;
    const int64_t limit = windowLog > 23 || windowLog == 0 ? int64_t(1) << 25 : ZstdDecoder::kDefaultWindow;
    const int64_t decoded = decoder.Decode(frame.data(), int64_t(n), memory.data() + history, int64_t(contentLength),
                                           int64_t(history), limit);
    if (decoded != int64_t(contentLength) ||
        (contentLength && memcmp(memory.data() + history, content, contentLength) != 0)) {
        abort();
    }
    if (contentSize && ZstdDecoder::ContentSize(frame.data(), int64_t(n)) != int64_t(contentLength)) abort();
    return 0;
}
