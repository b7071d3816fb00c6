// libFuzzer target: the fast decoder against the reference decoder. The
// input's first four bytes are the declared size (kept below 1 MiB so runs
// stay quick), the rest is the bit stream; both decoders must give the same
// result and the same output.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "codec/ReferenceDecoder.h"
#include "core/BlockCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    int32_t declared;
    memcpy(&declared, data, 4);
    if (declared > (1 << 20)) declared &= 0xFFFFF;
    String block;
    char* p = block.AppendSpace(int32_t(size + 4));
    const uint32_t magic = 0x9EC72BA1u;
    memcpy(p, &magic, 4);
    memcpy(p + 4, &declared, 4);
    memcpy(p + 8, data + 4, size - 4);

    String fast(block), plain(block);
    bool fastOk = BlockCodec::Decompress(fast);
    bool plainOk = reference::Decompress(plain);
    if (fastOk != plainOk) abort();
    if (fast.Length() != plain.Length() || memcmp(fast.CStr(), plain.CStr(), size_t(fast.Length())) != 0) abort();
    if (!fastOk && (fast.Length() != block.Length() || memcmp(fast.CStr(), block.CStr(), size_t(block.Length())) != 0))
        abort();
    return 0;
}
