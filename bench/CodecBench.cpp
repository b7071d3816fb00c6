// codec-bench: compresses every file under the given folders the way the
// builder does (concatenated in name order, cut into blocks of one size),
// checks that every block decodes back, and prints our sizes and speeds
// beside zlib's (level 9) on the same blocks. Then the zstd codec: the same
// bytes as the archive holds them at its defaults (chained frames of half a
// window, made by libzstd), decoded by the installer's decoder, built here
// with the installer's own optimisation (-Os), and by libzstd;
// decode_vs_libzstd is our decoding speed over libzstd's.
//
//   codec-bench [--json] [--block-size N] [--level L] [--threads T]
//               [--zstd-level L] [--window BYTES] DIR...
//
// Encoding runs on T threads (default: all cores) for every codec; decoding
// runs on one thread, repeated until each codec has run for a while, each
// classic block into a newly allocated buffer as the installer does, the
// zstd frames one after the other into one buffer behind their history.
// Speeds are per second of CPU time (the process's for encoding, the
// thread's for decoding), which stays meaningful on a machine shared with
// other work.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "builder/encoder/BlockEncoder.h"
#include "builder/encoder/ZstdEncoder.h"
#include "core/BlockCodec.h"
#include "core/ZstdDecoder.h"
#include "format/ArchiveCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

double CpuSeconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ProcessSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double WallSeconds() { return CpuSeconds(CLOCK_MONOTONIC); }

void CollectFiles(const std::string& path, std::vector<std::string>& out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
        out.push_back(path);
        return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) CollectFiles(path + "/" + name, out);
}

bool AppendFile(const std::string& path, Bytes& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return true;
}

// Runs job(i) for i in [0, count) on `threads` threads.
template <class Job>
void Parallel(size_t count, unsigned threads, Job job) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

// Repeats pass() until it has used at least `minimum` seconds of this
// thread's CPU time; returns the CPU seconds of one pass.
template <class Pass>
double TimePasses(double minimum, Pass pass) {
    int passes = 0;
    double start = ThreadSeconds();
    do {
        pass();
        ++passes;
    } while (ThreadSeconds() - start < minimum);
    return (ThreadSeconds() - start) / passes;
}

