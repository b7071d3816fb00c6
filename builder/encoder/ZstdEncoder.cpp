// libzstd with the archive's settings.
#include "builder/encoder/ZstdEncoder.h"

#include <zstd.h>

namespace lanthorn {

ZstdEncoder::ZstdEncoder(int level, int windowLog) : context_(ZSTD_createCCtx()), level_(level), windowLog_(windowLog) {}

ZstdEncoder::~ZstdEncoder() { ZSTD_freeCCtx(context_); }

std::vector<uint8_t> ZstdEncoder::Encode(const uint8_t* data, size_t size, size_t history) {
    std::vector<uint8_t> out;
    if (!context_ || history > size) return out;
    // Everything is set again for each frame: nothing carries over from the
    // frame before.
    ZSTD_CCtx_reset(context_, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level_);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, windowLog_);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0);
    // The history lies right before the data, as it always does here: the
    // prefix is always taken in its contiguous form.
    if (history > 0 && ZSTD_isError(ZSTD_CCtx_refPrefix(context_, data, history))) return out;
    out.resize(ZSTD_compressBound(size - history));
    const size_t n = ZSTD_compress2(context_, out.data(), out.size(), data + history, size - history);
    if (ZSTD_isError(n)) {
        out.clear();
    } else {
        out.resize(n);
    }
    return out;
}

}  // namespace lanthorn
