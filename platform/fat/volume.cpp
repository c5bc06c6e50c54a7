/*
 * Gives access to a FAT12 or FAT16 volume inside an image file. Open checks the geometry, loads
 * the first copy of the FAT into table_ and counts the free clusters. Next, SetNext, Allocate and
 * FreeChain then work on that table in memory alone, and SetNext marks the sectors it changes in
 * dirty_. Flush writes those sectors to each copy of the FAT; Sync and the destructor call it.
 * ReadAt and WriteAt go straight to the image, with offsets counted from the start of the file.
 */
#include "platform/fat/volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fat {
namespace {

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The boot sector at data: its BIOS parameter block, checked as far as a
// wrong value would send reads and writes astray.
bool ParseBootSector(const uint8_t* b, uint64_t base, uint64_t imageSize, Geometry& g, std::string& why) {
    g = Geometry{};
    g.base = base;
    g.bytesPerSector = Get16(b + 11);
    g.sectorsPerCluster = b[13];
    g.reservedSectors = Get16(b + 14);
    g.fatCount = b[16];
    g.rootEntries = Get16(b + 17);
    // The 16-bit sector count is zero when the volume needs the 32-bit one at 32.
    g.totalSectors = Get16(b + 19) ? Get16(b + 19) : Get32(b + 32);
    g.fatSectors = Get16(b + 22);
    if (b[0] != 0xEB && b[0] != 0xE9) return why = "no boot sector (no jump at its start)", false;
    if (g.bytesPerSector < 512 || g.bytesPerSector > 4096 || !PowerOfTwo(g.bytesPerSector))
        return why = "bad sector size", false;
    if (!PowerOfTwo(g.sectorsPerCluster)) return why = "bad cluster size", false;
    if (g.reservedSectors == 0 || g.fatCount == 0 || g.fatCount > 4) return why = "bad reserved area", false;
    if (g.fatSectors == 0) return why = "a FAT32 file system (only FAT12 and FAT16 are served)", false;
    // Rounded up to whole sectors: 512 entries of 32 bytes fill 32 sectors of 512 bytes.
    const uint32_t rootSectors = (g.rootEntries * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
    const uint64_t meta = g.reservedSectors + uint64_t{g.fatCount} * g.fatSectors + rootSectors;
    if (g.totalSectors <= meta) return why = "bad sector count", false;
    if (base + uint64_t{g.totalSectors} * g.bytesPerSector > imageSize)
        return why = "the image is shorter than its file system", false;
    g.clusterCount = static_cast<uint32_t>((g.totalSectors - meta) / g.sectorsPerCluster);
    if (g.clusterCount < 1) return why = "no data clusters", false;
    // The number of clusters alone decides the width of a FAT entry: 4084 clusters make a FAT12,
    // 4085 a FAT16. The type must be known before the table's size can be checked below.
    g.type = g.clusterCount < 4085 ? 12 : g.clusterCount < 65525 ? 16 : 32;
    if (g.type == 32) return why = "too many clusters for FAT16", false;
    // The table must hold an entry for every cluster.
    const uint64_t needed = g.type == 12 ? (uint64_t{g.clusterCount} + 2) * 3 / 2 + 1
                                         : (uint64_t{g.clusterCount} + 2) * 2;
    if (uint64_t{g.fatSectors} * g.bytesPerSector < needed) return why = "the FAT is too small", false;
    g.fatStart = base + uint64_t{g.reservedSectors} * g.bytesPerSector;
    g.rootStart = g.fatStart + uint64_t{g.fatCount} * g.fatSectors * g.bytesPerSector;
    g.dataStart = g.rootStart + uint64_t{rootSectors} * g.bytesPerSector;
    g.clusterBytes = g.sectorsPerCluster * g.bytesPerSector;
    return true;
}

}  // namespace

// Needs the first 512 bytes at s. A false result with why set to "partition" is no refusal but a
// request: g.base then holds the partition's byte offset, and the caller parses again from the
// sector there.
bool ParseGeometry(const uint8_t* s, size_t size, uint64_t imageSize, Geometry& g, std::string& why) {
    if (size < 512 || imageSize < 512) return why = "the image is too short", false;
    std::string bootWhy;
    // The volume without a partition table is tried first, because its boot sector commonly ends
    // in 55 AA as well.
    if (ParseBootSector(s, 0, imageSize, g, bootWhy)) return true;
    // A hard disk image: the first FAT12/FAT16 partition of its table.
    if (s[510] == 0x55 && s[511] == 0xAA) {
        for (int k = 0; k < 4; ++k) {
            const uint8_t* e = s + 446 + 16 * k;
            const uint8_t type = e[4];
            if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
            (void)e;
            why = "partition";  // the caller reads the partition's boot sector
            g = Geometry{};
            g.base = uint64_t{Get32(e + 8)} * 512;
            return false;
        }
    }
    why = bootWhy;
    return false;
}

std::unique_ptr<Volume> Volume::Open(const std::string& path, bool readOnly, std::string& error) {
    std::unique_ptr<Volume> v(new Volume());
    v->readOnly_ = readOnly;
    v->fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (v->fd_ < 0) {
        error = std::string("cannot open the image: ") + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(v->fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "the image is not a regular file";
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint8_t sector[512] = {};
    std::string why;
    // A failed read of a file under 512 bytes is let through, so that ParseGeometry can report it
    // as too short.
    if (v->ReadAt(0, sector, sizeof sector) != 0 && size >= 512) {
        error = "cannot read the image";
        return nullptr;
    }
    if (!ParseGeometry(sector, sizeof sector, size, v->g_, why)) {
        if (why != "partition") {
            error = "not a FAT file system: " + why;
            return nullptr;
        }
        const uint64_t base = v->g_.base;
        // The first test also keeps size - base from wrapping below zero. The partition is parsed
        // as if it began at offset 0, and a second "partition" answer counts as a failure: tables
        // are not followed further.
        if (base + 512 > size || v->ReadAt(base, sector, sizeof sector) != 0 ||
            !ParseGeometry(sector, sizeof sector, size - base, v->g_, why)) {
            error = "not a FAT file system: the partition holds " + why;
            return nullptr;
        }
        // Offsets were computed from the partition's start.
        v->g_.base = base;
        v->g_.fatStart += base;
        v->g_.rootStart += base;
        v->g_.dataStart += base;
    }
    v->table_.resize(size_t{v->g_.fatSectors} * v->g_.bytesPerSector);
    if (v->ReadAt(v->g_.fatStart, v->table_.data(), v->table_.size()) != 0) {
        error = "cannot read the FAT";
        return nullptr;
    }
    v->dirty_.assign(v->g_.fatSectors, false);
    // Cluster numbers start at 2, so the last one is clusterCount + 1.
    for (uint32_t c = 2; c < v->g_.clusterCount + 2; ++c)
        if (v->Next(c) == 0) ++v->free_;
    return v;
}

Volume::~Volume() {
    if (fd_ >= 0) {
        // An image refused after its geometry was read has no table to write.
        if (!table_.empty()) Flush();
        ::fsync(fd_);
        ::close(fd_);
    }
}

uint32_t Volume::Next(uint32_t c) const {
    if (g_.type == 12) {
        // Two FAT12 entries share three bytes: cluster 2 takes the low 12 bits of bytes 3 and 4,
        // cluster 3 the high 12 bits of bytes 4 and 5.
        const size_t at = c + c / 2;
        const uint32_t v = table_[at] | (table_[at + 1] << 8);
        return (c & 1) ? v >> 4 : v & 0xFFF;
    }
    return Get16(&table_[size_t{c} * 2]);
}

void Volume::SetNext(uint32_t c, uint32_t value) {
    // Read before the table changes, as the free count moves only when an entry goes from zero to
    // nonzero or back.
    const uint32_t before = Next(c);
    size_t at;
    if (g_.type == 12) {
        at = c + c / 2;
        value &= 0xFFF;
        if (c & 1) {
            // The other half of this byte belongs to the neighbouring entry and has to survive.
            table_[at] = static_cast<uint8_t>((table_[at] & 0x0F) | (value << 4));
            table_[at + 1] = static_cast<uint8_t>(value >> 4);
        } else {
            table_[at] = static_cast<uint8_t>(value);
            table_[at + 1] = static_cast<uint8_t>((table_[at + 1] & 0xF0) | (value >> 8));
        }
        // The second byte may lie in the next sector: with 512-byte sectors, cluster 341 sits at
        // bytes 511 and 512, so both sectors are marked.
        dirty_[(at + 1) / g_.bytesPerSector] = true;
    } else {
        at = size_t{c} * 2;
        table_[at] = static_cast<uint8_t>(value);
        table_[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    dirty_[at / g_.bytesPerSector] = true;
    // Reserve has already taken a reserved cluster out of free_; counting it here would take it
    // out twice.
    if (IsData(c) && !Reserved(c)) {
        if (before == 0 && value != 0) --free_;
        if (before != 0 && value == 0) ++free_;
    }
}

// Takes a free cluster, ends the chain at it and links it behind prev; a prev of 0 starts a new
// chain. Returns 0 when nothing is free, which is no valid cluster number.
uint32_t Volume::Allocate(uint32_t prev) {
    if (free_ == 0) return 0;
    const uint32_t last = g_.clusterCount + 2;
    for (uint32_t k = 0; k < g_.clusterCount; ++k) {
        uint32_t c = hint_ + k;
        // The search wraps round to cluster 2: with 100 clusters last is 102, so a c of 102
        // becomes 2.
        if (c >= last) c -= g_.clusterCount;
        if (Next(c) != 0 || Reserved(c)) continue;
        SetNext(c, EndMark());
        if (prev != 0) SetNext(prev, c);
        hint_ = c + 1 < last ? c + 1 : 2;
        return c;
    }
    return 0;
}

// Keeps Allocate away from a cluster without changing its FAT entry. A repeated call returns
// early, so free_ drops once at most.
void Volume::Reserve(uint32_t c) {
    if (!IsData(c) || Reserved(c)) return;
    if (reserved_.empty()) reserved_.assign(size_t{g_.clusterCount} + 2, false);
    reserved_[c] = true;
    if (Next(c) == 0) --free_;
}

void Volume::FreeChain(uint32_t first) {
    // Chain collects the whole list first, since zeroing an entry loses the link to the next
    // cluster.
    for (uint32_t c : Chain(first)) SetNext(c, 0);
}

std::vector<uint32_t> Volume::Chain(uint32_t first) const {
    std::vector<uint32_t> chain;
    uint32_t c = first;
    // The size limit ends a chain that loops back on itself.
    while (IsData(c) && chain.size() < g_.clusterCount) {
        chain.push_back(c);
        c = Next(c);
    }
    return chain;
}

int Volume::ReadAt(uint64_t offset, void* buf, size_t n) const {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        // The image ended before n bytes were read; a result of 0 thus means that buf is full.
        if (got == 0) return -EIO;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return 0;
}

int Volume::WriteAt(uint64_t offset, const void* buf, size_t n) {
    if (readOnly_) return -EROFS;
    if (writeCount_) ++*writeCount_;
    // With writesLeft_ at 0 the write is dropped yet reported as done; a negative value sets no
    // limit. A call counts once, however many pwrite calls it takes.
    if (writesLeft_ == 0) return 0;
    if (writesLeft_ > 0) --writesLeft_;
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return -errno;
        p += put;
        n -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return 0;
}

int Volume::ZeroCluster(uint32_t c) {
    const std::vector<uint8_t> zero(g_.clusterBytes, 0);
    return WriteAt(ClusterOffset(c), zero.data(), zero.size());
}

int Volume::Flush() {
    if (readOnly_) return 0;
    // A run of changed sectors goes out in one write, so that a FAT12
    // entry that crosses into the next sector is never half written when
    // the server is killed between two writes.
    for (uint32_t s = 0; s < dirty_.size(); ++s) {
        if (!dirty_[s]) continue;
        uint32_t end = s + 1;
        while (end < dirty_.size() && dirty_[end]) ++end;
        const size_t bytes = size_t{end - s} * g_.bytesPerSector;
        for (uint32_t copy = 0; copy < g_.fatCount; ++copy) {
            const uint64_t at = g_.fatStart + (uint64_t{copy} * g_.fatSectors + s) * g_.bytesPerSector;
            if (int rc = WriteAt(at, &table_[size_t{s} * g_.bytesPerSector], bytes)) return rc;
        }
        // Cleared only after each copy is written: on an error the run stays dirty, and the next
        // Flush writes it again.
        for (uint32_t k = s; k < end; ++k) dirty_[k] = false;
        s = end - 1;
    }
    return 0;
}

int Volume::Sync() {
    if (int rc = Flush()) return rc;
    // Flush only hands the data to the system; fsync waits until it has reached the storage.
    return ::fsync(fd_) == 0 ? 0 : -errno;
}

int Volume::WriteBootLabel(const uint8_t label[11]) {
    uint8_t b[64];
    // Reading from g_.base finds the partition's own boot sector in a hard disk image.
    if (int rc = ReadAt(g_.base, b, sizeof b)) return rc;
    // The extended boot record (signature 29h at 38) holds the label at 43.
    if (b[38] != 0x29) return 0;
    return WriteAt(g_.base + 43, label, 11);
}

}  // namespace fat
