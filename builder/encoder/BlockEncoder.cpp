// Block encoder. This first form writes literal runs only: a valid block
// that any decoder reads, without compression.
#include "builder/encoder/BlockEncoder.h"

namespace lanthorn {
namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used_ == 0) out_.push_back(0);
            if ((value >> i) & 1) out_.back() |= uint8_t(1u << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    void VarNumber(uint32_t value, int base, int step) {
        int width = base;
        while (width < 32 && (uint64_t(value) >> width) != 0) {
            Bits(1, 1);
            width += step;
        }
        Bits(0, 1);
        Bits(value, width > 32 ? 32 : width);
    }

private:
    std::vector<uint8_t>& out_;
    int used_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeBlock(const uint8_t* data, size_t size, const EncoderOptions&) {
    std::vector<uint8_t> out = {0xA1, 0x2B, 0xC7, 0x9E};
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
    BitWriter bits(out);
    size_t pos = 0;
    while (pos < size) {
        size_t run = size - pos < 65536 ? size - pos : 65536;
        bits.Bits(0, 1);
        bits.VarNumber(uint32_t(run - 1), 2, 2);
        for (size_t i = 0; i < run; ++i) bits.Bits(data[pos + i], 8);
        pos += run;
    }
    return out;
}

}  // namespace lanthorn
