// libFuzzer target: every input, at the level named by its first byte,
// encodes to a block that decodes to the input again.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "builder/encoder/BlockEncoder.h"
#include "core/BlockCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    lanthorn::EncoderOptions options;
    options.level = 1 + data[0] % 9;
    std::vector<uint8_t> block = lanthorn::EncodeBlock(data + 1, size - 1, options);
    String decoded(reinterpret_cast<const char*>(block.data()), int32_t(block.size()));
    if (!BlockCodec::Decompress(decoded)) abort();
    if (size_t(decoded.Length()) != size - 1 || memcmp(decoded.CStr(), data + 1, size - 1) != 0) abort();
    return 0;
}
