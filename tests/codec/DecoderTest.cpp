// Block decoder and scrambler: the format's boundary cases on hand-built
// blocks, the fast decoder against the plain reference decoder on random
// good and damaged streams, and a block larger than 256 MiB.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "codec/BlockBuilder.h"
#include "codec/ReferenceDecoder.h"
#include "core/BlockCodec.h"

namespace {

String Raw(const std::vector<uint8_t>& bytes) {
    return String(reinterpret_cast<const char*>(bytes.data()), int32(bytes.size()));
}

// Decodes with both decoders; they must agree on success and output, and a
// failure must leave the block untouched.
bool DecodeBoth(const String& block, std::string& output) {
    String fast(block), plain(block);
    bool fastOk = BlockCodec::Decompress(fast);
    bool plainOk = reference::Decompress(plain);
    EXPECT_EQ(plainOk, fastOk);
    EXPECT_EQ(ToStd(plain), ToStd(fast));
    if (!fastOk) {
        EXPECT_EQ(ToStd(block), ToStd(fast));
    }
    output = ToStd(fast);
    return fastOk;
}

struct BlockCase {
    const char* name;
    String block;
    bool ok;
    std::string output;
};

TEST(BlockDecoderTest, HandBuiltBlocks) {
    const std::string abcd = "abcdefgh";
    std::vector<BlockCase> cases = {
        // Literal run of count 1 needs 8 more bits but only 4 are left.
        {"nine-byte block runs out of bits", Raw({0xA1, 0x2B, 0xC7, 0x9E, 0x01, 0x00, 0x00, 0x00, 0x00}), false, ""},
        {"byte run 41 x3, size 3", Raw({0xA1, 0x2B, 0xC7, 0x9E, 3, 0, 0, 0, 0x07, 0x01}), true, "AAA"},
        {"byte run 41 x3, size 2", Raw({0xA1, 0x2B, 0xC7, 0x9E, 2, 0, 0, 0, 0x07, 0x01}), false, ""},
        {"byte run overshoots by one", BlockBuilder().Literals("x").Run('A', 3).Block(3), false, ""},
        {"wrong magic", BlockBuilder().Run('A', 3).Block(3, 0x9EC72BA0u), false, ""},
        {"exactly four bytes", Raw({0xA1, 0x2B, 0xC7, 0x9E}), false, ""},
        {"seven bytes", Raw({0xA1, 0x2B, 0xC7, 0x9E, 0, 0, 0}), false, ""},
        {"declared size 0", Raw({0xA1, 0x2B, 0xC7, 0x9E, 0, 0, 0, 0}), true, ""},
        {"declared size 0, bits ignored", Raw({0xA1, 0x2B, 0xC7, 0x9E, 0, 0, 0, 0, 0xFF}), true, ""},
        {"negative declared size", BlockBuilder().Run('A', 3).Block(-3), false, ""},
        {"header only, size 1", Raw({0xA1, 0x2B, 0xC7, 0x9E, 1, 0, 0, 0}), false, ""},
        {"stream ends early", BlockBuilder().Literals("abc").Block(4), false, ""},
        {"literal overshoots", BlockBuilder().Literals("abcd").Block(3), false, ""},
        {"reference at distance = output so far",
         BlockBuilder().Literals(abcd).Reference(8, 8).Block(16), true, abcd + abcd},
        {"reference reaching before the start", BlockBuilder().Literals(abcd).Reference(4, 9).Block(12), false, ""},
        {"reference passing the current end", BlockBuilder().Literals(abcd).Reference(5, 4).Block(13), false, ""},
        {"reference overshoots the size", BlockBuilder().Literals(abcd).Reference(8, 8).Block(15), false, ""},
        {"short reference at the end", BlockBuilder().Literals(abcd).Reference(4, 6).Block(12), true, abcd + "cdef"},
        // Prefixes wider than needed: only 32 bits of the number are read.
        {"wide literal count prefix", BlockBuilder().Bits(0, 1).Var(1, 2, 2, 20).Bits('x', 8).Bits('y', 8).Block(2),
         true, "xy"},
        {"wide distance prefix", BlockBuilder().Literals(abcd).Bits(1, 2).Var(0, 2, 1).Var(0, 12, 2, 40).Block(12),
         true, abcd + "efgh"},
        // 64 and more one-bits in the register at once, with the stream
        // going on long enough for the fast loop.
        {"distance prefix of 70 one-bits",
         BlockBuilder().Literals(abcd).Bits(1, 2).Var(0, 2, 1).Var(0, 12, 2, 70).Literals("0123456789ABCDEFGHIJ")
             .Block(32),
         true, abcd + "efgh0123456789ABCDEFGHIJ"},
        {"prefix ones to the end of the data", BlockBuilder().Literals("ab").Bits(0, 1).Bits(0xFFFF, 16).Block(3),
         false, ""},
        // A size that cannot be allocated is a damaged block, not a fatal error.
        {"size 2 GiB - 1", BlockBuilder().Run('A', 3).Block(0x7FFFFFFF), false, ""},
        {"size 2 GiB - 16", BlockBuilder().Run('A', 3).Block(0x7FFFFFF0), false, ""},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(c.ok, DecodeBoth(c.block, output));
        if (c.ok) {
            EXPECT_EQ(c.output, output);
        }
    }
}

TEST(BlockDecoderTest, SpecialisedCopiesAtEveryBitOffset) {
    // Literal runs and references of lengths around every threshold of the
    // copy loops, starting at each of the eight bit offsets.
    std::mt19937 random(7);
    for (int offset = 0; offset < 8; ++offset) {
        for (uint32_t length : {1u, 2u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 28u, 29u, 31u, 32u, 33u, 64u, 65u, 1000u}) {
            std::string text;
            for (uint32_t i = 0; i < length; ++i) text += char(random());
            // A first literal run with a widened count prefix (3 bits per
            // extra one-bit) puts the next run at each bit offset in turn.
            BlockBuilder b;
            b.Bits(0, 1).Var(0, 2, 2, offset).Bits('P', 8);
            std::string expected = "P" + text;
            b.Literals(text);
            if (length >= 4) {
                b.Reference(length, length);
                expected += text;
            }
            b.Run('Z', 3);
            expected += "ZZZ";
            std::string output;
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
            ASSERT_TRUE(DecodeBoth(b.Block(int32_t(expected.size())), output));
            EXPECT_EQ(expected, output);
        }
    }
}

// Random command streams: mostly good, some with damaged commands, then
// damaged further by flipped bits and cut ends. Both decoders must agree.
TEST(BlockDecoderTest, FastDecoderMatchesReference) {
    std::mt19937 random(20240601);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    auto length = [&](uint32_t small, uint32_t large) {
        uint32_t r = pick(16);
        return r < 12 ? pick(small) : pick(large);
    };
    int successes = 0;
    for (int round = 0; round < 600; ++round) {
        BlockBuilder b;
        int64_t written = 0;
        int commands = 1 + int(pick(40));
        for (int i = 0; i < commands; ++i) {
            uint32_t kind = written < 4 ? pick(2) : pick(3);
            bool bad = pick(50) == 0;
            int widen = pick(10) == 0 ? int(pick(12)) + 8 : -1;
            if (kind == 0) {
                std::string bytes;
                uint32_t count = 1 + length(8, 300);
                for (uint32_t k = 0; k < count; ++k) bytes += char(pick(256));
                b.Bits(0, 1).Var(count - 1, 2, 2, widen);
                for (unsigned char c : bytes) b.Bits(c, 8);
                written += count;
            } else if (kind == 1) {
                uint32_t count = 3 + length(6, 2000);
                b.Bits(3, 2).Bits(pick(256), 8).Var(count - 3, 1, 1, widen);
                written += count;
            } else {
                uint32_t len = 4 + length(12, 400);
                if (len > written) len = uint32_t(written);
                uint32_t distance = len + pick(uint32_t(written - len + 1));
                if (bad) pick(2) ? distance = uint32_t(written) + 1 + pick(4) : len = distance + 1 + pick(3);
                b.Bits(1, 2).Var(len - 4, 2, 1, widen).Var(distance - 4, 12, 2, widen);
                written += len;
            }
        }
        b.Bits(pick(256), int(pick(9)));
        int32_t declared = int32_t(written);
        if (pick(8) == 0) declared += int32_t(pick(9)) - 4;
        String good = b.Block(declared);
        std::string output;
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (DecodeBoth(good, output)) ++successes;
        for (int damage = 0; damage < 4; ++damage) {
            String bad(good);
            if (damage < 3 && bad.Length() > 8) {
                for (int flips = 0; flips <= damage; ++flips) {
                    int32 bit = int32(8 * 8 + pick(uint32_t(8 * (bad.Length() - 8))));
                    bad.Data()[bit >> 3] ^= char(1 << (bit & 7));
                }
            } else if (bad.Length() > 8) {
                bad.SetLength(8 + int32(pick(uint32_t(bad.Length() - 8))));
            }
            DecodeBoth(bad, output);
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(successes, 300);
}

TEST(ScrambleTest, FiveZeroBytes) {
    String block(std::string(5, '\0').c_str(), 5);
    ScrambleWithKey(block, 0xA1B2C3D4u);
    EXPECT_EQ(std::string("\xD4\xC3\xB2\xA1\xD4", 5), ToStd(block));
    ScrambleWithKey(block, 0xA1B2C3D4u);
    EXPECT_EQ(std::string(5, '\0'), ToStd(block));
}

TEST(ScrambleTest, LongBlockMatchesBytewiseRule) {
    std::string data;
    for (int i = 0; i < 1003; ++i) data += char(i * 7);
    String block = FromStd(data);
    ScrambleWithKey(block, 0x12345678u);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(char(data[i] ^ char(0x12345678u >> (8 * (i % 4)))), block.CStr()[i]) << i;
    String empty;
    ScrambleWithKey(empty, 0x12345678u);
    EXPECT_EQ(0, empty.Length());
}

#if defined(LANTHORN_LARGE_TESTS)
// Bit positions past 2^31: a literal run of 300 MiB at an odd bit offset,
// then a reference back to its start and a byte run.
TEST(BlockDecoderTest, BlockLargerThan256MiB) {
    const size_t n = size_t(300) << 20;
    std::vector<uint8_t> data(n);
    uint32_t x = 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = uint8_t(x >> 23);
    }
    String block;
    {
        BlockBuilder b;
        b.Run('Q', 3).Bits(0, 1).Var(uint32_t(n - 1), 2, 2).Bytes(data.data(), n);
        b.Reference(1000, uint32_t(n + 3)).Run('Z', 5);
        block = b.Block(int32_t(3 + n + 1000 + 5));
    }
    ASSERT_TRUE(BlockCodec::Decompress(block));
    ASSERT_EQ(int32_t(3 + n + 1000 + 5), block.Length());
    const char* out = block.CStr();
    EXPECT_EQ(0, memcmp(out, "QQQ", 3));
    EXPECT_EQ(0, memcmp(out + 3, data.data(), n));
    EXPECT_EQ(0, memcmp(out + 3 + n, "QQQ", 3));
    EXPECT_EQ(0, memcmp(out + 3 + n + 3, data.data(), 997));
    EXPECT_EQ(0, memcmp(out + 3 + n + 1000, "ZZZZZ", 5));
}
#endif

}  // namespace
