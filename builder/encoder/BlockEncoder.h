// The builder's side of the compressed-block format: turns bytes into one
// complete block (magic, size, bit stream) that the installer's decoder
// reads. Output is deterministic: the same input and level give the same
// bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lanthorn {

struct EncoderOptions {
    int level = 9;  // 1 = fastest ... 9 = smallest
};

// One compressed block holding data[0..size).
std::vector<uint8_t> EncodeBlock(const uint8_t* data, size_t size, const EncoderOptions& options = {});

}  // namespace lanthorn
