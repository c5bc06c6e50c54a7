// The workers of the file commands' copies and the memory of drive pairs
// the kernel cannot copy between.
#include "platform/dos/copy_ahead.h"

#include <sched.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dos/dos_internal.h"

namespace dos {

struct CopyJob {
    detail::HostPair pair;
    HostTimes times;
    bool kernel = true;  // try the kernel's copy first
    std::atomic<int64_t> done{0};
    // Written by the worker before finished, read after it.
    int readErrno = 0, closeErrno = 0;
    bool writeFailed = false;
    bool kernelCannot = false;
    bool finished = false;  // under the pool's lock
    bool taken = false;     // the result was read
};

namespace {

// What one call of the kernel's copy may take: the progress of a large file
// moves between calls.
constexpr size_t kKernelStep = 8u << 20;
constexpr size_t kBufferSize = 64u << 10;
// Jobs that wait before an idle worker is woken for them.
constexpr size_t kWakeFor = 4;

std::atomic<bool> g_kernelFails[26][26];
std::atomic<long long> g_started{0};

struct Pool {
    std::mutex lock;
    std::condition_variable work;   // a job came, or the end
    std::condition_variable ended;  // a job finished
    std::deque<CopyJobRef> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    bool stop = false;
    // The process ends in the middle of a command (its script ran out, a
    // fatal error): the workers finish the files already handed to them,
    // at most what the walk may run ahead, so that none is left cut short,
    // and end before the process does.
    ~Pool() {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        work.notify_all();
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Through a buffer, from the files' positions on.
void CopyThroughBuffer(CopyJob& job) {
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const ssize_t got = ::read(job.pair.fromFd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            job.readErrno = errno;
            return;
        }
        if (got == 0) return;
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = ::write(job.pair.toFd, buffer.data() + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                job.writeFailed = true;
                return;
            }
            put += n;
        }
        job.done.fetch_add(got, std::memory_order_relaxed);
    }
}

void Copy(CopyJob& job) {
    if (job.pair.blockingToSet) ::fcntl(job.pair.fromFd, F_SETFL, 0);
    if (!job.pair.attrRecord.empty())
        ::fsetxattr(job.pair.toFd, job.pair.attrName, job.pair.attrRecord.data(), job.pair.attrRecord.size(), 0);
    bool buffered = !job.kernel;
    while (!buffered) {
        const ssize_t n = ::copy_file_range(job.pair.fromFd, nullptr, job.pair.toFd, nullptr, kKernelStep, 0);
        if (n > 0) {
            job.done.fetch_add(n, std::memory_order_relaxed);
            continue;
        }
        if (n == 0) break;  // the end of the source
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
            job.writeFailed = true;
            break;
        }
        // Other file systems, or an error the buffer's read or write tells
        // to its own side.
        if (job.done.load(std::memory_order_relaxed) == 0 && detail::KernelCannotCopy(errno))
            job.kernelCannot = true;
        buffered = true;
    }
    if (buffered) CopyThroughBuffer(job);
    const bool complete = job.readErrno == 0 && !job.writeFailed;
    if (complete) {
        // The times go on last: nothing is written after them.
        const timespec both[2] = {job.times.atime, job.times.mtime};
        ::futimens(job.pair.toFd, both);
        if (job.pair.execBitsDiffer) {
            struct stat sf {}, st {};
            if (::fstat(job.pair.fromFd, &sf) == 0 && ::fstat(job.pair.toFd, &st) == 0) {
                const mode_t exec = S_IXUSR | S_IXGRP | S_IXOTH;
                const mode_t mode = (st.st_mode & 07777 & ~exec) | (sf.st_mode & exec);
                if (mode != (st.st_mode & 07777)) ::fchmod(job.pair.toFd, mode);
            }
        }
    }
    ::close(job.pair.fromFd);
    if (::close(job.pair.toFd) != 0) job.closeErrno = errno;
}

void Work() {
    Pool& p = ThePool();
    std::unique_lock<std::mutex> hold(p.lock);
    for (;;) {
        if (p.jobs.empty()) {
            if (p.stop) return;
            ++p.idle;
            p.work.wait(hold, [&p] { return p.stop || !p.jobs.empty(); });
            --p.idle;
            continue;
        }
        const CopyJobRef job = p.jobs.front();
        p.jobs.pop_front();
        hold.unlock();
        Copy(*job);
        hold.lock();
        job->finished = true;
        p.ended.notify_all();
    }
}

int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

}  // namespace

