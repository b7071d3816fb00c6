// The builder's side of the zstd codec: one archive block as one zstd frame
// (with its content size, without a checksum), made by libzstd on the
// calling thread. A chained block is compressed against its history, which
// lies right before it in the same buffer (format/ArchiveCodec.h). The
// output depends only on the bytes and the settings, never on the thread or
// on what the encoder compressed before.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct ZSTD_CCtx_s;

namespace lanthorn {

// The levels a project may ask for.
const int kMinZstdLevel = 1;
const int kMaxZstdLevel = 22;
const int kDefaultZstdLevel = 19;

class ZstdEncoder {
public:
    // windowLog: log2 of the window (format/ArchiveCodec.h's window).
    ZstdEncoder(int level, int windowLog);
    ~ZstdEncoder();
    ZstdEncoder(const ZstdEncoder&) = delete;
    ZstdEncoder& operator=(const ZstdEncoder&) = delete;

    // One frame holding data[history, size), compressed against
    // data[0, history). Empty when libzstd fails (it only does when memory
    // runs out).
    std::vector<uint8_t> Encode(const uint8_t* data, size_t size, size_t history);

private:
    ZSTD_CCtx_s* context_;
    int level_;
    int windowLog_;
};

}  // namespace lanthorn
