// The archive as it is made: the blocks that the ArchiveWriter cuts are
// encoded on worker threads, with a bounded number in flight, and written in
// their order to a scratch file as they come, with the archive's checksum
// (and its SHA-256 digest when asked) taken on the way. The builder's memory
// is bounded by the blocks in flight, not by the size of the installer.
// Each block is encoded on its own (a chained zstd block with a copy of its
// history in front of it), so the bytes do not depend on the number of
// threads.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "builder/tool/FileSystem.h"
#include "core/Sha256.h"
#include "core/String.h"
#include "format/ArchiveCodec.h"
#include "format/PayloadFormat.h"

namespace lanthorn {

// The number of encoding threads for 0: one per processor the tool may use.
unsigned DefaultThreadCount();

class ArchiveStream {
public:
    struct Options {
        // Stored, classic or zstd (with its window and layout).
        ArchiveCodec codec;
        int level = 9;
        unsigned threads = 0;   // 0: DefaultThreadCount()
        int32_t blockSize = 4 << 20;
        bool digest = false;    // take the SHA-256 digest as well
    };
    // Called on the building thread as each block is written, with its
    // decoded size.
    using Progress = std::function<void(int64_t decodedBytes)>;

    ArchiveStream(ScratchFile& out, const Options& options, Progress progress);
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Takes the decoded bytes of the next block (the String is left empty);
    // waits while too many blocks are in flight. False once writing failed.
    bool Add(String& plain);
    // Writes the blocks still in flight. False with a message when any
    // write failed.
    bool Finish(std::string& error);

    int64_t Size() const { return size_; }
    uint32_t Checksum() const { return checksum_.Finish(); }
    // After Finish, when asked for in the options.
    const byte* Digest() const { return digest_; }

private:
    struct Job {
        String plain;  // the block's history, then the block
        int32 history = 0;
        std::vector<uint8_t> encoded;
        bool done = false;
    };

    void Work();
    // Writes finished blocks in order while more than `keep` are in flight,
    // waiting for the next one as needed.
    void WriteDone(size_t keep);
    void WriteBlock(Job& job);

    ScratchFile& out_;
    Options options_;
    Progress progress_;
    size_t maxInFlight_ = 1;

    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Job>> order_;  // in flight, in archive order
    std::deque<std::shared_ptr<Job>> queue_;  // not taken by a worker yet
    bool stopping_ = false;
    std::vector<std::thread> workers_;

    // The stream's last window of decoded bytes (chained zstd only), and
    // how many bytes the stream has had.
    std::vector<char> tail_;
    int64_t streamBytes_ = 0;

    bool failed_ = false;
    std::string error_;
    int64_t size_ = 0;
    PayloadChecksummer checksum_;
    Sha256 sha_;
    byte digest_[Sha256::DigestSize] = {};
};

}  // namespace lanthorn
