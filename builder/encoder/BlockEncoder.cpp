// Block encoder: binary-tree match finder over the whole block and a
// shortest-path parse by exact bit costs.
//
// Costs are fixed by the format (no entropy coding), so the parse is a plain
// shortest path: price[j] is the fewest bits that encode the chunk up to j.
// From each position we relax a literal (costed with the growth of the
// literal run the best path is in), byte runs of every usable count and
// references of every usable length, each length at the nearest distance
// that offers it. A match or run of at least `nice` bytes is taken at once
// (the parse up to it is emitted, its positions are skipped), which keeps
// long repeats linear.
//
// References may not overlap their own output, so a match at distance d
// shorter than its length is cut to d, or, when the data is periodic far
// enough back, moved to a multiple of d that covers the whole length.
#include "builder/encoder/BlockEncoder.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "core/BlockCodec.h"
#include "core/LittleEndian.h"

namespace lanthorn {
namespace {

const uint32_t kNil = 0xFFFFFFFFu;
const uint32_t kInfinity = 0xFFFFFFFFu;
const uint32_t kRunDistance = 0xFFFFFFFFu;  // step kind: byte run
const unsigned kMinMatch = kReferenceLength.smallest;
const unsigned kMinRun = kByteRunCount.smallest;
// Matches are found by hashing their first four bytes.
static_assert(kMinMatch >= 4, "the match finder hashes four bytes");
const size_t kChunk = size_t(1) << 18;

// ---------------------------------------------------------------- costs

// A field's number for a value (the value less the field's smallest), the
// count of its one-bits and the width of its number (never more than
// kMaxVarNumberWidth).
inline unsigned VarWidth(uint32_t number, const VarNumberField& field, unsigned& ones) {
    unsigned width = field.base;
    ones = 0;
    while (width < kMaxVarNumberWidth && (uint64_t(number) >> width) != 0) {
        width += field.step;
        ++ones;
    }
    return width > kMaxVarNumberWidth ? kMaxVarNumberWidth : width;
}

inline unsigned VarBits(uint64_t value, const VarNumberField& field) {
    unsigned ones;
    unsigned width = VarWidth(uint32_t(value - field.smallest), field, ones);
    return ones + 1 + width;
}

inline unsigned LiteralHeaderBits(uint64_t count) { return kLiteralPrefixBits + VarBits(count, kLiteralCount); }
inline unsigned RunBits(uint64_t count) {
    return kByteRunPrefixBits + kByteRunValueBits + VarBits(count, kByteRunCount);
}
inline unsigned LengthBits(uint64_t length) { return VarBits(length, kReferenceLength); }
inline unsigned DistanceBits(uint64_t distance) { return VarBits(distance, kReferenceDistance); }

// How far a[] and b[] agree, from `length` (known equal before it) up to
// `limit`; eight bytes at a time while both have eight bytes left.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t length, uint32_t limit) {
    while (length + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + length, 8);
        memcpy(&y, b + length, 8);
        if (x != y) return length + unsigned(__builtin_ctzll(x ^ y)) / 8;
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// ---------------------------------------------------------------- working memory

// The match finder's and the parser's arrays, kept by each thread from one
// block to the next: a new block does not pay again for fresh pages. Only
// what must start empty is cleared.
class Workspace {
public:
    uint32_t* Get(size_t slot, size_t count) {
        Buffer& b = buffers_[slot];
        if (b.count < count) {
            b.data.reset();  // the old one goes first: peak memory stays one buffer
            b.data.reset(new uint32_t[count]);
            b.count = count;
        }
        return b.data.get();
    }

    static Workspace& ForThisThread() {
        static thread_local Workspace workspace;
        return workspace;
    }

    enum { kHead, kTree, kPrice, kLiteralRun, kStepLength, kStepDistance, kSlots };

private:
    struct Buffer {
        std::unique_ptr<uint32_t[]> data;
        size_t count = 0;
    };
    Buffer buffers_[kSlots];
};

// ---------------------------------------------------------------- bit writer

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // value holds at most n bits, n <= 32.
    void Put(uint32_t value, unsigned n) {
        pending_ |= uint64_t(value) << used_;
        used_ += n;
        if (used_ >= 32) {
            uint8_t bytes[4];
            StoreLittle32(bytes, uint32_t(pending_));
            out_.insert(out_.end(), bytes, bytes + 4);
            pending_ >>= 32;
            used_ -= 32;
        }
    }

