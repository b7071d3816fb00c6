// Encoding the archive's blocks on worker threads and writing them in order.
#include "builder/tool/ArchiveStream.h"

#include <sched.h>
#include <string.h>

#include "builder/encoder/BlockEncoder.h"
#include "builder/encoder/ZstdEncoder.h"
#include "format/PayloadWriter.h"

namespace lanthorn {

namespace {

// The decoded bytes that may be in flight at once: with large blocks fewer
// of them are encoded at the same time.
const int64_t kInFlightBudget = int64_t(256) << 20;

}  // namespace

// Prefers the CPUs this process may run on, which can be fewer than the machine has. If the mask
// cannot be read, the library's count is used, and 1 when that is unknown (0).
unsigned DefaultThreadCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

ArchiveStream::ArchiveStream(ScratchFile& out, const Options& options, Progress progress)
    : out_(out), options_(options), progress_(std::move(progress)) {
    unsigned threads = options_.threads > 0 ? options_.threads : DefaultThreadCount();
    if (threads > 64) threads = 64;
    // Every thread busy and one more block waiting to be written. A chained
    // block carries its history.
    int64_t blockSize = options_.blockSize > 0 ? options_.blockSize : 1;
    blockSize += options_.codec.HistoryOf(blockSize, options_.codec.window);
    // The count drops until the blocks fit the budget, but never below one, so a block larger than
    // the budget still passes. With 8 threads and 64 MiB blocks without history, 9 falls to 4, and
    // the threads to 4 as well.
    int64_t inFlight = int64_t(threads) + 1;
    while (inFlight > 1 && inFlight * blockSize > kInFlightBudget) --inFlight;
    if (threads > inFlight) threads = unsigned(inFlight);
    maxInFlight_ = size_t(inFlight);
    // Stored blocks need no workers: Add marks them done at once.
    if (options_.codec.kind != ArchiveCodecKind::Stored) {
        for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
    }
}

// Without a Finish, blocks still queued are dropped; a worker first ends the block it is on. After
// Finish there are no threads left to join.
ArchiveStream::~ArchiveStream() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ArchiveStream::Work() {
    EncoderOptions encoder;
    encoder.level = options_.level;
    // One encoder for each worker, since a zstd context must not be used by two threads at once.
    std::unique_ptr<ZstdEncoder> zstd;
    if (options_.codec.kind == ArchiveCodecKind::Zstd) {
        // The smallest power of two that covers the window: 1 MiB gives 20, 3 MiB gives 22.
        int windowLog = 0;
        while ((int64_t(1) << windowLog) < options_.codec.window) ++windowLog;
        zstd.reset(new ZstdEncoder(options_.level, windowLog));
    }
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            work_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = queue_.front();
            queue_.pop_front();
        }
        // Encoding runs without the lock; the job left the queue, so no other worker touches it.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(job->plain.CStr());
        if (zstd) {
            job->encoded = zstd->Encode(bytes, size_t(job->plain.Length()), size_t(job->history));
        } else {
            job->encoded = EncodeBlock(bytes, size_t(job->plain.Length()), encoder);
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            job->done = true;
        }
        done_.notify_all();
    }
}