void Usage() {
    fprintf(stderr,
            "usage: codec-bench [--json] [--block-size N] [--level L] [--threads T] [--zstd-level L] "
            "[--window BYTES] DIR...\n");
    exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    size_t blockSize = size_t(8) << 20;
    int level = 9;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    int zstdLevel = lanthorn::kDefaultZstdLevel;
    int64_t window = kDefaultZstdWindow;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--block-size" && i + 1 < argc) {
            blockSize = strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--level" && i + 1 < argc) {
            level = atoi(argv[++i]);
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = unsigned(std::max(1, atoi(argv[++i])));
        } else if (arg == "--zstd-level" && i + 1 < argc) {
            zstdLevel = atoi(argv[++i]);
        } else if (arg == "--window" && i + 1 < argc) {
            window = int64_t(strtoull(argv[++i], nullptr, 0));
        } else if (!arg.empty() && arg[0] == '-') {
            Usage();
        } else {
            roots.push_back(arg);
        }
    }
    if (roots.empty() || blockSize == 0 || blockSize > lanthorn::kMaxBlockInput) Usage();
    if (zstdLevel < lanthorn::kMinZstdLevel || zstdLevel > lanthorn::kMaxZstdLevel || window < kMinZstdWindow ||
        window > kMaxZstdWindow || (window & (window - 1)) != 0) {
        Usage();
    }

    std::vector<std::string> files;
    for (const std::string& root : roots) CollectFiles(root, files);
    Bytes input;
    for (const std::string& file : files) AppendFile(file, input);
    if (input.empty()) {
        fprintf(stderr, "codec-bench: no input bytes\n");
        return 2;
    }

    std::vector<lanthorn::BlockInput> blocks;
    for (size_t offset = 0; offset < input.size(); offset += blockSize)
        blocks.push_back({input.data() + offset, std::min(blockSize, input.size() - offset)});

    // Encode: ours, then zlib level 9, same blocks, same threads.
    double wall = WallSeconds(), cpu = ProcessSeconds();
    std::vector<Bytes> ours = lanthorn::EncodeBlocks(blocks, lanthorn::EncoderOptions{level}, threads);
    double oursEncodeSeconds = ProcessSeconds() - cpu, oursEncodeWall = WallSeconds() - wall;

    std::vector<Bytes> zlib(blocks.size());
    wall = WallSeconds();
    cpu = ProcessSeconds();
    Parallel(blocks.size(), threads, [&](size_t i) {
        uLongf size = compressBound(uLong(blocks[i].size));
        zlib[i].resize(size);
        if (compress2(zlib[i].data(), &size, blocks[i].data, uLong(blocks[i].size), 9) != Z_OK) abort();
        zlib[i].resize(size);
    });
    double zlibEncodeSeconds = ProcessSeconds() - cpu, zlibEncodeWall = WallSeconds() - wall;

    uint64_t oursBytes = 0, zlibBytes = 0;
    for (const Bytes& b : ours) oursBytes += b.size();
    for (const Bytes& b : zlib) zlibBytes += b.size();

    // Round trip, then decode speed on one thread.
    for (size_t i = 0; i < blocks.size(); ++i) {
        String out;
        if (!BlockCodec::DecompressBytes(ours[i].data(), int64(ours[i].size()), out) ||
            size_t(out.Length()) != blocks[i].size || memcmp(out.CStr(), blocks[i].data, blocks[i].size) != 0) {
            fprintf(stderr, "codec-bench: block %zu does not decode to its input\n", i);
            return 1;
        }
    }
    double oursDecodeSeconds = TimePasses(2.0, [&] {
        for (const Bytes& b : ours) {
            String out;
            if (!BlockCodec::DecompressBytes(b.data(), int64(b.size()), out)) abort();
        }
    });
    double zlibDecodeSeconds = TimePasses(2.0, [&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            uLongf size = uLongf(blocks[i].size);
            Bytef* out = static_cast<Bytef*>(malloc(size + 1));
            if (!out || uncompress(out, &size, zlib[i].data(), uLong(zlib[i].size())) != Z_OK) abort();
            free(out);
        }
    });

    // zstd: chained frames of half a window, each compressed against the
    // half before it, as the archive holds them by default.
    ArchiveCodec codec;
    codec.kind = ArchiveCodecKind::Zstd;
    codec.window = window;
    const size_t zstdBlock = size_t(window / 2);
    struct Frame {
        size_t offset, size, history;
        Bytes bytes;
    };
    std::vector<Frame> frames;
    for (size_t offset = 0; offset < input.size(); offset += zstdBlock) {
        size_t size = std::min(zstdBlock, input.size() - offset);
        frames.push_back({offset, size, size_t(codec.HistoryOf(int64_t(size), int64_t(offset))), Bytes()});
    }
    int windowLog = 0;
    while ((int64_t(1) << windowLog) < window) ++windowLog;
    wall = WallSeconds();
    cpu = ProcessSeconds();
    {
        std::atomic<size_t> next{0};
        auto work = [&] {
            lanthorn::ZstdEncoder encoder(zstdLevel, windowLog);
            for (size_t i; (i = next.fetch_add(1)) < frames.size();) {
                Frame& f = frames[i];
                f.bytes = encoder.Encode(input.data() + f.offset - f.history, f.size + f.history, f.history);
                if (f.bytes.empty()) abort();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
    }
    double zstdEncodeSeconds = ProcessSeconds() - cpu, zstdEncodeWall = WallSeconds() - wall;
    uint64_t zstdBytes = 0;
    for (const Frame& f : frames) zstdBytes += f.bytes.size();

    Bytes decoded(input.size());
    ZstdDecoder decoder;
    auto decodeOurs = [&] {
        for (const Frame& f : frames) {
            if (decoder.Decode(f.bytes.data(), int64_t(f.bytes.size()), decoded.data() + f.offset, int64_t(f.size),
                               int64_t(f.history), window) != int64_t(f.size)) {
                return false;
            }
        }
        return true;
    };
    if (!decodeOurs() || decoded != input) {
        fprintf(stderr, "codec-bench: the zstd frames do not decode to their input\n");
        return 1;
    }
    ZSTD_DCtx* reference = ZSTD_createDCtx();
    auto decodeLibzstd = [&] {
        for (const Frame& f : frames) {
            if (f.history) ZSTD_DCtx_refPrefix(reference, decoded.data() + f.offset - f.history, f.history);
            size_t n = ZSTD_decompressDCtx(reference, decoded.data() + f.offset, f.size, f.bytes.data(), f.bytes.size());
            if (ZSTD_isError(n) || n != f.size) abort();
        }
    };
    decodeLibzstd();
    if (decoded != input) {
        fprintf(stderr, "codec-bench: libzstd does not decode the frames to their input\n");
        return 1;
    }
    double zstdDecodeSeconds = TimePasses(2.0, [&] {
        if (!decodeOurs()) abort();
    });
    double libzstdDecodeSeconds = TimePasses(2.0, decodeLibzstd);
    ZSTD_freeDCtx(reference);

    const double mb = double(input.size()) / 1e6;
    double oursDecode = mb / oursDecodeSeconds, zlibDecode = mb / zlibDecodeSeconds;
    double oursEncode = mb / oursEncodeSeconds, zlibEncode = mb / zlibEncodeSeconds;
    double ratio = double(oursBytes) / double(zlibBytes);

    printf("files %zu, input %llu bytes, %zu blocks of %zu bytes, level %d, %u encoding threads\n", files.size(),
           (unsigned long long)input.size(), blocks.size(), blockSize, level, threads);
    printf("speeds in MB per CPU second; encoding wall time: ours %.1f s, zlib %.1f s\n", oursEncodeWall,
           zlibEncodeWall);
    printf("%-8s %14s %8s %14s %14s\n", "codec", "bytes", "of input", "decode MB/s", "encode MB/s");
    printf("%-8s %14llu %7.2f%% %14.1f %14.1f\n", "ours", (unsigned long long)oursBytes,
           100.0 * double(oursBytes) / double(input.size()), oursDecode, oursEncode);
    printf("%-8s %14llu %7.2f%% %14.1f %14.1f\n", "zlib -9", (unsigned long long)zlibBytes,
           100.0 * double(zlibBytes) / double(input.size()), zlibDecode, zlibEncode);
    printf("ours/zlib9 size %.4f, decode speed x%.2f, encode speed x%.2f\n", ratio, oursDecode / zlibDecode,
           oursEncode / zlibEncode);
    double zstdDecode = mb / zstdDecodeSeconds, libzstdDecode = mb / libzstdDecodeSeconds;
    double zstdEncode = mb / zstdEncodeSeconds;
    printf("zstd level %d, window %lld, %zu chained frames of %zu bytes; encoding wall time %.1f s\n", zstdLevel,
           (long long)window, frames.size(), zstdBlock, zstdEncodeWall);
    printf("%-8s %14llu %7.2f%% %14.1f %14.1f   (decoder built -Os)\n", "zstd", (unsigned long long)zstdBytes,
           100.0 * double(zstdBytes) / double(input.size()), zstdDecode, zstdEncode);
    printf("%-8s %14s %8s %14.1f\n", "libzstd", "", "", libzstdDecode);
    printf("decode_vs_libzstd %.3f\n", zstdDecode / libzstdDecode);
    if (json) {
        printf("{\"files\": %zu, \"block_size\": %zu, \"level\": %d, \"threads\": %u, \"input_bytes\": %llu, "
               "\"ours_bytes\": %llu, \"zlib9_bytes\": %llu, \"ratio_vs_zlib9\": %.4f, "
               "\"ours_decode_mbps\": %.1f, \"zlib_decode_mbps\": %.1f, \"decode_speed_vs_zlib\": %.3f, "
               "\"ours_encode_mbps\": %.2f, \"zlib_encode_mbps\": %.2f, \"encode_speed_vs_zlib\": %.3f, "
               "\"zstd_level\": %d, \"zstd_window\": %lld, \"zstd_bytes\": %llu, \"zstd_decode_mbps\": %.1f, "
               "\"libzstd_decode_mbps\": %.1f, \"decode_vs_libzstd\": %.3f, \"zstd_encode_mbps\": %.2f}\n",
               files.size(), blockSize, level, threads, (unsigned long long)input.size(),
               (unsigned long long)oursBytes, (unsigned long long)zlibBytes, ratio, oursDecode, zlibDecode,
               oursDecode / zlibDecode, oursEncode, zlibEncode, oursEncode / zlibEncode, zstdLevel, (long long)window,
               (unsigned long long)zstdBytes, zstdDecode, libzstdDecode, zstdDecode / libzstdDecode, zstdEncode);
    }
    return 0;
}
