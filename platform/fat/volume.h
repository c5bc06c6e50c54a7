// A FAT12 or FAT16 file system in a disk image: its geometry, the file
// allocation table held in memory, and the reads and writes of its sectors.
//
// The table is written back to every copy after each change that the file
// system layer makes (Flush), so the image is consistent whenever no
// operation is under way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fat {

struct Geometry {
    uint64_t base = 0;             // byte offset of the file system in the image
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fatCount = 0;
    uint32_t rootEntries = 0;
    uint32_t totalSectors = 0;
    uint32_t fatSectors = 0;
    uint32_t clusterCount = 0;     // data clusters, numbered 2 .. clusterCount + 1
    int type = 0;                  // 12 or 16
    uint64_t fatStart = 0, rootStart = 0, dataStart = 0;  // byte offsets in the image
    uint32_t clusterBytes = 0;
};

// Reads the boot sector (or the first FAT partition of a partition table)
// at the start of data; false with why when it is no FAT12/FAT16 file system.
bool ParseGeometry(const uint8_t* sector0, size_t size, uint64_t imageSize, Geometry& g,
                   std::string& why);

class Volume {
public:
    // Opens the image; nullptr with a message when it cannot be opened or
    // holds no FAT12/FAT16 file system.
    static std::unique_ptr<Volume> Open(const std::string& path, bool readOnly, std::string& error);
    ~Volume();

    const Geometry& geometry() const { return g_; }
    bool readOnly() const { return readOnly_; }

    // The table: the entry of cluster c, and whether a value ends a chain.
    uint32_t Next(uint32_t c) const;
    void SetNext(uint32_t c, uint32_t value);
    bool IsEnd(uint32_t value) const { return value >= (g_.type == 12 ? 0xFF8u : 0xFFF8u); }
    bool IsData(uint32_t c) const { return c >= 2 && c < g_.clusterCount + 2; }
    uint32_t EndMark() const { return g_.type == 12 ? 0xFFFu : 0xFFFFu; }
    // A free cluster marked as the end of a chain and linked after prev
    // (when prev is not 0); 0 when the disk is full.
    uint32_t Allocate(uint32_t prev);
    void FreeChain(uint32_t first);
    uint32_t FreeClusters() const { return free_; }
    // Keeps a cluster from ever being handed out: one that a reachable
    // chain uses though the table marks it free, or that a refused chain
    // reaches, which a new file would share with it.
    void Reserve(uint32_t c);
    bool Reserved(uint32_t c) const { return c < reserved_.size() && reserved_[c]; }
    // No write reaches the image from now on.
    void ServeReadOnly() { readOnly_ = true; }
    // For tests of a server killed at any moment: after count more writes,
    // the writes are dropped as if the process had died there.
    void DropWritesAfter(long count) { writesLeft_ = count; }
    // For the same tests: every write asked for from now on is counted there.
    void CountWritesIn(long* count) { writeCount_ = count; }
    // The clusters of the chain that starts at first (stops at a bad link or loop).
    std::vector<uint32_t> Chain(uint32_t first) const;

    uint64_t ClusterOffset(uint32_t c) const {
        return g_.dataStart + static_cast<uint64_t>(c - 2) * g_.clusterBytes;
    }
    // 0 or -errno.
    int ReadAt(uint64_t offset, void* buf, size_t n) const;
    int WriteAt(uint64_t offset, const void* buf, size_t n);
    int ZeroCluster(uint32_t c);
    // Writes the changed sectors of the table to every copy; 0 or -errno.
    int Flush();
    int Sync();

    // The label field of the boot sector (11 bytes).
    int WriteBootLabel(const uint8_t label[11]);

private:
    Volume() = default;
    Geometry g_;
    int fd_ = -1;
    bool readOnly_ = false;
    long writesLeft_ = -1;          // -1: every write reaches the image
    long* writeCount_ = nullptr;
    std::vector<uint8_t> table_;    // the first copy of the table
    std::vector<bool> dirty_;       // per sector of the table
    std::vector<bool> reserved_;    // per cluster, empty while none is
    uint32_t free_ = 0;
    uint32_t hint_ = 2;             // where the search for a free cluster starts
};

}  // namespace fat