// Takes the block's bytes and leaves plain empty. An empty block adds nothing. Once the queues are
// full this call waits for the oldest block, which bounds memory; false means that some block has
// failed.
bool ArchiveStream::Add(String& plain) {
    if (plain.IsEmpty()) return !failed_;
    std::shared_ptr<Job> job = std::make_shared<Job>();
    const bool compress = options_.codec.kind != ArchiveCodecKind::Stored;
    // Asked before streamBytes_ grows, so it counts only the bytes that precede this block.
    const int64_t history = options_.codec.HistoryOf(plain.Length(), streamBytes_);
    streamBytes_ += plain.Length();
    if (history > 0) {
        // The history from the stream's tail, then the block; the tail moves
        // on by the block.
        job->history = int32(history);
        char* p = job->plain.AppendSpace(int32(history) + plain.Length());
        memcpy(p, tail_.data() + tail_.size() - size_t(history), size_t(history));
        memcpy(p + history, plain.CStr(), size_t(plain.Length()));
    } else {
        job->plain = std::move(plain);
    }
    // Must happen before the job is queued: the next block needs this tail, and it is copied from
    // plain bytes, so blocks can be encoded in parallel although chained.
    if (options_.codec.kind == ArchiveCodecKind::Zstd && options_.codec.layout == ZstdLayout::Chained) {
        const char* block = job->plain.CStr() + job->history;
        const size_t length = size_t(job->plain.Length() - job->history);
        const size_t window = size_t(options_.codec.window);
        tail_.insert(tail_.end(), block, block + length);
        // Keeps the last window bytes only: with a window of 8, a full tail and a block of 3, the
        // first 3 of 11 go.
        if (tail_.size() > window) tail_.erase(tail_.begin(), tail_.end() - std::ptrdiff_t(window));
    }
    plain.Clear();
    {
        std::lock_guard<std::mutex> hold(lock_);
        order_.push_back(job);
        if (compress) {
            queue_.push_back(job);
        } else {
            job->done = true;  // stored as it is
        }
    }
    if (compress) work_.notify_one();
    WriteDone(maxInFlight_);
    return !failed_;
}

// Writes finished blocks from the front, in the order they were added, even if later ones finished
// sooner. It waits only while more than keep blocks remain, so 0 drains everything. Only the
// thread calling Add and Finish removes from order_, so the front cannot change during the wait.
void ArchiveStream::WriteDone(size_t keep) {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (order_.empty()) return;
            if (!order_.front()->done) {
                if (order_.size() <= keep) return;
                done_.wait(hold, [this] { return order_.front()->done; });
            }
            job = order_.front();
            order_.pop_front();
        }
        // Outside the lock, so that workers go on while the disk is busy.
        WriteBlock(*job);
    }
}

void ArchiveStream::WriteBlock(Job& job) {
    // The history was only context for the encoder and belongs to earlier blocks, so it is not
    // counted.
    const int32 decoded = job.plain.Length() - job.history;
    const char* stored = job.plain.CStr();
    int32 storedSize = decoded;
    if (options_.codec.kind != ArchiveCodecKind::Stored) {
        stored = reinterpret_cast<const char*>(job.encoded.data());
        storedSize = int32(job.encoded.size());
        // An empty result is how both encoders report failure. The first error is kept, and later
        // blocks are no longer written.
        if (storedSize == 0 && !failed_) {
            failed_ = true;
            error_ = "the compressor failed (out of memory?)";
        }
    }
    if (!failed_) {
        char frame[kArchiveBlockFrameSize];
        WriteArchiveBlockFrame(stored, storedSize, frame);
        if (!out_.Write(frame, sizeof(frame), error_) || !out_.Write(stored, size_t(storedSize), error_)) {
            failed_ = true;
        } else {
            // The checksum, digest and size cover the frame headers as well as the contents, and
            // only blocks written whole.
            checksum_.Update(frame, sizeof(frame));
            checksum_.Update(stored, storedSize);
            if (options_.digest) {
                sha_.Update(frame, sizeof(frame));
                sha_.Update(stored, size_t(storedSize));
            }
            size_ += int64_t(sizeof(frame)) + storedSize;
        }
    }
    // Frees both buffers now. Progress is reported after a failure too.
    job.plain.Clear();
    std::vector<uint8_t>().swap(job.encoded);
    if (progress_) progress_(decoded);
}

// Drains the blocks before stopping, because a worker that sees stopping_ leaves the queue as it
// is. The digest is closed only on success.
bool ArchiveStream::Finish(std::string& error) {
    WriteDone(0);
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    if (failed_) {
        error = error_;
        return false;
    }
    if (options_.digest) sha_.Finish(digest_);
    return true;
}

}  // namespace lanthorn
