// A FAT disk image as kovfat serves it, through the file system layer
// in-process: every directory walked, every file read, then on the copy the
// input was written to, a file created, written, read back, cut and grown, a
// file renamed and removed, a directory made, moved and removed, the label
// set; the changed image must then open and walk again. A damaged image is
// served read-only, as kovfat serves it, and must come out unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/fat/file_system.h"
#include "platform/fat/volume.h"

namespace {

// Bounds of one run, so that a large or looping image cannot stall it.
constexpr int kMaxDepth = 12;
constexpr size_t kMaxListed = 4096;
constexpr uint64_t kMaxReadPerFile = 1 << 20;

[[noreturn]] void Finding(const char* what, const std::string& path) {
    std::fprintf(stderr, "%s: %s\n", what, path.c_str());
    std::abort();
}

// A name as C would write it, for the report.
std::string Escaped(const std::string& name) {
    std::string out = "\"";
    for (const unsigned char c : name) {
        char buf[8];
        std::snprintf(buf, sizeof buf, c < 0x20 || c == '"' || c == '\\' || c >= 0x7F ? "\\x%02X" : "%c", c);
        out += buf;
    }
    return out + "\"";
}

struct Walk {
    std::vector<std::string> files, dirs;
    size_t listed = 0;
};

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

void WalkDir(fat::FileSystem& fs, const std::string& dir, int depth, Walk& w) {
    std::vector<fat::Listed> list;
    if (fs.List(dir, list) != 0) return;
    for (const fat::Listed& e : list) {
        if (++w.listed > kMaxListed) return;
        if (e.name == "." || e.name == "..") continue;
        if (e.name.empty() || e.name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            Finding("a listed name is no host name", dir + " lists " + Escaped(e.name));
        const std::string path = Join(dir, e.name);
        fat::Status st;
        if (fs.Stat(path, st) != 0) continue;  // a name a listing gives must be found, but a bad entry may be refused
        if (st.directory) {
            w.dirs.push_back(path);
            if (depth < kMaxDepth) WalkDir(fs, path, depth + 1, w);
            continue;
        }
        w.files.push_back(path);
        std::vector<char> buf(65536);
        for (uint64_t at = 0; at < st.size && at < kMaxReadPerFile; at += buf.size()) {
            size_t done = 0;
            if (fs.Read(path, at, buf.size(), buf.data(), done) != 0 || done == 0) break;
            if (done > buf.size()) Finding("a read returned more than was asked", path);
        }
        std::string shortName, pairs;
        fs.GetShortName(path, shortName);
    }
    std::string pairs;
    fs.ShortNames(dir, pairs);
    fs.Attributes(dir, pairs);
}

std::unique_ptr<fat::FileSystem> Open(const std::string& image, bool readOnly) {
    std::string error;
    std::unique_ptr<fat::Volume> v = fat::Volume::Open(image, readOnly, error);
    if (!v) {
        if (error.empty()) Finding("an image was refused without a reason", image);
        return nullptr;
    }
    return std::make_unique<fat::FileSystem>(std::move(v));
}

// The changes, with sizes and offsets taken from p.
void Change(fat::FileSystem& fs, const Walk& w, const uint8_t* p) {
    const std::string created = "/FZ NEW FILE.TXT";
    if (fs.CreateFile(created) == 0) {
        const size_t length = 1 + (p[0] | p[1] << 8) % 70000;
        const uint64_t offset = (p[2] | p[3] << 8) % 100000;
        std::vector<char> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('A' + i % 23);
        size_t done = 0;
        if (fs.Write(created, offset, length, bytes.data(), done) == 0 && done == length) {
            std::vector<char> back(length);
            size_t got = 0;
            if (fs.Read(created, offset, length, back.data(), got) != 0 || got != length || back != bytes)
                Finding("a file written does not read back", created);
        }
        fs.Truncate(created, (p[4] | p[5] << 8) % 50000);
    }
    if (!w.files.empty()) {
        const std::string& first = w.files[p[6] % w.files.size()];
        fs.Truncate(first, static_cast<uint64_t>(p[7]) << (p[8] % 32));
        fs.Rename(first, "/FZMOVED.BIN", true);
        const std::string& second = w.files[p[9] % w.files.size()];
        fs.RemoveFile(second);
    }
    fs.MakeDirectory("/FZDIR");
    fs.CreateFile("/FZDIR/a long name in a new directory.text");
    if (!w.dirs.empty()) {
        const std::string& dir = w.dirs[p[10] % w.dirs.size()];
        // A directory moved into itself would leave the tree.
        if (fs.Rename(dir, dir + "/FZINSIDE", true) == 0) Finding("a directory was moved into itself", dir);
        fs.Rename(dir, "/FZDIR/MOVED", true);
        fs.RemoveDirectory("/FZDIR/MOVED");
    }
    fs.SetLabel("FUZZ LABEL");
    fs.Sync();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string image = fuzz::MachineRoot() + "/image.img";
    // The choices of the changes: the image's last bytes, stirred with a hash
    // of the whole image, so that any other image tries other sizes too.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    uint8_t params[11] = {};
    for (size_t i = 0; i < sizeof params; ++i)
        params[i] = static_cast<uint8_t>((i < size ? data[size - 1 - i] : 0) ^ (hash >> (8 * (i % 8))));
    fuzz::WriteHostFile(image, data, size);

    // kovfat opens a drive's image for writing; a refusal must be only that.
    if (!Open(image, false)) return 0;
    Walk w;
    {
        std::unique_ptr<fat::FileSystem> fs = Open(image, true);
        if (!fs) Finding("an image that opened for writing did not open read-only", image);
        WalkDir(*fs, "/", 0, w);
        std::string label;
        fs->GetLabel(label);
        fs->FreeBytes();
        fs->TotalBytes();
    }
    bool damaged = false;
    {
        std::unique_ptr<fat::FileSystem> fs = Open(image, false);
        if (!fs) Finding("an image that opened before did not open again", image);
        // As kovfat serves it: a damaged image read-only.
        damaged = !fs->Faults().empty();
        if (damaged) fs->ServeReadOnly();
        Change(*fs, w, params);
    }
    if (damaged) {
        const std::string after = fuzz::ReadHostFile(image);
        if (after.size() != size || std::memcmp(after.data(), data, size) != 0)
            Finding("a damaged image served read-only was changed", image);
    }
    std::unique_ptr<fat::FileSystem> fs = Open(image, true);
    if (!fs) Finding("the changed image no longer opens", image);
    Walk again;
    WalkDir(*fs, "/", 0, again);
    return 0;
}
