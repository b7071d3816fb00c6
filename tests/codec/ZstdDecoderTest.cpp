// The zstd decoder against libzstd: a table of inputs and compressor
// settings (every level, windows at and over the limit, frames with and
// without their size, checksums, several and skippable frames, a history),
// frames damaged by hand, and every cut and every bit flip of a few small
// frames. The decoder runs over guarded memory throughout.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/ZstdReference.h"
#include "core/ZstdDecoder.h"

namespace {

using zstd_reference::Compress;
using zstd_reference::Decode;
using zstd_reference::Decoded;
using zstd_reference::Params;
using zstd_reference::Skippable;

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = char(random());
    return out;
}

// Words from a small vocabulary: many short repeats, skewed literals.
std::string Text(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "installer ", "file ", "registry ", "of ", "and ", "key ",
                                  "folder\r\n", "value ", "shortcut ", "a ", "is ", "to ", "uninstall "};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < n) out += words[random() % (sizeof(words) / sizeof(words[0]))];
    out.resize(n);
    return out;
}

// Something like an executable: tables of small numbers, zero padding,
// runs, copies of earlier stretches at far distances, a little noise.
std::string Binary(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < n) {
        switch (random() % 5) {
        case 0:
            out.append(1 + random() % 600, '\0');
            break;
        case 1:
            for (int i = 0, k = 4 + int(random() % 60); i < k; ++i) out += char(random() % 16);
            break;
        case 2:
            if (out.size() > 64) {
                size_t from = random() % out.size(), length = 8 + random() % 300;
                out += out.substr(from, length);
            }
            break;
        case 3:
            out += RandomBytes(1 + random() % 40, uint32_t(random()));
            break;
        default:
            out += Text(20 + random() % 200, uint32_t(random()));
            break;
        }
    }
    out.resize(n);
    return out;
}

std::string Repeated(const std::string& unit, size_t n) {
    std::string out;
    while (out.size() < n) out += unit;
    out.resize(n);
    return out;
}

struct Case {
    std::string name;
    std::string data;
    std::string frames;       // what the decoder reads
    std::string history;      // the bytes before the output
    int64_t window = ZstdDecoder::kDefaultWindow;
    bool ok = true;           // false: the decoder must refuse the frames
    int64_t contentSize = -2; // -2: the data's size
};

Case Make(const std::string& name, const std::string& data, const Params& p = Params()) {
    Case c;
    c.name = name;
    c.data = data;
    c.frames = Compress(data, p);
    return c;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const std::string mixed = Binary(200000, 1) + Text(60000, 2) + RandomBytes(20000, 3) + Repeated("ab", 5000);
    cases.push_back(Make("empty", ""));
    cases.push_back(Make("one byte", "x"));
    cases.push_back(Make("incompressible", RandomBytes(300000, 4)));
    cases.push_back(Make("zeros", std::string(1 << 20, '\0')));
    cases.push_back(Make("long repeats of a short period", Repeated("abcdefg", 1 << 20) + Repeated("xyz", 70000)));
    cases.push_back(Make("text", Text(500000, 5)));
    cases.push_back(Make("binary", Binary(700000, 6)));
    {
        // The second block's only literals are the byte between copies of
        // the first block's pieces: one literal value (an RLE literals
        // section).
        const std::string first = RandomBytes(128 << 10, 14);
        std::mt19937 random(15);
        std::string second;
        while (second.size() < (128 << 10)) second += "A" + first.substr(random() % 100000, 1000);
        cases.push_back(Make("literals of one value", first + second));
    }
    {
        // Literals from 16 values of unequal frequency: a short list of
        // Huffman weights, written directly rather than FSE-coded.
        std::mt19937 random(16);
        std::string small(200000, '\0');
        for (char& c : small) {
            unsigned v = 0;
            while (v < 15 && random() % 3 == 0) ++v;
            c = char(v);
        }
        cases.push_back(Make("a few literal values, weights written directly", small));
    }
    {
        // A 3-byte piece from a short list, then a random byte: more than
        // 32512 sequences in a block, the count's longest form.
        static const char* pieces[] = {"abc", "klm", "xyz", "123", "QRS", "uvw", "def", "789"};
        std::mt19937 random(17);
        std::string many;
        while (many.size() < (256 << 10)) many += std::string(pieces[random() % 8]) + char(random());
        cases.push_back(Make("short sequences, many per block", many));
    }
    for (int level = 1; level <= 22; ++level) {
        Params p;
        p.level = level;
        cases.push_back(Make("level " + std::to_string(level), mixed, p));
    }
    for (int level : {-5, -1}) {
        Params p;
        p.level = level;
        cases.push_back(Make("fast level " + std::to_string(level), mixed, p));
    }
    {
        Params p;
        p.contentSize = false;
        Case c = Make("streamed without the content size", mixed, p);
        c.contentSize = -1;
        cases.push_back(c);
    }
    {
        Params p;
        p.checksum = true;
        cases.push_back(Make("with a content checksum", mixed, p));
    }
    {
        Params p;
        p.windowLog = 10;
        p.level = 3;
        cases.push_back(Make("1 KB window, blocks of 1 KB", mixed, p));
    }
    {
        // Blocks far apart repeated: references across the whole window.
        const std::string far = Binary(3 << 20, 7);
        const std::string data = far + RandomBytes(4 << 20, 8) + far;
        Params p;
        p.level = 3;
        p.windowLog = 23;
        cases.push_back(Make("window at the limit, 8 MiB", data, p));
        p.windowLog = 24;
        Case over = Make("window over the limit, 16 MiB", data, p);
        over.ok = false;
        cases.push_back(over);
        Case allowed = Make("16 MiB window within a 16 MiB limit", data, p);
        allowed.window = 16 << 20;
        cases.push_back(allowed);
    }
    {
        // One segment: the window is the content size.
        Case c = Make("one segment over the limit", Text(200000, 9));
        c.window = 100000;
        c.ok = false;
        cases.push_back(c);
    }
    {
        Params fast;
        fast.level = 1;
        const std::string a = Text(100000, 10), b = Binary(150000, 11);
        Case c;
        c.name = "several frames";
        c.data = a + b + a;
        c.frames = Compress(a) + Compress(b, fast) + Compress(a, fast);
        cases.push_back(c);
        c.name = "skippable frames between and around";
        c.frames = Skippable("") + Compress(a) + Skippable("user data", 15) + Compress(b, fast) +
                   Compress(a, fast) + Skippable(std::string(300, 'q'), 7);
        cases.push_back(c);
        c.name = "skippable frames only";
        c.data = "";
        c.frames = Skippable("abc") + Skippable("");
        cases.push_back(c);
    }
    {
        // A block compressed against the bytes before it, which the
        // decoder finds in its history.
        const std::string before = Binary(300000, 12);
        const std::string data = before.substr(100000, 150000) + Text(20000, 13) + before.substr(0, 50000);
        Case c;
        c.name = "references into the history";
        c.data = data;
        c.history = before;
        c.frames = Compress(data, Params(), before);
        cases.push_back(c);
        c.name = "references before the output without a history";
        c.history = "";
        c.ok = false;
        cases.push_back(c);
        c.name = "references before the history's start";
        c.history = before.substr(200000);
        cases.push_back(c);
    }
    return cases;
}

