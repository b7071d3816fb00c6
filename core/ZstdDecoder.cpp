// Zstandard frames, blocks, literals and sequences.
//
// Both entropy codes read their bit streams backwards, from the last byte:
// BackBits keeps 64 bits of the stream in a register, taken from the top,
// and moves back a whole number of bytes at each reload. Literals are
// decoded into a buffer of their own (four Huffman streams side by side);
// sequences are decoded and carried out at once, without a list between.
// Copies go 16 or 8 bytes at a time wherever the rest of the output, and
// the literal buffer's slack, leave room for the bytes past a copy's end;
// near the end of the output they go byte by byte.
#include "core/ZstdDecoder.h"

#include <string.h>

#include "core/Memory.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the zstd decoder loads little-endian words"
#endif

#define ZSTD_INLINE inline __attribute__((always_inline))

namespace {

const uint32 kFrameMagic = 0xFD2FB528u;
// Skippable frames: 0x184D2A50 to 0x184D2A5F.
const uint32 kSkippableMagic = 0x184D2A50u;
const uint32 kSkippableMask = 0xFFFFFFF0u;
const int32 kMaxBlockSize = 128 << 10;
const int kMaxHuffmanBits = 11;
const int kMaxWeights = 255;
// Room behind the literals for the 16-byte copies that run past their end.
const int kLiteralSlack = 32;
// Room that the fast copies need behind a sequence's last byte.
const int64 kCopySlack = 32;

// The three sequence codes and the Huffman weights.
enum CodeKind { kLiteralLengths, kOffsets, kMatchLengths, kWeights };
const int kMaxCode[] = {35, 31, 52, 11};
const int kMaxAccuracy[] = {9, 8, 9, 6};
const int kTableCells = 512;

// Extra bits of the literal-length codes from 16 and the match-length codes
// from 32; each baseline is the one before plus 2^(its extra bits).
const byte kLiteralLengthBits[20] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const byte kMatchLengthBits[21] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The predefined distributions.
const signed char kDefaultLiteralLengths[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2,
                                                2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
const signed char kDefaultMatchLengths[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
const signed char kDefaultOffsets[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

ZSTD_INLINE uint64 Load64(const byte* p) {
    uint64 v;
    memcpy(&v, p, 8);
    return v;
}
ZSTD_INLINE uint32 Load32(const byte* p) {
    uint32 v;
    memcpy(&v, p, 4);
    return v;
}
ZSTD_INLINE void Copy8(byte* d, const byte* s) { memcpy(d, s, 8); }
ZSTD_INLINE void Copy16(byte* d, const byte* s) { memcpy(d, s, 16); }

// Index of the highest set bit (v > 0).
ZSTD_INLINE unsigned HighBit(uint32 v) { return 31u - unsigned(__builtin_clz(v)); }

// Little-endian bytes, at most 8, of which only those before end exist.
uint64 LoadPartial(const byte* p, const byte* end, int n) {
    uint64 v = 0;
    for (int i = 0; i < n && p + i < end; ++i) v |= uint64(p[i]) << (8 * i);
    return v;
}

// A bit stream read backwards. The register holds the 8 bytes at ptr (a
// stream shorter than that: its bytes, in the register's low bytes); used
// counts the bits taken from its top. Past the stream's first byte the reads
// give zeros and used goes beyond 64, which Overrun() tells.
struct BackBits {
    const byte* start;
    const byte* ptr;
    uint64 bits;
    unsigned used;

    bool Init(const byte* begin, int64 size) {
        if (size < 1 || begin[size - 1] == 0) return false;
        const unsigned padding = 8 - HighBit(begin[size - 1]);
        start = begin;
        if (size >= 8) {
            ptr = begin + size - 8;
            bits = Load64(ptr);
            used = padding;
        } else {
            // used starts above 8 here, so Reload never loads.
            ptr = begin;
            bits = LoadPartial(begin, begin + size, int(size));
            used = padding + 8 * unsigned(8 - size);
        }
        return true;
    }
    // The next n bits (n <= 63; used + n <= 64 for them to be the stream's).
    ZSTD_INLINE uint32 Read(unsigned n) {
        uint64 v = ((bits << (used & 63)) >> 1) >> (63 - n);
        used += n;
        return uint32(v);
    }
    ZSTD_INLINE unsigned Peek(unsigned n) const { return unsigned((bits << (used & 63)) >> (64 - n)); }
    ZSTD_INLINE void Skip(unsigned n) { used += n; }
    // Moves back by the whole bytes used, as far as the stream goes.
    ZSTD_INLINE void Reload() {
        size_t back = used >> 3;
        if (size_t(ptr - start) >= back) {
            ptr -= back;
            used &= 7;
            bits = Load64(ptr);
        } else if (ptr != start) {
            back = size_t(ptr - start);
            ptr = start;
            used -= unsigned(back) * 8;
            bits = Load64(ptr);
        }
    }
    // Whether a reload leaves at least 8 bytes before ptr.
    ZSTD_INLINE bool Far() const { return ptr - start >= 8; }
    bool Overrun() const { return used > 64; }
    bool Finished() const { return ptr == start && used == 64; }
};

// One state of an FSE table, with what its symbol means: the baseline of
// the value and its extra bits (sequence codes), or the symbol itself.
struct Cell {
    uint32 base;
    byte extra;
    byte bits;     // read for the next state
    uint16_t next;   // added to them
};

struct FseTable {
    Cell cells[kTableCells];
    unsigned log;
    bool valid;
};

}  // namespace

struct ZstdDecoder::Tables {
    FseTable sequences[3];  // literal lengths, offsets, match lengths
    FseTable weights;
    uint32 lengthBase[2][53];  // baselines: literal lengths, match lengths
    byte lengthBits[2][53];
    uint16_t huffman[1 << kMaxHuffmanBits];  // symbol | bits << 8
    unsigned huffmanBits;
    bool huffmanValid;
    uint32 repeat[3];
    byte literals[kMaxBlockSize + kLiteralSlack];
};

namespace {

typedef ZstdDecoder::Tables Tables;

Cell CodeCell(const Tables& t, CodeKind kind, unsigned symbol) {
    Cell c = {symbol, 0, 0, 0};
    if (kind == kOffsets) {
        c.base = uint32(1) << symbol;
        c.extra = byte(symbol);
    } else if (kind != kWeights) {
        const int k = kind == kLiteralLengths ? 0 : 1;
        c.base = t.lengthBase[k][symbol];
        c.extra = t.lengthBits[k][symbol];
    }
    return c;
}

void FillLengthCodes(Tables& t) {
    for (int k = 0; k < 2; ++k) {
        const int direct = k == 0 ? 16 : 32;
        const uint32 first = k == 0 ? 0 : 3;
        const byte* bits = k == 0 ? kLiteralLengthBits : kMatchLengthBits;
        const int count = k == 0 ? 36 : 53;
        uint32 base = first;
        for (int code = 0; code < count; ++code) {
            const byte extra = code < direct ? 0 : bits[code - direct];
            t.lengthBase[k][code] = base;
            t.lengthBits[k][code] = extra;
            base += uint32(1) << extra;
        }
    }
}

// The decoding table of a normalized distribution (count symbols, each
// probability -1 for "less than 1", 0 or more; they add up to 1 << log).
bool BuildFse(const Tables& t, FseTable& table, const int16_t* probability, int count, unsigned log, CodeKind kind) {
    const unsigned size = 1u << log;
    uint16_t next[64];
    byte symbols[kTableCells];
    unsigned high = size - 1;
    for (int s = 0; s < count; ++s) {
        if (probability[s] == -1) {
            symbols[high--] = byte(s);
            next[s] = 1;
        } else {
            next[s] = uint16_t(probability[s]);
        }
    }
    const unsigned step = (size >> 1) + (size >> 3) + 3, mask = size - 1;
    unsigned position = 0;
    for (int s = 0; s < count; ++s) {
        for (int i = 0; i < probability[s]; ++i) {
            symbols[position] = byte(s);
            do position = (position + step) & mask;
            while (position > high);
        }
    }
    if (position != 0) return false;
    for (unsigned state = 0; state < size; ++state) {
        const unsigned s = symbols[state];
        const unsigned n = next[s]++;
        Cell c = CodeCell(t, kind, s);
        c.bits = byte(log - HighBit(n));
        c.next = uint16_t((n << c.bits) - size);
        table.cells[state] = c;
    }
    table.log = log;
    table.valid = true;
    return true;
}

// Reads a distribution (FSE table description) at the start of
// [in, end); returns the bytes it takes, or -1.
int64 ReadDistribution(const byte* in, const byte* end, CodeKind kind, int16_t* probability, int& count,
                       unsigned& log) {
    if (end - in < 1) return -1;
    log = (in[0] & 15u) + 5;
    if (log > unsigned(kMaxAccuracy[kind])) return -1;
    int64 position = 4;  // in bits
    auto peek = [&](unsigned n) {
        const byte* p = in + (position >> 3);
        uint64 v = p + 8 <= end ? Load64(p) : LoadPartial(p, end, 8);
        return unsigned((v >> (position & 7)) & ((1u << n) - 1));
    };
    int remaining = 1 << log;
    int symbol = 0;
    while (remaining > 0) {
        if (symbol > kMaxCode[kind] || (position >> 3) >= end - in) return -1;
        const unsigned largest = unsigned(remaining) + 1;
        const unsigned width = HighBit(largest) + 1;
        const unsigned half = 1u << (width - 1);
        const unsigned small = (1u << width) - 1 - largest;
        unsigned value = peek(width);
        if ((value & (half - 1)) < small) {
            value &= half - 1;
            position += width - 1;
        } else {
            if (value >= half) value -= small;
            position += width;
        }
        const int p = int(value) - 1;
        probability[symbol++] = int16_t(p);
        remaining -= p < 0 ? 1 : p;
        if (p == 0) {
            for (;;) {
                const unsigned repeat = peek(2);
                position += 2;
                for (unsigned i = 0; i < repeat; ++i) {
                    if (symbol > kMaxCode[kind]) return -1;
                    probability[symbol++] = 0;
                }
                if (repeat != 3) break;
                if ((position >> 3) >= end - in) return -1;
            }
        }
    }
    const int64 bytes = (position + 7) >> 3;
    if (remaining != 0 || bytes > end - in) return -1;
    count = symbol;
    return bytes;
}

// The Huffman tree description at [in, end): fills the decoding table and
// returns the bytes it takes, or -1.
int64 ReadHuffmanTree(Tables& t, const byte* in, const byte* end) {
    if (end - in < 1) return -1;
    byte weights[kMaxWeights + 1];
    int count = 0;
    const unsigned header = in[0];
    int64 taken;
    if (header >= 128) {
        count = int(header) - 127;
        taken = 1 + (count + 1) / 2;
        if (taken > end - in) return -1;
        for (int i = 0; i < count; ++i) weights[i] = byte(i & 1 ? in[1 + i / 2] & 15 : in[1 + i / 2] >> 4);
    } else {
        taken = 1 + int64(header);
        if (taken > end - in) return -1;
        const byte* p = in + 1;
        const byte* const stop = in + taken;
        int16_t probability[16];
        int symbols;
        unsigned log;
        const int64 head = ReadDistribution(p, stop, kWeights, probability, symbols, log);
        if (head < 0 || !BuildFse(t, t.weights, probability, symbols, log, kWeights)) return -1;
        BackBits b;
        if (!b.Init(p + head, stop - p - head)) return -1;
        const Cell* cells = t.weights.cells;
        unsigned state[2];
        state[0] = b.Read(log);
        state[1] = b.Read(log);
        b.Reload();
        if (b.Overrun()) return -1;
        // The two states take turns; the one whose next state runs past the
        // stream's start ends it, after the other state's last symbol.
        for (int turn = 0;; turn ^= 1) {
            if (count > kMaxWeights - 2) return -1;
            const Cell& c = cells[state[turn]];
            weights[count++] = byte(c.base);
            state[turn] = c.next + b.Read(c.bits);
            b.Reload();
            if (b.Overrun()) {
                weights[count++] = byte(cells[state[turn ^ 1]].base);
                break;
            }
        }
    }
    // The last weight completes the sum of 2^(weight-1) to a power of two.
    uint32 sum = 0;
    for (int i = 0; i < count; ++i) {
        if (weights[i] > kMaxHuffmanBits) return -1;
        if (weights[i]) sum += uint32(1) << (weights[i] - 1);
    }
    if (sum == 0) return -1;
    const unsigned bits = HighBit(sum) + 1;
    if (bits > unsigned(kMaxHuffmanBits)) return -1;
    const uint32 rest = (uint32(1) << bits) - sum;
    if (rest & (rest - 1)) return -1;
    weights[count++] = byte(HighBit(rest) + 1);
    // Codes in ascending order from the lowest weight: each symbol of
    // weight w fills 2^(w-1) cells of the table.
    uint16_t* cell = t.huffman;
    bool lowest = false;
    for (unsigned w = 1; w <= bits; ++w) {
        for (int s = 0; s < count; ++s) {
            if (weights[s] != w) continue;
            lowest = true;
            const uint16_t entry = uint16_t(s | ((bits + 1 - w) << 8));
            for (uint32 i = 0, n = uint32(1) << (w - 1); i < n; ++i) *cell++ = entry;
        }
        if (!lowest) return -1;  // no symbol of weight 1
    }
    t.huffmanBits = bits;
    t.huffmanValid = true;
    return taken;
}

ZSTD_INLINE void DecodeSymbol(BackBits& b, const uint16_t* table, unsigned bits, byte*& out) {
    const uint16_t entry = table[b.Peek(bits)];
    *out++ = byte(entry);
    b.Skip(entry >> 8);
}

// Decodes the symbols of one stream into [out, end) from where the fast
// loop left it; false unless the stream ends exactly with the last one.
bool FinishStream(BackBits& b, const uint16_t* table, unsigned bits, byte* out, byte* end) {
    while (out < end) {
        b.Reload();
        DecodeSymbol(b, table, bits, out);
        if (b.Overrun()) return false;
    }
    b.Reload();
    return b.Finished();
}

bool DecodeLiteralStreams(const Tables& t, const byte* in, int64 size, bool four, byte* out, int64 count) {
    const uint16_t* table = t.huffman;
    const unsigned bits = t.huffmanBits;
    if (!four) {
        BackBits b;
        if (!b.Init(in, size)) return false;
        byte* const end = out + count;
        // Five symbols of at most 11 bits after a reload fit the register.
        while (end - out >= 5 && b.Far()) {
            b.Reload();
            DecodeSymbol(b, table, bits, out);
            DecodeSymbol(b, table, bits, out);
            DecodeSymbol(b, table, bits, out);
            DecodeSymbol(b, table, bits, out);
            DecodeSymbol(b, table, bits, out);
        }
        return FinishStream(b, table, bits, out, end);
    }
    if (size < 10) return false;
    const int64 sizes[3] = {in[0] | (in[1] << 8), in[2] | (in[3] << 8), in[4] | (in[5] << 8)};
    const int64 last = size - 6 - sizes[0] - sizes[1] - sizes[2];
    const int64 segment = (count + 3) / 4;
    if (last < 1 || count - 3 * segment < 0) return false;
    BackBits b[4];
    byte* o[4];
    byte* e[4];
    const byte* p = in + 6;
    for (int k = 0; k < 4; ++k) {
        const int64 n = k < 3 ? sizes[k] : last;
        if (!b[k].Init(p, n)) return false;
        p += n;
        o[k] = out + k * segment;
        e[k] = k < 3 ? o[k] + segment : out + count;
    }
    // The fourth segment is the shortest: its room bounds all four.
    while (e[3] - o[3] >= 5 && b[0].Far() && b[1].Far() && b[2].Far() && b[3].Far()) {
        b[0].Reload();
        b[1].Reload();
        b[2].Reload();
        b[3].Reload();
        for (int i = 0; i < 5; ++i) {
            DecodeSymbol(b[0], table, bits, o[0]);
            DecodeSymbol(b[1], table, bits, o[1]);
            DecodeSymbol(b[2], table, bits, o[2]);
            DecodeSymbol(b[3], table, bits, o[3]);
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!FinishStream(b[k], table, bits, o[k], e[k])) return false;
    }
    return true;
}

// The literals section at [in, end): decoded into t.literals. Returns the
// bytes it takes, or -1; count is the number of literals.
int64 ReadLiterals(Tables& t, const byte* in, const byte* end, int64 blockMax, int64& count) {
    if (end - in < 1) return -1;
    const unsigned type = in[0] & 3, format = (in[0] >> 2) & 3;
    if (type <= 1) {
        // Raw or RLE: the regenerated size only.
        const int head = format == 1 ? 2 : format == 3 ? 3 : 1;
        if (end - in < head) return -1;
        const uint32 v = uint32(LoadPartial(in, end, head));
        count = head == 1 ? (v >> 3) : (v >> 4);
        if (count > blockMax) return -1;
        const int64 data = type == 0 ? count : 1;
        if (end - in - head < data) return -1;
        if (type == 0) {
            memcpy(t.literals, in + head, size_t(count));
        } else {
            memset(t.literals, in[head], size_t(count));
        }
        return head + data;
    }
    // Huffman-coded: the sizes, the tree unless it is the previous one, one
    // or four streams.
    const int head = format <= 1 ? 3 : format == 2 ? 4 : 5;
    if (end - in < head) return -1;
    const uint64 v = LoadPartial(in, end, head);
    const unsigned sizeBits = head == 3 ? 10 : head == 4 ? 14 : 18;
    count = int64((v >> 4) & ((1u << sizeBits) - 1));
    const int64 compressed = int64((v >> (4 + sizeBits)) & ((1u << sizeBits) - 1));
    if (count > blockMax || compressed > end - in - head) return -1;
    const byte* p = in + head;
    const byte* const stop = p + compressed;
    if (type == 2) {
        const int64 tree = ReadHuffmanTree(t, p, stop);
        if (tree < 0) return -1;
        p += tree;
    } else if (!t.huffmanValid) {
        return -1;
    }
    if (!DecodeLiteralStreams(t, p, stop - p, format != 0, t.literals, count)) return -1;
    return head + compressed;
}

// One sequence table: predefined, RLE, described, or the previous one.
int64 ReadSequenceTable(Tables& t, CodeKind kind, unsigned mode, const byte* in, const byte* end) {
    FseTable& table = t.sequences[kind];
    int16_t probability[64];
    switch (mode) {
    case 0: {
        const signed char* d = kind == kLiteralLengths ? kDefaultLiteralLengths
                               : kind == kOffsets      ? kDefaultOffsets
                                                       : kDefaultMatchLengths;
        const int count = kind == kLiteralLengths ? 36 : kind == kOffsets ? 29 : 53;
        for (int i = 0; i < count; ++i) probability[i] = d[i];
        return BuildFse(t, table, probability, count, kind == kOffsets ? 5 : 6, kind) ? 0 : -1;
    }
    case 1:
        if (end - in < 1 || in[0] > kMaxCode[kind]) return -1;
        table.cells[0] = CodeCell(t, kind, in[0]);
        table.log = 0;
        table.valid = true;
        return 1;
    case 2: {
        int count;
        unsigned log;
        const int64 taken = ReadDistribution(in, end, kind, probability, count, log);
        if (taken < 0 || !BuildFse(t, table, probability, count, log, kind)) return -1;
        return taken;
    }
    default:
        return table.valid ? 0 : -1;
    }
}

// Copies n bytes, 16 at a time; up to 15 bytes past dst + n are written and
// past src + n read.
ZSTD_INLINE void WildCopy(byte* dst, const byte* src, int64 n) {
    byte* const end = dst + n;
    do {
        Copy16(dst, src);
        dst += 16;
        src += 16;
    } while (dst < end);
}

// A match of n bytes at distance offset; the bytes up to dst + n + 16 may be
// written (the caller has checked the room).
ZSTD_INLINE void CopyMatch(byte* dst, int64 offset, int64 n) {
    const byte* src = dst - offset;
    if (offset >= 16) {
        WildCopy(dst, src, n);
        return;
    }
    byte* const end = dst + n;
    if (offset < 8) {
        // The first 8 bytes from the repeating pattern made in a register;
        // from there on 8 bytes at a time from a whole number of periods
        // of at least 8 bytes behind.
        const unsigned period = unsigned(offset);
        const uint64 first = Load64(src) & ((uint64(1) << (8 * period)) - 1);
        uint64 pattern = first;
        for (unsigned shift = period; shift < 8; shift += period) pattern |= first << (8 * shift);
        memcpy(dst, &pattern, 8);
        dst += 8;
        src = dst - period * ((8 + period - 1) / period);
    }
    while (dst < end) {
        Copy8(dst, src);
        dst += 8;
        src += 8;
    }
}

struct Sequences {
    BackBits bits;
    const Cell* cells[3];
    unsigned state[3];
};

// The sequences section at [in, end), carried out at out: the block's output
// ends by limit, the room for fast copies by outEnd. Returns the new output
// position, or null.
byte* ReadSequences(Tables& t, const byte* in, const byte* end, int64 literals, byte* out, byte* limit,
                    byte* outEnd, const byte* lowest) {
    if (end - in < 1) return nullptr;
    int64 count = in[0];
    const byte* p = in + 1;
    if (count >= 128) {
        if (count == 255) {
            if (end - p < 2) return nullptr;
            count = p[0] + (p[1] << 8) + 0x7F00;
            p += 2;
        } else {
            if (end - p < 1) return nullptr;
            count = ((count - 128) << 8) + p[0];
            p += 1;
        }
    }
    const byte* lit = t.literals;
    const byte* const litEnd = lit + literals;
    if (count > 0) {
        if (end - p < 1) return nullptr;
        const unsigned modes = *p++;
        if (modes & 3) return nullptr;
        // The tables in kind order: literal lengths, offsets, match lengths.
        for (int k = 0; k < 3; ++k) {
            const int64 taken = ReadSequenceTable(t, CodeKind(k), (modes >> (6 - 2 * k)) & 3, p, end);
            if (taken < 0) return nullptr;
            p += taken;
        }
        Sequences s;
        BackBits& b = s.bits;
        if (!b.Init(p, end - p)) return nullptr;
        for (int k = 0; k < 3; ++k) {
            s.cells[k] = t.sequences[k].cells;
            s.state[k] = b.Read(t.sequences[k].log);
            b.Reload();
        }
        uint32 rep[3] = {t.repeat[0], t.repeat[1], t.repeat[2]};
        for (int64 i = 0; i < count; ++i) {
            const Cell& of = s.cells[kOffsets][s.state[kOffsets]];
            const Cell& ml = s.cells[kMatchLengths][s.state[kMatchLengths]];
            const Cell& ll = s.cells[kLiteralLengths][s.state[kLiteralLengths]];
            // The offset's bits, the match length's, then (after a reload:
            // up to 31 + 16 + 16 bits) the literal length's and the states'.
            uint32 offset = of.base + b.Read(of.extra);
            const int64 matchLength = ml.base + b.Read(ml.extra);
            b.Reload();
            const int64 literalLength = ll.base + b.Read(ll.extra);
            if (i + 1 < count) {
                s.state[kLiteralLengths] = ll.next + b.Read(ll.bits);
                s.state[kMatchLengths] = ml.next + b.Read(ml.bits);
                s.state[kOffsets] = of.next + b.Read(of.bits);
            }
            b.Reload();
            if (b.Overrun()) return nullptr;
            if (offset > 3) {
                offset -= 3;
                rep[2] = rep[1];
                rep[1] = rep[0];
                rep[0] = offset;
            } else {
                const unsigned index = offset - 1 + (literalLength == 0 ? 1 : 0);
                if (index == 0) {
                    offset = rep[0];
                } else {
                    offset = index == 3 ? rep[0] - 1 : rep[index];
                    if (offset == 0) return nullptr;
                    if (index != 1) rep[2] = rep[1];
                    rep[1] = rep[0];
                    rep[0] = offset;
                }
            }
            if (literalLength > litEnd - lit || literalLength + matchLength > limit - out) return nullptr;
            if (int64(offset) > out + literalLength - lowest) return nullptr;
            if (outEnd - out - literalLength - matchLength >= kCopySlack) {
                WildCopy(out, lit, literalLength);
                out += literalLength;
                lit += literalLength;
                CopyMatch(out, offset, matchLength);
                out += matchLength;
            } else {
                for (int64 n = 0; n < literalLength; ++n) *out++ = *lit++;
                const byte* src = out - offset;
                for (int64 n = 0; n < matchLength; ++n) *out++ = *src++;
            }
        }
        if (!b.Finished()) return nullptr;
        for (int k = 0; k < 3; ++k) t.repeat[k] = rep[k];
    } else if (p != end) {
        return nullptr;
    }
    const int64 rest = litEnd - lit;
    if (rest > limit - out) return nullptr;
    if (rest > 0) memcpy(out, lit, size_t(rest));
    return out + rest;
}

// Walks a frame's header: sets its window, content size (-1: not given)
// and checksum flag; returns the header's length, or -1.
int64 ReadFrameHeader(const byte* in, const byte* end, uint64& window, int64& contentSize, bool& checksum) {
    if (end - in < 5 || Load32(in) != kFrameMagic) return -1;
    const unsigned descriptor = in[4];
    const unsigned sizeFlag = descriptor >> 6;
    const bool single = (descriptor >> 5) & 1;
    if (descriptor & 8) return -1;  // reserved bit
    checksum = (descriptor >> 2) & 1;
    static const int kDictionaryBytes[4] = {0, 1, 2, 4};
    static const int kSizeBytes[4] = {0, 2, 4, 8};
    const int dictionaryBytes = kDictionaryBytes[descriptor & 3];
    const int sizeBytes = sizeFlag == 0 && single ? 1 : kSizeBytes[sizeFlag];
    const int64 length = 5 + (single ? 0 : 1) + dictionaryBytes + sizeBytes;
    if (end - in < length) return -1;
    const byte* p = in + 5;
    if (!single) {
        const unsigned exponent = *p >> 3, mantissa = *p & 7;
        const uint64 base = uint64(1) << (10 + exponent);
        window = base + (base >> 3) * mantissa;
        ++p;
    }
    if (LoadPartial(p, end, dictionaryBytes) != 0) return -1;  // needs a dictionary
    p += dictionaryBytes;
    contentSize = -1;
    if (sizeBytes > 0) {
        const uint64 size = LoadPartial(p, end, sizeBytes) + (sizeBytes == 2 ? 256 : 0);
        if (size > uint64(0x7FFFFFFFFFFFFFFF)) return -1;
        contentSize = int64(size);
    }
    if (single) window = uint64(contentSize);
    return length;
}

// A skippable frame at [in, end): its length, 0 when it is not one, -1 when
// it is cut short.
int64 SkippableLength(const byte* in, const byte* end) {
    if (end - in < 4 || (Load32(in) & kSkippableMask) != kSkippableMagic) return 0;
    if (end - in < 8) return -1;
    const int64 length = 8 + int64(Load32(in + 4));
    return length <= end - in ? length : -1;
}

}  // namespace

ZstdDecoder::~ZstdDecoder() { FreeBytes(tables_); }

int64 ZstdDecoder::ContentSize(const void* input, int64 length) {
    const byte* in = static_cast<const byte*>(input);
    const byte* const end = in + (input ? length : 0);
    int64 total = 0;
    if (in == end) return -1;
    while (in < end) {
        const int64 skip = SkippableLength(in, end);
        if (skip < 0) return -1;
        if (skip > 0) {
            in += skip;
            continue;
        }
        uint64 window;
        int64 size;
        bool checksum;
        const int64 head = ReadFrameHeader(in, end, window, size, checksum);
        if (head < 0 || size < 0 || size > 0x7FFFFFFFFFFFFFFF - total) return -1;
        total += size;
        in += head;
        for (bool last = false; !last;) {
            if (end - in < 3) return -1;
            const uint32 header = uint32(LoadPartial(in, end, 3));
            last = header & 1;
            const int64 content = ((header >> 1) & 3) == 1 ? 1 : int64(header >> 3);
            if (((header >> 1) & 3) == 3 || content > end - in - 3) return -1;
            in += 3 + content;
        }
        if (checksum) {
            if (end - in < 4) return -1;
            in += 4;
        }
    }
    return total;
}

int64 ZstdDecoder::Decode(const void* input, int64 length, byte* output, int64 capacity, int64 history,
                          int64 windowLimit) {
    const byte* in = static_cast<const byte*>(input);
    if (!in || length <= 0 || capacity < 0 || history < 0) return -1;
    const byte* const end = in + length;
    if (!tables_) {
        tables_ = static_cast<Tables*>(TryReallocateBytes(nullptr, sizeof(Tables)));
        if (!tables_) return -1;
        FillLengthCodes(*tables_);
    }
    Tables& t = *tables_;
    byte* out = output;
    byte* const outEnd = output + capacity;
    const byte* lowest = output - history;
    while (in < end) {
        const int64 skip = SkippableLength(in, end);
        if (skip < 0) return -1;
        if (skip > 0) {
            in += skip;
            continue;
        }
        uint64 window;
        int64 contentSize;
        bool checksum;
        const int64 head = ReadFrameHeader(in, end, window, contentSize, checksum);
        if (head < 0 || window > uint64(windowLimit) || contentSize > outEnd - out) return -1;
        in += head;
        const int64 blockMax = window < uint64(kMaxBlockSize) ? int64(window) : kMaxBlockSize;
        byte* const frameStart = out;
        t.repeat[0] = 1;
        t.repeat[1] = 4;
        t.repeat[2] = 8;
        t.huffmanValid = false;
        for (int k = 0; k < 3; ++k) t.sequences[k].valid = false;
        for (bool last = false; !last;) {
            if (end - in < 3) return -1;
            const uint32 header = uint32(LoadPartial(in, end, 3));
            in += 3;
            last = header & 1;
            const unsigned type = (header >> 1) & 3;
            const int64 size = header >> 3;
            if (size > blockMax) return -1;
            if (type == 0) {
                if (size > end - in || size > outEnd - out) return -1;
                if (size > 0) memcpy(out, in, size_t(size));
                in += size;
                out += size;
            } else if (type == 1) {
                if (end - in < 1 || size > outEnd - out) return -1;
                if (size > 0) memset(out, *in, size_t(size));
                ++in;
                out += size;
            } else if (type == 2) {
                if (size > end - in) return -1;
                const byte* const blockEnd = in + size;
                int64 literals;
                const int64 taken = ReadLiterals(t, in, blockEnd, blockMax, literals);
                if (taken < 0) return -1;
                // The block's output may not pass its largest size either.
                byte* const limit = outEnd - out > blockMax ? out + blockMax : outEnd;
                out = ReadSequences(t, in + taken, blockEnd, literals, out, limit, outEnd, lowest);
                if (!out) return -1;
                in = blockEnd;
            } else {
                return -1;
            }
        }
        if (checksum) {
            if (end - in < 4) return -1;
            in += 4;
        }
        if (contentSize >= 0 && out - frameStart != contentSize) return -1;
        // Frames are independent: a later one reaches no further back than
        // its own start.
        lowest = out;
    }
    return out - output;
}
