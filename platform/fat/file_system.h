// A FAT volume seen as a tree of host paths ("/DIR/FILE.TXT"), the form in
// which the FUSE server hands it to the kernel. An entry is listed by its
// long name where it has one, else by its short name, and only that name,
// as listed, finds it; a new name may not be an entry's in another case or
// another entry's short name. A name created that is no DOS name as it stands gets long-name
// entries and a short name by the long-name rule, which the DOS layer may
// then set to the one DOS asked for (SetShortName): the short names are the
// names DOS sees on such a disk.
//
// Every call returns 0 or -errno and leaves the image consistent.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fat/directory.h"
#include "platform/fat/volume.h"

namespace fat {

struct Status {
    bool directory = false;
    uint8_t attr = 0;
    uint32_t size = 0;
    time_t modified = 0, accessed = 0, created = 0;
    // The FAT's own date and time of the last change (date << 16 | time), 0
    // for the root: a time the clocks skip names no host moment.
    uint32_t written = 0;
    // For a directory: when anything on the volume last changed in this run
    // (the host's ctime), so that a listing kept by its times is never
    // taken for current after a change. A FAT directory's own date stays.
    timespec changed{};
};

struct Listed {
    std::string name;  // UTF-8
    Status status;
    bool refused = false;  // the check refused it: every request on it answers EIO
};

class FileSystem {
public:
    // Checks the image first: every directory reachable from the root and
    // every chain, with the entry that holds each cluster.
    explicit FileSystem(std::unique_ptr<Volume> volume);

    int Stat(const std::string& path, Status& out);
    int List(const std::string& path, std::vector<Listed>& out);
    int Read(const std::string& path, uint64_t offset, size_t size, char* buf, size_t& done);
    int Write(const std::string& path, uint64_t offset, size_t size, const char* buf, size_t& done);
    int Truncate(const std::string& path, uint64_t size);
    int CreateFile(const std::string& path);
    int MakeDirectory(const std::string& path);
    int RemoveFile(const std::string& path);
    int RemoveDirectory(const std::string& path);
    int Rename(const std::string& from, const std::string& to, bool noReplace);
    int SetTimes(const std::string& path, const timespec* accessed, const timespec* modified);
    // The attribute byte; SetAttributes changes only the bits in mask.
    int SetAttributes(const std::string& path, uint8_t attr, uint8_t mask);
    // The short name (CP437, "NAME.EXT") of the entry at path.
    int GetShortName(const std::string& path, std::string& dosName);
    // Gives the entry at path, which has a long name, another short name;
    // -EEXIST when another entry of its directory holds it.
    int SetShortName(const std::string& path, const std::string& dosName);
    // The listed names of a directory's entries that differ from their
    // short names, with those: pairs of fields ended by NUL bytes, the
    // listed name (UTF-8) and the short name (CP437).
    int ShortNames(const std::string& path, std::string& pairs);
    // The attribute bytes of a directory's entries: pairs of fields ended by
    // NUL bytes, the listed name and the byte as hex text ("0x20").
    int Attributes(const std::string& path, std::string& pairs);
    // The volume label, blank padded to 11 bytes in the image, trimmed here.
    int GetLabel(std::string& label);
    int SetLabel(const std::string& label);
    int RemoveLabel();
    uint64_t TotalBytes() const;
    uint64_t FreeBytes() const;
    uint32_t ClusterBytes() const { return v_->geometry().clusterBytes; }
    bool ReadOnly() const { return v_->readOnly(); }
    // What the check found wrong, a line a fault: the entry's path of short
    // names and what is wrong with it. An entry that leads back to its own
    // directory or one that holds it, or whose chain loops, leaves the FAT
    // or runs into another's, is never followed: it answers EIO to every
    // request. No cluster such a chain reaches, nor one a file uses though
    // the FAT marks it free, is given to a write.
    const std::vector<std::string>& Faults() const { return faults_; }
    void ServeReadOnly() { v_->ServeReadOnly(); }
    int Sync() { return v_->Sync(); }
    // How many changes were asked for so far: what was read before holds
    // while it stays the same.
    uint64_t Changes() const { return changes_; }

private:
    // An entry found by path with the directory that holds it; the root
    // directory has no entry (isRoot).
    struct Found {
        Directory dir;
        Entry entry;
        bool isRoot = false;
    };
    // Without withDir, out.dir holds only the cluster: a lookup then copies
    // no directory.
    int Find(const std::string& path, Found& out, bool withDir = true);
    // The directory that would hold path, and path's last component.
    int FindParent(const std::string& path, Directory& dir, std::string& name);
    int ReadDirOf(const Found& f, Directory& dir);
    int Lookup(const Directory& dir, const std::string& name, Entry& out) const;
    // Whether a new name would clash with an entry other than those in
    // slots self and other: its name in another case, or another's short name.
    bool Clashes(const Directory& dir, const std::string& name, int self, int other = -1) const;
    // Directories as last read, by first cluster (0: the root); every
    // change empties it.
    int Load(uint32_t cluster, Directory& dir);
    // The cached directory itself, read and indexed by name when missing;
    // valid until the cache next changes.
    int Cached(uint32_t cluster, const Directory*& dir);
    int Done(int rc) {
        ++changes_;
        cache_.clear();
        clock_gettime(CLOCK_REALTIME, &changed_);
        const int f = v_->Flush();
        return rc ? rc : f;
    }
    // Writes at offset of a file whose chain is chain, which grows by the
    // clusters the write takes.
    int WriteData(Entry& e, std::vector<uint32_t>& chain, uint64_t offset, size_t size, const char* buf,
                  size_t& done);
    // Grows a file with zeros to size (above its own); -ENOSPC, before
    // anything changes, when the disk cannot hold the gap.
    int FillTo(Entry& e, std::vector<uint32_t>& chain, uint64_t size);
    int MakeEntry(const std::string& path, uint8_t attr, Directory& parent, Entry& e);
    std::unique_ptr<Volume> v_;
    std::map<uint32_t, Directory> cache_;
    void Check();
    bool Refused(uint32_t directory, int slot) const { return refused_.count({directory, slot}) != 0; }
    std::vector<std::string> faults_;
    std::set<std::pair<uint32_t, int>> refused_;  // directory cluster and slot of each entry refused
    timespec changed_ = Now();
    uint64_t changes_ = 0;
    static timespec Now() {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t;
    }
};

// The faults of an image in a line for its user: the first few, and that
// fsck.fat repairs them.
std::string FaultSummary(const std::vector<std::string>& faults);

// The name an entry is listed by: its long name where it has one that a
// host name can be (as the host's own FAT driver lists it), else its short name.
std::string ListedName(const Entry& e);

// Whether a directory lists the entry: not ".", "..", the label nor an
// unnamable short name.
bool IsListed(const Entry& e);

// A short name holding a slash, a backslash or a NUL byte names nothing on
// the host nor in DOS: such an entry is not listed.
bool UnnamableShortName(const Entry& e);

// The host time of a packed date and time (local time); 0 for none.
time_t HostTime(uint16_t date, uint16_t time);

}  // namespace fat