TEST(ZstdDecoderTest, DecodesWhatLibzstdEncodes) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.frames.empty());
        const int64_t expected = c.contentSize == -2 ? int64_t(c.data.size()) : c.contentSize;
        EXPECT_EQ(expected, ZstdDecoder::ContentSize(c.frames.data(), int64_t(c.frames.size())));
        Decoded d = Decode(c.frames, int64_t(c.data.size()), c.history, c.window);
        EXPECT_TRUE(d.guarded);
        ASSERT_EQ(c.ok, d.ok);
        if (c.ok) {
            EXPECT_TRUE(d.output == c.data);
            // One byte less room is refused, whether the frame declares its
            // size or the decoder runs into the end.
            if (!c.data.empty()) {
                Decoded shortOfRoom = Decode(c.frames, int64_t(c.data.size()) - 1, c.history, c.window);
                EXPECT_FALSE(shortOfRoom.ok);
                EXPECT_TRUE(shortOfRoom.guarded);
            }
        }
    }
}

// A frame with a compressed block: Huffman literals and sequences.
std::string SmallFrame() { return Compress(Text(3000, 20) + Binary(3000, 21)); }

void Put24(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
    s[at + 2] = char(v >> 16);
}

// Frame header: magic, descriptor 0x20 (one segment, 1-byte size), size.
std::string Header(uint8_t size) { return std::string("\x28\xB5\x2F\xFD\x20", 5) + char(size); }

// The same with a 1 KB window and no content size.
std::string WindowHeader() { return std::string("\x28\xB5\x2F\xFD\x00\x00", 6); }

std::string Block(uint32_t header, const std::string& content) {
    std::string b(3, '\0');
    Put24(b, 0, header);
    return b + content;
}
const uint32_t kLast = 1, kRaw = 0 << 1, kRle = 1 << 1, kCompressed = 2 << 1, kReserved = 3 << 1;