    // A value of the field (at least its smallest).
    void VarNumber(uint64_t value, const VarNumberField& field) {
        uint32_t number = uint32_t(value - field.smallest);
        unsigned ones;
        unsigned width = VarWidth(number, field, ones);
        while (ones > 0) {
            unsigned n = ones < 16 ? ones : 16;
            Put((1u << n) - 1, n);
            ones -= n;
        }
        Put(0, 1);
        Put(number, width);
    }

    void Literals(const uint8_t* data, uint64_t count) {
        Put(kLiteralPrefix, kLiteralPrefixBits);
        VarNumber(count, kLiteralCount);
        for (uint64_t i = 0; i < count; ++i) Put(data[i], 8);
    }

    void ByteRun(uint8_t value, uint64_t count) {
        Put(kByteRunPrefix, kByteRunPrefixBits);
        Put(value, kByteRunValueBits);
        VarNumber(count, kByteRunCount);
    }

    void Reference(uint64_t length, uint64_t distance) {
        Put(kReferencePrefix, kReferencePrefixBits);
        VarNumber(length, kReferenceLength);
        VarNumber(distance, kReferenceDistance);
    }

    void Finish() {
        while (used_ > 0) {
            out_.push_back(uint8_t(pending_));
            pending_ >>= 8;
            used_ = used_ > 8 ? used_ - 8 : 0;
        }
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t pending_ = 0;
    unsigned used_ = 0;
};

// ---------------------------------------------------------------- match finder

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Binary trees of earlier positions, one tree per hash of the next four
// bytes, ordered by the bytes that follow. Each position is inserted as the
// root of its tree, so a search walks from nearer to farther positions and
// reports matches of growing length, each at the nearest distance seen.
class MatchFinder {
public:
    MatchFinder(const uint8_t* data, uint32_t size, unsigned depth, unsigned nice, Workspace& workspace)
        : data_(data), size_(size), depth_(depth), nice_(nice) {
        unsigned bits = 12;
        while (bits < 24 && (uint64_t(1) << (bits + 1)) < size) ++bits;
        hashShift_ = 32 - bits;
        head_ = workspace.Get(Workspace::kHead, size_t(1) << bits);
        std::fill(head_, head_ + (size_t(1) << bits), kNil);
        // A position's pair is written when it is inserted, before anything
        // refers to it.
        son_ = workspace.Get(Workspace::kTree, size_t(size) * 2);
    }

    // Inserts pos and writes its matches (growing lengths, at most `nice`)
    // to out; returns how many.
    unsigned Find(uint32_t pos, Match* out) { return Walk<true>(pos, out); }
    void Skip(uint32_t pos) { Walk<false>(pos, nullptr); }

private:
    uint32_t Hash(uint32_t pos) const {
        uint32_t v;
        memcpy(&v, data_ + pos, 4);
        return (v * 2654435761u) >> hashShift_;
    }

    template <bool kReport>
    unsigned Walk(uint32_t pos, Match* out) {
        if (size_ - pos < kMinMatch) return 0;
        // The next position's tree head is needed soon: fetch it while this
        // one is walked.
        if (size_ - pos > kMinMatch) __builtin_prefetch(&head_[Hash(pos + 1)], 1);
        unsigned limit = size_ - pos < nice_ ? size_ - pos : nice_;
        uint32_t h = Hash(pos);
        uint32_t candidate = head_[h];
        head_[h] = pos;
        uint32_t* smaller = &son_[size_t(pos) * 2];
        uint32_t* larger = &son_[size_t(pos) * 2 + 1];
        unsigned smallerLength = 0, largerLength = 0;
        unsigned best = kMinMatch - 1;
        unsigned count = 0;
        unsigned depth = depth_;
        const uint8_t* current = data_ + pos;
        for (;;) {
            if (candidate == kNil || depth-- == 0) {
                *smaller = *larger = kNil;
                break;
            }
            const uint8_t* other = data_ + candidate;
            uint32_t* pair = &son_[size_t(candidate) * 2];
            unsigned length = smallerLength < largerLength ? smallerLength : largerLength;
            if (other[length] == current[length]) {
                length = MatchLength(other, current, length + 1, limit);
                if (length > best) {
                    best = length;
                    if (kReport) out[count++] = Match{length, pos - candidate};
                    if (length == limit) {
                        // Same bytes as far as we look: pos takes the old node's place.
                        *smaller = pair[0];
                        *larger = pair[1];
                        break;
                    }
                }
            }
            if (other[length] < current[length]) {
                *smaller = candidate;
                smaller = &pair[1];
                candidate = *smaller;
                smallerLength = length;
            } else {
                *larger = candidate;
                larger = &pair[0];
                candidate = *larger;
                largerLength = length;
            }
        }
        return count;
    }

