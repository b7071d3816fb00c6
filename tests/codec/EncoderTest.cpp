// Block encoder: round trips through both decoders over a table of inputs
// and levels, compression of the shapes the parser must find (runs,
// periodic data, far repeats), deterministic output across thread counts,
// and one input of 300 MiB.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "builder/encoder/BlockEncoder.h"
#include "codec/BlockBuilder.h"
#include "codec/ReferenceDecoder.h"
#include "core/BlockCodec.h"

namespace {

// Instrumented builds run the slowest level on less data.
#if defined(LANTHORN_SANITIZED)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

using Bytes = std::vector<uint8_t>;

// std::mt19937 gives the same numbers for a seed on every platform, so an input can be rebuilt
// from its size and seed alone.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// The last copy of the unit is cut where `n` ends: "abc" with n = 10001 ends in "ab". `unit` must
// not be empty, as its size is the divisor.
Bytes Repeat(const std::string& unit, size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(unit[i % unit.size()]);
    return out;
}

// Runs of random bytes with random lengths, the shape of padded tables.
Bytes Runs(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        uint8_t value = uint8_t(random() % 4 == 0 ? 0 : random());
        // About seven runs in eight have 1 to 6 bytes, on both sides of the format's shortest byte
        // run of 3; the others reach up to 700.
        size_t length = 1 + random() % (random() % 8 == 0 ? 700 : 6);
        out.insert(out.end(), std::min(length, n - out.size()), value);
    }
    return out;
}

// Words drawn from a small vocabulary: text-like, many short repeats.
Bytes Text(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "installer ", "file ", "registry ", "of ", "and ", "key ",
                                  "folder\r\n", "value ", "shortcut ", "a ", "is ", "to ", "uninstall "};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[random() % (sizeof(words) / sizeof(words[0]))];
        out.insert(out.end(), w, w + strlen(w));
    }
    // Whole words are appended, so the loop can pass `n` by part of a word; this cuts the excess.
    out.resize(n);
    return out;
}

// A file that cannot be opened gives an empty vector, just as an empty file does, and the caller
// skips its test for either.
Bytes ReadFile(const char* path) {
    Bytes out;
    FILE* f = fopen(path, "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return out;
}

String AsString(const Bytes& b) { return String(reinterpret_cast<const char*>(b.data()), int32(b.size())); }

// Decodes a block with both decoders and checks it gives `input` back.
void ExpectRoundTrip(const Bytes& input, const Bytes& block) {
    // Decompress replaces the block with its output, so each decoder needs a copy of its own.
    String fast = AsString(block), plain = AsString(block);
    ASSERT_TRUE(BlockCodec::Decompress(fast));
    ASSERT_EQ(input.size(), size_t(fast.Length()));
    // An empty vector may return a null data pointer, which memcmp must not be given even for a
    // length of 0.
    EXPECT_TRUE(input.empty() || memcmp(input.data(), fast.CStr(), input.size()) == 0);
    ASSERT_TRUE(reference::Decompress(plain));
    EXPECT_EQ(ToStd(fast), ToStd(plain));
}

struct Input {
    const char* name;
    Bytes data;
};

// The small inputs sit at the edges of the format, where a byte run covers at least 3 bytes and a
// reference at least 4.
std::vector<Input> Inputs() {
    Bytes twice = RandomBytes(100000, 3);
    twice.insert(twice.end(), twice.begin(), twice.end());
    Bytes mixed = Text(200000, 4);
    Bytes noise = RandomBytes(30000, 5);
    mixed.insert(mixed.begin() + 50000, noise.begin(), noise.end());
    Bytes runs = Runs(300000, 6);
    mixed.insert(mixed.end(), runs.begin(), runs.end());
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"three equal bytes", Repeat("x", 3)},
        {"four bytes", Repeat("abcd", 4)},
        {"five bytes", Repeat("abcab", 5)},
        {"1 MiB of zeros", Bytes(1 << 20, 0)},
        {"runs", Runs(200000, 1)},
        {"period 2", Repeat("ab", 10000)},
        {"period 3", Repeat("abc", 10001)},
        {"period 5", Repeat("ab\0de", 20000)},
        {"period 17", Repeat("0123456789abcdefg", 50000)},
        {"period 1000", [] {
             Bytes unit = RandomBytes(1000, 9);
             // Building the string from iterators keeps the zero bytes of the random unit; a C
             // string would end at the first one.
             return Repeat(std::string(unit.begin(), unit.end()), 100000);
         }()},
        {"random", RandomBytes(300000, 2)},
        {"random, twice", twice},
        {"text", Text(500000, 7)},
        {"text, noise and runs", mixed},
    };
}

TEST(BlockEncoderTest, RoundTripsAtEveryLevel) {
    std::vector<Input> inputs = Inputs();
    for (int level : {1, 5, 9}) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(testing::Message() << input.name << ", level " << level);
            Bytes block = lanthorn::EncodeBlock(input.data.data(), input.data.size(), {level});
            ExpectRoundTrip(input.data, block);
            // Nothing may grow by more than the literal run headers.
            EXPECT_LE(block.size(), 8 + input.data.size() + input.data.size() / 64 + 8);
        }
    }
}

TEST(BlockEncoderTest, RoundTripsWindowsBinary) {
    const char* path = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll";
    Bytes pe = ReadFile(path);
    if (pe.empty()) GTEST_SKIP() << "no Windows binary at " << path;
    for (int level : {1, 9}) {
        if (kSanitized && level == 9) continue;
        Bytes block = lanthorn::EncodeBlock(pe.data(), pe.size(), {level});
        ExpectRoundTrip(pe, block);
        EXPECT_LT(block.size(), pe.size() * 3 / 4) << "level " << level;
    }
}