int CopyAheadWorkers() {
    // Asked afresh: the processors a process may use can change.
    return Processors() > 1 ? 1 : 0;
}

CopyJobRef StartCopyAhead(int fromHandle, int toHandle, const HostTimes& times) {
    static int workers = 0;
    if (ThePool().threads.empty()) workers = CopyAheadWorkers();
    if (workers == 0) return nullptr;
    auto job = std::make_shared<CopyJob>();
    if (!detail::TakeHostPair(fromHandle, toHandle, job->pair)) return nullptr;
    job->times = times;
    job->kernel = !KernelCopyFails(job->pair.fromDrive, job->pair.toDrive);
    ++g_started;
    Pool& p = ThePool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        p.jobs.push_back(job);
        // A worker more while the others are all at work. An idle one is
        // woken for a few jobs at a time: a wake-up costs the walk about
        // as much as a small file's copy saves it.
        if (p.idle == 0 && static_cast<int>(p.threads.size()) < workers) p.threads.emplace_back(Work);
        if (p.idle == 0 || p.jobs.size() < kWakeFor) return job;
    }
    p.work.notify_one();
    return job;
}

int64_t CopyAheadDone(const CopyJob& job) { return job.done.load(std::memory_order_relaxed); }

bool CopyAheadFinished(const CopyJob& job) {
    Pool& p = ThePool();
    const std::lock_guard<std::mutex> hold(p.lock);
    return job.finished;
}

namespace {

// Before a wait: the jobs still queued get a worker.
void Kick(Pool& p) {
    if (!p.jobs.empty() && p.idle > 0) p.work.notify_all();
}

}  // namespace

bool WaitCopyAhead(const CopyJob& job, int ms) {
    Pool& p = ThePool();
    std::unique_lock<std::mutex> hold(p.lock);
    if (job.finished) return true;
    Kick(p);
    return p.ended.wait_for(hold, std::chrono::milliseconds(ms), [&job] { return job.finished; });
}

CopyAheadResult FinishCopyAhead(CopyJob& job) {
    {
        Pool& p = ThePool();
        std::unique_lock<std::mutex> hold(p.lock);
        if (!job.finished) Kick(p);
        p.ended.wait(hold, [&job] { return job.finished; });
    }
    if (job.kernelCannot && !job.taken) NoteKernelCopyFails(job.pair.fromDrive, job.pair.toDrive);
    job.taken = true;
    CopyAheadResult r;
    r.bytes = job.done.load(std::memory_order_relaxed);
    r.readError = job.readErrno ? detail::FromErrno(job.readErrno) : uint16_t{0};
    r.writeFailed = job.writeFailed;
    r.closeError = job.closeErrno ? detail::FromErrno(job.closeErrno) : uint16_t{0};
    return r;
}

void EndCopyAhead() {
    Pool& p = ThePool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        if (p.threads.empty()) return;
        p.stop = true;
    }
    p.work.notify_all();
    for (std::thread& t : p.threads) t.join();
    const std::lock_guard<std::mutex> hold(p.lock);
    p.threads.clear();
    p.stop = false;
}

long long CopyAheadJobsStarted() { return g_started.load(); }

bool KernelCopyFails(int fromDrive, int toDrive) {
    if (fromDrive < 0 || fromDrive >= 26 || toDrive < 0 || toDrive >= 26) return false;
    return g_kernelFails[fromDrive][toDrive].load(std::memory_order_relaxed);
}

void NoteKernelCopyFails(int fromDrive, int toDrive) {
    if (fromDrive < 0 || fromDrive >= 26 || toDrive < 0 || toDrive >= 26) return;
    g_kernelFails[fromDrive][toDrive].store(true, std::memory_order_relaxed);
}

void ForgetKernelCopyPairs() {
    for (auto& row : g_kernelFails)
        for (std::atomic<bool>& pair : row) pair.store(false, std::memory_order_relaxed);
}

}  // namespace dos
