// libzstd as the yardstick of the zstd decoder: frames made with the
// compressor's parameters, and our decoder run over guarded memory, so that
// a test sees any byte written outside the output or the history.
#pragma once

#include <stdint.h>
#include <string.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "core/ZstdDecoder.h"

namespace zstd_reference {

struct Params {
    int level = 19;
    int windowLog = 0;         // 0: the level's
    bool checksum = false;
    bool contentSize = true;   // false: streamed, the frame leaves its size out
    int strategy = 0;          // 0: the level's
    int targetBlockSize = 0;   // 0: as large as they come (128 KB)
};

// One frame of data, compressed against the prefix (history) when given.
inline std::string Compress(const std::string& data, const Params& p = Params(), const std::string& prefix = "") {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, p.level);
    if (p.windowLog) ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, p.windowLog);
    if (p.strategy) ZSTD_CCtx_setParameter(c, ZSTD_c_strategy, p.strategy);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, p.checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, p.contentSize ? 1 : 0);
#ifdef ZSTD_c_targetCBlockSize
    if (p.targetBlockSize) ZSTD_CCtx_setParameter(c, ZSTD_c_targetCBlockSize, p.targetBlockSize);
#endif
    if (!prefix.empty()) ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size());
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    size_t n;
    if (p.contentSize) {
        n = ZSTD_compress2(c, &out[0], out.size(), data.data(), data.size());
    } else {
        // Streamed in pieces without a pledged size: no content size in
        // the header.
        ZSTD_outBuffer o = {&out[0], out.size(), 0};
        ZSTD_inBuffer in = {data.data(), 0, 0};
        size_t piece = 100000;
        for (size_t at = 0;;) {
            size_t take = data.size() - at < piece ? data.size() - at : piece;
            in.size = at + take;
            at += take;
            ZSTD_EndDirective mode = at == data.size() ? ZSTD_e_end : ZSTD_e_continue;
            size_t left;
            do left = ZSTD_compressStream2(c, &o, &in, mode);
            while (!ZSTD_isError(left) && (mode == ZSTD_e_end ? left != 0 : in.pos < in.size));
            if (ZSTD_isError(left)) {
                n = left;
                break;
            }
            if (mode == ZSTD_e_end) {
                n = o.pos;
                break;
            }
        }
    }
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(n)) return std::string();
    out.resize(n);
    return out;
}

// A skippable frame holding data.
inline std::string Skippable(const std::string& data, unsigned variant = 0) {
    std::string out(8, '\0');
    uint32_t magic = 0x184D2A50u + (variant & 15), size = uint32_t(data.size());
    memcpy(&out[0], &magic, 4);
    memcpy(&out[4], &size, 4);
    return out + data;
}

// Our decoder over guarded memory: the history before the output, guard
// bytes before the history and after the capacity. ok is false when the
// decoder refused the input; guarded is false when anything outside the
// output changed.
struct Decoded {
    bool ok = false;
    bool guarded = true;
    std::string output;
};

inline Decoded Decode(const std::string& frames, int64_t capacity, const std::string& history = "",
                      int64_t windowLimit = ZstdDecoder::kDefaultWindow) {
    static ZstdDecoder decoder;
    const size_t guard = 64;
    std::vector<uint8_t> memory(guard + history.size() + size_t(capacity) + guard, 0xA5);
    memcpy(memory.data() + guard, history.data(), history.size());
    const std::vector<uint8_t> before = memory;
    uint8_t* output = memory.data() + guard + history.size();
    Decoded d;
    const int64_t n =
        decoder.Decode(frames.data(), int64_t(frames.size()), output, capacity, int64_t(history.size()), windowLimit);
    d.ok = n >= 0;
    if (d.ok) d.output.assign(reinterpret_cast<const char*>(output), size_t(n));
    // The history and the guards are never written (the bytes between the
    // output's end and the capacity may be).
    const size_t tail = guard + history.size() + size_t(capacity);
    d.guarded = memcmp(memory.data(), before.data(), guard + history.size()) == 0 &&
                memcmp(memory.data() + tail, before.data() + tail, guard) == 0;
    return d;
}

}  // namespace zstd_reference
