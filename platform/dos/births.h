// The births (creation times) of the entries of a large directory, looked at
// while the directory is still being read: the looks are the kernel's work
// and run on other cores, so that by the time the names are read and named
// the order of writing is known as well.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dos::detail {

class BirthReader {
public:
    // dirFd: the directory being read; it stays open until Finish.
    explicit BirthReader(int dirFd) : dirFd_(dirFd) {}
    ~BirthReader();
    BirthReader(const BirthReader&) = delete;
    BirthReader& operator=(const BirthReader&) = delete;

    // The next entry of the directory, by its host name.
    void Add(const std::string& host);
    // Starts the looks, once the directory has been read: looks during the
    // read slow the read down more than they gain.
    void Start();
    // The birth of every entry added, in the order added (ns; INT64_MAX for
    // one that could not be looked at). Empty when too few were added to be
    // worth the threads, or when the file system keeps no births.
    std::vector<int64_t> Finish();

private:
    void Submit();
    void Work();

    int dirFd_;
    std::vector<std::string> names_, block_;
    size_t added_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<size_t, std::vector<std::string>>> jobs_;
    std::vector<std::pair<size_t, std::vector<int64_t>>> done_;
    bool closing_ = false;
    bool noBirths_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace dos::detail
