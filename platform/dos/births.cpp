/*
 * Looks up the creation times of a large directory's entries on worker threads. The caller adds
 * all names, then calls Start, which queues them in blocks, then Finish, which waits for the
 * workers and puts their results back in the order added. The mutex guards the queue, the results
 * and the two flags while workers run; the names and the running count belong to the calling
 * thread alone.
 */
#include "platform/dos/births.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <system_error>

namespace dos::detail {

namespace {

// Entries per block handed to a thread; a directory of fewer is looked at
// by its reader alone, when its entries are examined.
constexpr size_t kBlock = 4096;
constexpr size_t kMaxWorkers = 8;

}  // namespace

BirthReader::~BirthReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        // Blocks not yet begun are dropped, so a reader given up early waits only for those in
        // hand.
        jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& w : workers_) w.join();
}

void BirthReader::Add(const std::string& host) { names_.push_back(host); }

void BirthReader::Start() {
    if (names_.size() < kBlock) return;
    // 10000 names make blocks starting at 0, 4096 and 8192, the last with 1808 names.
    for (size_t first = 0; first < names_.size(); first += kBlock) {
        const size_t last = std::min(names_.size(), first + kBlock);
        block_.assign(std::make_move_iterator(names_.begin() + static_cast<long>(first)),
                      std::make_move_iterator(names_.begin() + static_cast<long>(last)));
        Submit();
    }
    names_.clear();
}

void BirthReader::Submit() {
    const size_t first = added_;
    added_ += block_.size();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace_back(first, std::move(block_));
    }
    block_.clear();
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Each block submitted adds at most one thread, so three blocks start no more than three.
    // hardware_concurrency may return 0, hence the floor of one.
    if (workers_.size() < std::min(kMaxWorkers, cores)) {
        // Without a thread the births stay unknown and find-first looks at
        // the entries itself.
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
        }
    }
    ready_.notify_one();
}

void BirthReader::Work() {
    // A descriptor of its own: threads that share one contend for it in
    // every look.
    const int dirFd = ::openat(dirFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
        std::pair<size_t, std::vector<std::string>> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing alone does not end a worker: after Finish sets the flag, the blocks still
            // queued are worked off first.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // An entry whose look fails, perhaps because it was removed meanwhile, keeps this value.
        std::vector<int64_t> born(job.second.size(), INT64_MAX);
        bool noBirths = false;
        for (size_t i = 0; i < job.second.size(); ++i) {
            struct statx sx;
            if (::statx(dirFd >= 0 ? dirFd : dirFd_, job.second[i].c_str(), 0, STATX_BTIME, &sx) != 0)
                continue;
            // One entry without a birth is enough for Finish to return nothing.
            if (!(sx.stx_mask & STATX_BTIME)) noBirths = true;
            born[i] = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        noBirths_ = noBirths_ || noBirths;
        done_.emplace_back(job.first, std::move(born));
    }
    if (dirFd >= 0) ::close(dirFd);
}

std::vector<int64_t> BirthReader::Finish() {
    if (workers_.empty()) return {};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& w : workers_) w.join();
    workers_.clear();
    if (noBirths_) return {};
    std::vector<int64_t> out(added_, INT64_MAX);
    // Blocks finish in any order; the index of the first name puts each in its place.
    for (const auto& [first, born] : done_) std::copy(born.begin(), born.end(), out.begin() + static_cast<long>(first));
    return out;
}

}  // namespace dos::detail