    const uint8_t* data_;
    uint32_t size_;
    unsigned depth_;
    unsigned nice_;
    unsigned hashShift_;
    uint32_t* head_;
    uint32_t* son_;
};

// ---------------------------------------------------------------- parser

struct LevelParameters {
    unsigned depth;  // tree nodes (or chain steps) visited per search
    unsigned nice;   // a match this long is taken at once
};

// Levels 1-3 use the greedy encoder (depth = hash-chain steps); 4-9 the
// tree and the shortest-path parse.
const int kFirstParsingLevel = 4;

int ClampLevel(int level) { return level < 1 ? 1 : level > 9 ? 9 : level; }

LevelParameters ParametersFor(int level) {
    static const LevelParameters table[] = {
        {4, 0}, {8, 0}, {16, 0}, {12, 48}, {16, 64}, {24, 96}, {32, 128}, {48, 192}, {96, 273},
    };
    return table[ClampLevel(level) - 1];
}

// The quick levels: hash chains over the whole block and a greedy choice at
// each position of the command that saves the most bits over literals.
class GreedyEncoder {
public:
    GreedyEncoder(const uint8_t* data, uint32_t size, unsigned depth, BitWriter& writer, Workspace& workspace)
        : data_(data), size_(size), depth_(depth), writer_(writer) {
        unsigned bits = 12;
        while (bits < 22 && (uint64_t(1) << (bits + 1)) < size) ++bits;
        hashShift_ = 32 - bits;
        head_ = workspace.Get(Workspace::kHead, size_t(1) << bits);
        std::fill(head_, head_ + (size_t(1) << bits), kNil);
        // Written for each position as it joins its chain.
        previous_ = workspace.Get(Workspace::kTree, size);
    }

    void Run() {
        uint32_t literalStart = 0;
        uint32_t pos = 0;
        while (pos < size_) {
            // Each byte equal to the one before it, from pos on.
            uint32_t run = 1 + MatchLength(data_ + pos + 1, data_ + pos, 0, size_ - pos - 1);
            int64_t bestSaving = 0;
            uint32_t bestLength = 0, bestDistance = 0;
            if (run >= kMinRun) {
                bestSaving = int64_t(8) * run - RunBits(run);
                bestLength = run;
                bestDistance = kRunDistance;
            }
            if (size_ - pos >= kMinMatch) {
                uint32_t candidate = Insert(pos);
                uint32_t limit = size_ - pos;
                for (unsigned step = 0; step < depth_ && candidate != kNil; ++step) {
                    uint32_t distance = pos - candidate;
                    uint32_t cap = distance < limit ? distance : limit;
                    const uint8_t* a = data_ + pos;
                    const uint8_t* b = data_ + candidate;
                    uint32_t length = MatchLength(a, b, 0, cap);
                    if (length >= kMinMatch) {
                        int64_t saving = int64_t(8) * length - (kReferencePrefixBits + LengthBits(length) + DistanceBits(distance));
                        if (saving > bestSaving) {
                            bestSaving = saving;
                            bestLength = length;
                            bestDistance = distance;
                        }
                    }
                    candidate = previous_[candidate];
                }
            }
            if (bestLength == 0) {
                // Long stretches without a repeat (packed or random data) are
                // searched ever more sparsely, as quick compressors do.
                uint32_t misses = pos - literalStart;
                uint32_t step = 1 + (misses >> 7);
                pos += step < 32 ? step : 32;
                if (pos > size_) pos = size_;
                continue;
            }
            if (pos > literalStart) writer_.Literals(data_ + literalStart, pos - literalStart);
            if (bestDistance == kRunDistance)
                writer_.ByteRun(data_[pos], bestLength);
            else
                writer_.Reference(bestLength, bestDistance);
            // Positions inside the command join the chains; inside a long
            // run only its end is worth finding later.
            uint32_t end = pos + bestLength;
            uint32_t from = pos + 1;
            if (bestDistance == kRunDistance && bestLength > 64) from = end - 32;
            for (uint32_t p = from; p < end && size_ - p >= kMinMatch; ++p) Insert(p);
            pos = end;
            literalStart = pos;
        }
        if (pos > literalStart) writer_.Literals(data_ + literalStart, pos - literalStart);
    }

private:
    // Adds pos to its chain; returns the previous head.
    uint32_t Insert(uint32_t pos) {
        uint32_t v;
        memcpy(&v, data_ + pos, 4);
        uint32_t h = (v * 2654435761u) >> hashShift_;
        uint32_t before = head_[h];
        head_[h] = pos;
        previous_[pos] = before;
        return before;
    }

