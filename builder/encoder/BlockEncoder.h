// The builder's side of the compressed-block format: turns bytes into one
// complete block (magic, size, bit stream) that the installer's decoder
// reads. Output is deterministic: the same input and level give the same
// bytes, whatever the number of threads.
//
// The whole block is the window: a binary-tree match finder sees every
// earlier position, and commands are chosen by their exact cost in bits
// (a shortest-path parse over literal runs, byte runs and references).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "core/BlockCodec.h"

namespace lanthorn {

struct EncoderOptions {
    int level = 9;  // 1 = fastest ... 9 = smallest
};

// The largest input one block can hold: the most a block may declare.
const size_t kMaxBlockInput = kMaxBlockSize;

// One compressed block holding data[0..size). An input larger than
// kMaxBlockInput gives an empty vector.
std::vector<uint8_t> EncodeBlock(const uint8_t* data, size_t size, const EncoderOptions& options = {});

// One input of EncodeBlocks.
struct BlockInput {
    const uint8_t* data;
    size_t size;
};

// Called as blocks finish, with the input bytes done so far and the total.
// Calls come from the worker threads, one at a time.
using EncodeProgress = std::function<void(uint64_t done, uint64_t total)>;

// Encodes every input as its own block, on `threads` threads (0 = one per
// core). The result holds the blocks in the order of the inputs.
std::vector<std::vector<uint8_t>> EncodeBlocks(const std::vector<BlockInput>& inputs,
                                               const EncoderOptions& options = {}, unsigned threads = 0,
                                               const EncodeProgress& progress = {});

// Cuts data into blocks of blockSize bytes (the last one shorter) and
// encodes them with EncodeBlocks.
std::vector<std::vector<uint8_t>> EncodeSplit(const uint8_t* data, size_t size, size_t blockSize,
                                              const EncoderOptions& options = {}, unsigned threads = 0,
                                              const EncodeProgress& progress = {});

}  // namespace lanthorn
