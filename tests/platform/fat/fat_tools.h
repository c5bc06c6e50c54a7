// FAT images for tests: made with mkfs.fat, filled and read with mtools,
// checked with fsck.fat, and served through kovfat on a real FUSE mount.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace fattest {

struct ToolResult {
    int exitCode = -1;     // -1 when it did not end by itself
    std::string output;    // stdout and stderr together
};

// Runs argv (no shell) with stdin from /dev/null.
ToolResult Tool(const std::vector<std::string>& argv, int timeoutSeconds = 60);

// Why FUSE mounts cannot work here ("" when they can).
std::string FuseMissing();

// A FAT12 floppy (1440 KiB) or a FAT16 disk (kib KiB) image at path.
void MakeFloppy(const std::string& path, const std::string& label = "");
void MakeDisk(const std::string& path, int kib);

// mcopy of a host file or tree into the image ("::DIR/NAME"), mmd, mdir.
void Put(const std::string& image, const std::string& hostPath, const std::string& target);
void PutText(const std::string& image, const std::string& target, const std::string& text);
std::string Dir(const std::string& image, const std::string& dir = "::");
// mdir -a: a line an entry, its short name first and its long name last.
std::string DirLines(const std::string& image, const std::string& dir = "::");
// Whether DirLines shows an entry whose short name is NAME.EXT and whose long name is longName.
bool Listed(const std::string& dirLines, const std::string& shortName, const std::string& longName);
// A file's contents read back with mcopy.
std::string Get(const std::string& image, const std::string& file);
// fsck.fat -n: exit code 0 and no complaint.
ToolResult Check(const std::string& image);

// A host file's bytes, and a host file written with bytes.
std::string ReadHost(const std::string& path);
void WriteHost(const std::string& path, const std::string& data);
// The names in a host folder.
std::set<std::string> Names(const std::string& folder);

// kovfat serving image on point for as long as it lives; with a trace file,
// kovfat --debug writes every request it is asked into it.
class Served {
public:
    Served(const std::string& image, const std::string& point, bool readOnly = false,
           const std::string& trace = "");
    ~Served();
    bool ok() const { return pid_ > 0; }
    void Stop();   // unmounts and waits for the server
    int pid() const { return pid_; }
    // How the server ended (a wait status), once stopped; -1 before.
    int status() const { return status_; }

private:
    std::string point_;
    int pid_ = -1;
    int status_ = -1;
};

// A FAT12/FAT16 image read whole, to craft what no tool writes: its
// entries found by their short names, their start clusters and the FAT.
class RawImage {
public:
    explicit RawImage(const std::string& path);
    void Save() const;
    // The byte offset of the short entry at a path of short names ("DIR1/SUB/LOOP", "DIR1/F1.BIN").
    size_t Entry(const std::string& path) const;
    // The offsets of the long-name entries right in front of a short entry, first to last.
    std::vector<size_t> LongSlots(size_t entry) const;
    uint32_t Cluster(size_t entry) const;
    void SetCluster(size_t entry, uint32_t cluster);
    uint32_t Fat(uint32_t cluster) const;
    void SetFat(uint32_t cluster, uint32_t value);  // in every copy
    uint32_t clusterCount() const { return clusterCount_; }
    std::string bytes;

private:
    std::vector<size_t> Slots(uint32_t cluster) const;  // 0: the root directory
    std::string path_;
    uint32_t bps_ = 0, reserved_ = 0, fats_ = 0, fatSectors_ = 0, clusterCount_ = 0, clusterBytes_ = 0;
    size_t rootStart_ = 0, rootBytes_ = 0, dataStart_ = 0;
    int type_ = 12;
};

// The crafted images of a hostile probe, each a small FAT12 file system
// made by mkfs.fat and mtools, then changed byte by byte:
// - long-name entries of ordinal 0 (first byte 40h; 00h after a valid
//   ordinal 1) and of ordinal 21 in front of LONGNA~1.TXT, ABCDEF~1.TXT and
//   OUTOFR~1.TXT in the root directory;
// - DIR1 holding F1.BIN, F2.BIN, F3.BIN and SUB, where SUB\LOOP is a
//   directory entry that starts at DIR1's cluster;
// - an image cut shorter than its file system;
// - a FAT one sector too small for the clusters of the file system.
void MakeOrdinalZeroProbe(const std::string& path);
void MakeCycleProbe(const std::string& path);
void MakeShortProbe(const std::string& path);
void MakeSmallFatProbe(const std::string& path);

bool IsMountPoint(const std::string& path);
std::string KovfatPath();

}  // namespace fattest