    const uint8_t* data_;
    uint32_t size_;
    unsigned depth_;
    BitWriter& writer_;
    unsigned hashShift_;
    uint32_t* head_;
    uint32_t* previous_;
};

// A candidate reference: usable length (no overlap) at a distance.
struct Candidate {
    uint32_t length;
    uint32_t distance;
};

class Encoder {
public:
    Encoder(const uint8_t* data, uint32_t size, const LevelParameters& parameters, BitWriter& writer,
            Workspace& workspace)
        : data_(data),
          size_(size),
          nice_(parameters.nice),
          finder_(data, size, parameters.depth, parameters.nice, workspace),
          writer_(writer) {
        // Only the slots a chunk can reach are used.
        size_t slots = std::min<size_t>(kChunk, size) + nice_ + 2;
        price_ = workspace.Get(Workspace::kPrice, slots);
        std::fill(price_, price_ + slots, kInfinity);
        literalRun_ = workspace.Get(Workspace::kLiteralRun, slots);
        stepLength_ = workspace.Get(Workspace::kStepLength, slots);
        stepDistance_ = workspace.Get(Workspace::kStepDistance, slots);
        matches_.resize(nice_ + 1);
        for (unsigned length = 0; length <= nice_; ++length)
            lengthBits_.push_back(length >= kMinMatch ? LengthBits(length) : 0);
    }