// The repeats a good parse must turn into a handful of commands.
TEST(BlockEncoderTest, FindsRunsPeriodsAndFarRepeats) {
    struct Case {
        const char* name;
        Bytes data;
        // Limit in bytes for the whole block, its 8-byte header included. A reference may not run
        // into its own output, so periodic data has to grow by doubling: from "abcabc", 18
        // references reach 1 MiB, since 6 x 2^18 is 1,572,864.
        size_t atMost;
    };
    Bytes far = RandomBytes(3 << 20, 11);
    far.insert(far.end(), far.begin(), far.begin() + (1 << 20));
    std::vector<Case> cases = {
        {"16 MiB of one byte", Bytes(16 << 20, 0xCC), 64},
        {"period 3, 1 MiB", Repeat("abc", 1 << 20), 200},
        {"period 4096, 4 MiB",
         [] {
             Bytes unit = RandomBytes(4096, 12);
             return Repeat(std::string(unit.begin(), unit.end()), 4 << 20);
         }(),
         4096 + 300},
        {"1 MiB repeated 3 MiB back", far, (3 << 20) + (3 << 20) / 64 + 200},
    };
    for (const Case& c : cases) {
        Bytes block = lanthorn::EncodeBlock(c.data.data(), c.data.size(), {9});
        EXPECT_LE(block.size(), c.atMost) << c.name;
        ExpectRoundTrip(c.data, block);
    }
}

TEST(BlockEncoderTest, SameBytesForEveryThreadCount) {
    const size_t half = kSanitized ? 1 << 19 : 1 << 20;
    Bytes data = Text(half, 21);
    Bytes runs = Runs(half, 22);
    data.insert(data.end(), runs.begin(), runs.end());
    // Rounding up gives seven blocks: 2,097,152 / 7 + 1 is 299,594 bytes, so six full blocks and
    // one of 299,588. Without the + 1 a single byte would be left over for an eighth.
    const size_t blockSize = half * 2 / 7 + 1;
    auto serial = lanthorn::EncodeSplit(data.data(), data.size(), blockSize, {9}, 1);
    auto parallel = lanthorn::EncodeSplit(data.data(), data.size(), blockSize, {9}, 4);
    ASSERT_EQ(size_t(7), serial.size());
    EXPECT_EQ(serial, parallel);
    for (size_t i = 0; i < serial.size(); ++i) {
        size_t size = std::min(blockSize, data.size() - i * blockSize);
        // Each block must equal its slice encoded alone, so nothing learnt in one block may
        // influence another.
        EXPECT_EQ(lanthorn::EncodeBlock(data.data() + i * blockSize, size, {9}), serial[i]) << i;
    }

    // Progress is expected once per block, with a strictly rising count of finished bytes. The
    // callback changes these plain variables without a lock, so the test depends on its calls
    // coming one after another.
    uint64_t lastDone = 0, calls = 0;
    lanthorn::EncodeSplit(data.data(), data.size(), blockSize, {1}, 2, [&](uint64_t done, uint64_t total) {
        EXPECT_GT(done, lastDone);
        EXPECT_EQ(data.size(), total);
        lastDone = done;
        ++calls;
    });
    EXPECT_EQ(7u, calls);
    EXPECT_EQ(data.size(), lastDone);
}

TEST(BlockEncoderTest, RefusesInputTooLargeForOneBlock) {
    // Only one byte lies behind the pointer, so the size has to be refused before the input is
    // read. An empty result cannot be mistaken for a block, because even a block of no input has
    // its 8-byte header.
    uint8_t byte = 0;
    EXPECT_TRUE(lanthorn::EncodeBlock(&byte, lanthorn::kMaxBlockInput + 1).empty());
}

#if defined(LANTHORN_LARGE_TESTS)
// One block of 300 MiB: positions, prices and bit counts past 32-bit
// ranges that small inputs never reach.
TEST(BlockEncoderTest, RoundTrips300MiB) {
    const size_t n = size_t(300) << 20;
    Bytes data(n);
    // Random pages, some of them copies of earlier ones, some runs.
    std::mt19937 random(31);
    for (size_t page = 0; page < n / 4096; ++page) {
        uint8_t* p = data.data() + page * 4096;
        uint32_t kind = random() % 4;
        // Page 0 has no earlier page to copy, and a remainder by 0 is undefined; with kind 0 it
        // takes the random fill instead.
        if (kind == 0 && page > 0) {
            memcpy(p, data.data() + (random() % page) * 4096, 4096);
        } else if (kind == 1) {
            memset(p, int(random() % 3), 4096);
        } else {
            for (size_t i = 0; i < 4096; i += 4) {
                uint32_t v = random();
                memcpy(p + i, &v, 4);
            }
        }
    }
    Bytes block = lanthorn::EncodeBlock(data.data(), n, {1});
    String decoded = AsString(block);
    // Swapping with a temporary frees the encoded bytes before decoding needs its large output;
    // clear() would keep the capacity.
    Bytes().swap(block);
    ASSERT_TRUE(BlockCodec::Decompress(decoded));
    ASSERT_EQ(n, size_t(decoded.Length()));
    EXPECT_EQ(0, memcmp(data.data(), decoded.CStr(), n));
}
#endif

}  // namespace