TEST(ZstdDecoderTest, RefusesDamagedFrames) {
    const std::string good = SmallFrame();
    struct Damage {
        const char* name;
        std::function<std::string()> frames;
        int64_t capacity;
    };
    const Damage damages[] = {
        {"wrong magic", [&] { std::string f = good; f[0] ^= 1; return f; }, 6000},
        {"reserved header bit", [&] { std::string f = good; f[4] |= 8; return f; }, 6000},
        {"a dictionary named", [] { return std::string("\x28\xB5\x2F\xFD\x21\x01\x01", 7) + Block(kLast | kRaw | (1 << 3), "a"); }, 10},
        {"reserved block type", [] { return Header(1) + Block(kLast | kReserved | (1 << 3), "a"); }, 10},
        {"raw block longer than the input", [] { return Header(5) + Block(kLast | kRaw | (5 << 3), "abc"); }, 10},
        {"RLE block without its byte", [] { return Header(5) + Block(kLast | kRle | (5 << 3), ""); }, 10},
        {"block larger than the window", [] { return Header(4) + Block(kLast | kRle | (5 << 3), "a"); }, 10},
        {"more output than the frame declares", [] { return Header(4) + Block(kRaw | (4 << 3), "abcd") + Block(kLast | kRle | (1 << 3), "e"); }, 10},
        {"less output than the frame declares", [] { return Header(6) + Block(kLast | kRaw | (4 << 3), "abcd"); }, 10},
        {"no last block", [] { return Header(4) + Block(kRaw | (4 << 3), "abcd"); }, 10},
        {"checksum cut off", [] { return std::string("\x28\xB5\x2F\xFD\x24\x04", 6) + Block(kLast | kRaw | (4 << 3), "abcd") + "\x01\x02"; }, 10},
        // Literals: treeless (type 3) before any tree; raw literals longer
        // than the block; then no sequences but bytes after the count.
        {"treeless literals before a tree", [] { return WindowHeader() + Block(kLast | kCompressed | (5 << 3), std::string("\x23\x40\x00\x01\x00", 5)); }, 10},
        {"raw literals past the block", [] { return WindowHeader() + Block(kLast | kCompressed | (3 << 3), std::string("\x40\x61\x00", 3)); }, 10},
        {"bytes after zero sequences", [] { return WindowHeader() + Block(kLast | kCompressed | (5 << 3), std::string("\x10\x61\x62\x00\x07", 5)); }, 10},
        // Sequences in repeat mode in the frame's first block.
        {"repeat tables without earlier ones", [] { return WindowHeader() + Block(kLast | kCompressed | (6 << 3), std::string("\x10\x61\x62\x01\xFC\x80", 6)); }, 10},
        {"reserved bits of the table modes", [] { return WindowHeader() + Block(kLast | kCompressed | (6 << 3), std::string("\x10\x61\x62\x01\x01\x80", 6)); }, 10},
        {"skippable frame longer than the input", [] { return Skippable("abc").substr(0, 10); }, 10},
        {"a frame cut short", [&] { return good.substr(0, good.size() - 1); }, 6000},
        {"trailing bytes that are no frame", [&] { return good + "\x01\x02\x03"; }, 6000},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Decoded d = Decode(damage.frames(), damage.capacity);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.guarded);
    }
    // The well-formed frames the damages start from decode.
    EXPECT_EQ("abcd", Decode(Header(4) + Block(kLast | kRaw | (4 << 3), "abcd"), 10).output);
    EXPECT_EQ("a", Decode(std::string("\x28\xB5\x2F\xFD\x21\x00\x01", 7) + Block(kLast | kRaw | (1 << 3), "a"), 10).output);
    EXPECT_EQ("abcde", Decode(Header(5) + Block(kRaw | (4 << 3), "abcd") + Block(kLast | kRle | (1 << 3), "e"), 10).output);
    EXPECT_EQ("ab", Decode(WindowHeader() + Block(kLast | kCompressed | (4 << 3), std::string("\x10\x61\x62\x00", 4)), 10).output);
    EXPECT_EQ(6000u, Decode(good, 6000).output.size());
}

// Every cut and every single-bit flip of small frames that use the
// entropy codes: refused or decoded, never a byte outside the output.
TEST(ZstdDecoderTest, SurvivesEveryCutAndBitFlip) {
    Params fast;
    fast.level = 1;
    const std::string history = Binary(5000, 30);
    const std::string frames[] = {
        SmallFrame(),
        Compress(Text(20000, 31), fast),
        Compress(Binary(4000, 32) + history.substr(1000, 2000), Params(), history),
    };
    const int64_t capacity = 30000;
    for (const std::string& frame : frames) {
        for (size_t n = 0; n < frame.size(); ++n) {
            Decoded d = Decode(frame.substr(0, n), capacity, history);
            ASSERT_FALSE(d.ok) << "cut at " << n;
            ASSERT_TRUE(d.guarded) << "cut at " << n;
        }
        for (size_t bit = 0; bit < 8 * frame.size(); ++bit) {
            std::string damaged = frame;
            damaged[bit / 8] ^= char(1 << (bit % 8));
            ASSERT_TRUE(Decode(damaged, capacity, history).guarded) << "bit " << bit;
        }
    }
}

}  // namespace