    void Run() {
        uint32_t pos = 0;
        while (pos < size_) pos = ParseChunk(pos);
        FlushLiterals();
    }

private:
    // Parses from start until the chunk is full or a long command is taken;
    // emits what it parsed and returns where the next chunk starts.
    uint32_t ParseChunk(uint32_t start) {
        uint32_t limit = size_ - start > kChunk ? start + uint32_t(kChunk) : size_;
        // Only the part the last chunk reached needs clearing: chunks that
        // end early at a long command stay cheap.
        std::fill(price_, price_ + reached_ + 1, kInfinity);
        reached_ = 0;
        price_[0] = 0;
        literalRun_[0] = 0;
        std::vector<Candidate>& candidates = candidates_;
        for (uint32_t pos = start; pos < limit; ++pos) {
            uint32_t at = pos - start;
            uint32_t here = price_[at];
            unsigned found = finder_.Find(pos, matches_.data());
            uint32_t run = RunLength(pos);

            candidates.clear();
            for (unsigned m = 0; m < found; ++m) {
                bool open = matches_[m].length == nice_;  // may go on past what the finder compared
                AddCandidates(pos, matches_[m].length, matches_[m].distance, open, candidates);
            }

            // A long command is taken as it stands.
            Candidate longest{0, 0};
            for (const Candidate& c : candidates)
                if (c.length > longest.length || (c.length == longest.length && c.distance < longest.distance))
                    longest = c;
            if (run >= nice_ || longest.length >= nice_) {
                Emit(start, at);
                if (run >= longest.length) {
                    FlushLiterals();
                    writer_.ByteRun(data_[pos], run);
                    SkipRun(pos, run);
                    return pos + run;
                }
                FlushLiterals();
                writer_.Reference(longest.length, longest.distance);
                for (uint32_t p = pos + 1; p < pos + longest.length; ++p) finder_.Skip(p);
                return pos + longest.length;
            }

            // Literal: one more byte in the run the best path is in.
            uint32_t literalRun = literalRun_[at];
            uint32_t literalCost =
                8 + (literalRun == 0 ? LiteralHeaderBits(1)
                                     : LiteralHeaderBits(literalRun + 1) - LiteralHeaderBits(literalRun));
            if (here + literalCost < price_[at + 1]) {
                if (at + 1 > reached_) reached_ = at + 1;
                price_[at + 1] = here + literalCost;
                literalRun_[at + 1] = literalRun + 1;
                stepLength_[at + 1] = 1;
                stepDistance_[at + 1] = 0;
            }

            for (uint32_t count = kMinRun; count <= run; ++count) {
                uint32_t cost = here + RunBits(count);
                if (cost < price_[at + count]) Relax(at + count, cost, count, kRunDistance);
            }

            // Each length at the nearest distance that offers it.
            std::sort(candidates.begin(), candidates.end(),
                      [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
            uint32_t covered = kMinMatch - 1;
            for (const Candidate& c : candidates) {
                if (c.length <= covered) continue;
                uint32_t base = here + kReferencePrefixBits + DistanceBits(c.distance);
                for (uint32_t length = covered + 1; length <= c.length; ++length) {
                    uint32_t cost = base + lengthBits_[length];
                    if (cost < price_[at + length]) Relax(at + length, cost, length, c.distance);
                }
                covered = c.length;
            }
        }
        Emit(start, limit - start);
        return limit;
    }

    void Relax(uint32_t at, uint32_t cost, uint32_t length, uint32_t distance) {
        if (at > reached_) reached_ = at;
        price_[at] = cost;
        literalRun_[at] = 0;
        stepLength_[at] = length;
        stepDistance_[at] = distance;
    }

    // Turns a match (length found so far, open when the finder stopped
    // comparing at its limit) into non-overlapping candidates below nice
    // or, when open, as long as the data allows.
    void AddCandidates(uint32_t pos, uint32_t length, uint32_t distance, bool open,
                       std::vector<Candidate>& out) {
        uint32_t available = size_ - pos;
        if (length <= distance) {
            if (open) length = Extend(pos, length, distance, distance < available ? distance : available);
            out.push_back(Candidate{length, distance});
            // A repeat that goes on past its own distance is periodic: look
            // for a farther copy below, as for an overlapping match.
            if (!open || length != distance || length == available || data_[pos + length] != data_[pos]) return;
        } else if (distance >= kMinMatch) {
            out.push_back(Candidate{distance, distance});
        }
        // Overlapping: the data from pos - distance to pos + length repeats
        // with period `distance`.
        // How far back the period reaches.
        uint32_t backLimit = open ? (pos - distance) : std::min(pos - distance, length - distance);
        uint32_t back = 0;
        const uint8_t* p = data_ + pos - distance;
        while (back < backLimit && p[-int64_t(back) - 1] == p[int64_t(distance) - int64_t(back) - 1]) ++back;
        uint64_t farthest = (uint64_t(distance) + back) / distance * distance;
        if (farthest < 2 * uint64_t(distance)) return;
        if (length > farthest) length = uint32_t(farthest);
        if (open) length = Extend(pos, length, distance, uint32_t(std::min<uint64_t>(farthest, available)));
        uint32_t multiple = (length + distance - 1) / distance * distance;
        if (length >= kMinMatch) out.push_back(Candidate{length, multiple});
    }

    // Grows a match at distance `distance` from `length` up to `cap`.
    uint32_t Extend(uint32_t pos, uint32_t length, uint32_t distance, uint32_t cap) const {
        const uint8_t* a = data_ + pos;
        return length < cap ? MatchLength(a, a - distance, length, cap) : length;
    }

    // Bytes equal to data[pos] from pos on.
    uint32_t RunLength(uint32_t pos) {
        if (pos < runEnd_ && data_[pos] == runByte_) return runEnd_ - pos;
        uint32_t end = pos + 1 + MatchLength(data_ + pos + 1, data_ + pos, 0, size_ - pos - 1);
        runByte_ = data_[pos];
        runEnd_ = end;
        return end - pos;
    }

    // Inside a long run only the ends are worth finding later.
    void SkipRun(uint32_t pos, uint32_t run) {
        uint32_t end = pos + run;
        if (run > 4 * nice_) {
            for (uint32_t p = pos + 1; p < pos + nice_; ++p) finder_.Skip(p);
            for (uint32_t p = end - 2 * nice_; p < end; ++p) finder_.Skip(p);
        } else {
            for (uint32_t p = pos + 1; p < end; ++p) finder_.Skip(p);
        }
    }

    // Writes the best path from chunk position 0 to `end`.
    void Emit(uint32_t start, uint32_t end) {
        path_.clear();
        for (uint32_t at = end; at > 0; at -= stepLength_[at]) path_.push_back(at);
        uint32_t from = 0;
        for (size_t i = path_.size(); i-- > 0;) {
            uint32_t to = path_[i];
            uint32_t distance = stepDistance_[to];
            uint32_t length = to - from;
            if (distance == 0) {
                if (literalCount_ == 0) literalStart_ = start + from;
                literalCount_ += length;
            } else {
                FlushLiterals();
                if (distance == kRunDistance)
                    writer_.ByteRun(data_[start + from], length);
                else
                    writer_.Reference(length, distance);
            }
            from = to;
        }
    }

    void FlushLiterals() {
        if (literalCount_ == 0) return;
        writer_.Literals(data_ + literalStart_, literalCount_);
        literalCount_ = 0;
    }

    const uint8_t* data_;
    uint32_t size_;
    unsigned nice_;
    MatchFinder finder_;
    BitWriter& writer_;

    uint32_t* price_;
    uint32_t* literalRun_;
    uint32_t* stepLength_;
    uint32_t* stepDistance_;
    std::vector<Match> matches_;
    std::vector<Candidate> candidates_;
    std::vector<uint32_t> lengthBits_;
    std::vector<uint32_t> path_;

    uint32_t reached_ = 0;  // highest price_ index set in this chunk
    uint32_t runEnd_ = 0;
    uint8_t runByte_ = 0;
    uint32_t literalStart_ = 0;
    uint64_t literalCount_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeBlock(const uint8_t* data, size_t size, const EncoderOptions& options) {
    std::vector<uint8_t> out;
    if (size > kMaxBlockInput) return out;
    out.reserve(size + size / 64 + 16);
    out.resize(kBlockHeaderSize);
    StoreLittle32(&out[0], kBlockMagic);
    StoreLittle32(&out[4], uint32_t(size));
    if (size == 0) return out;
    BitWriter writer(out);
    LevelParameters parameters = ParametersFor(options.level);
    if (ClampLevel(options.level) < kFirstParsingLevel) {
        GreedyEncoder encoder(data, uint32_t(size), parameters.depth, writer, Workspace::ForThisThread());
        encoder.Run();
    } else {
        Encoder encoder(data, uint32_t(size), parameters, writer, Workspace::ForThisThread());
        encoder.Run();
    }
    writer.Finish();
    out.shrink_to_fit();
    return out;
}

std::vector<std::vector<uint8_t>> EncodeBlocks(const std::vector<BlockInput>& inputs, const EncoderOptions& options,
                                               unsigned threads, const EncodeProgress& progress) {
    std::vector<std::vector<uint8_t>> blocks(inputs.size());
    uint64_t total = 0;
    for (const BlockInput& input : inputs) total += input.size;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (threads > inputs.size()) threads = unsigned(inputs.size());

    std::atomic<size_t> next{0};
    std::mutex progressLock;
    uint64_t done = 0;
    auto work = [&]() {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= inputs.size()) return;
            blocks[i] = EncodeBlock(inputs[i].data, inputs[i].size, options);
            if (progress) {
                std::lock_guard<std::mutex> hold(progressLock);
                done += inputs[i].size;
                progress(done, total);
            }
        }
    };
    if (threads <= 1) {
        work();
        return blocks;
    }
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    return blocks;
}

std::vector<std::vector<uint8_t>> EncodeSplit(const uint8_t* data, size_t size, size_t blockSize,
                                              const EncoderOptions& options, unsigned threads,
                                              const EncodeProgress& progress) {
    if (blockSize == 0 || blockSize > kMaxBlockInput) blockSize = kMaxBlockInput;
    std::vector<BlockInput> inputs;
    for (size_t offset = 0; offset < size; offset += blockSize)
        inputs.push_back(BlockInput{data + offset, std::min(blockSize, size - offset)});
    return EncodeBlocks(inputs, options, threads, progress);
}

}  // namespace lanthorn
