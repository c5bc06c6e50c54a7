// FAT images for tests: made with mkfs.fat, filled and read with mtools,
// checked with fsck.fat, and served through kovfat on a real FUSE mount.
#pragma once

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

// kovfat serving image on point for as long as it lives.
class Served {
public:
    Served(const std::string& image, const std::string& point, bool readOnly = false);
    ~Served();
    bool ok() const { return pid_ > 0; }
    void Stop();   // unmounts and waits for the server
    int pid() const { return pid_; }

private:
    std::string point_;
    int pid_ = -1;
};

bool IsMountPoint(const std::string& path);
std::string KovfatPath();

}  // namespace fattest
