/*
 * Runs mkfs.fat, mtools and fsck.fat as child processes to build, fill and inspect FAT images, and
 * edits images directly where a test needs a broken one. Every tool run goes through Tool; the
 * helpers that prepare or extract data pass its result to Must, which throws, while the listing
 * and checking helpers leave failures to the caller. The probe makers let the tools write a valid
 * image first, then load it into a RawImage, whose changes reach the disk only with Save. Served
 * instead keeps a kovfat child running in the background until Stop.
 */
#include "tests/platform/fat/fat_tools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace fattest {

// Collects the output while the child runs, since a child facing a full pipe would block and never
// end. The read end is non-blocking, so one loop can drain the pipe, poll for the child's end and
// watch the deadline. A failed pipe or a timeout leaves exitCode at -1.
ToolResult Tool(const std::vector<std::string>& argv, int timeoutSeconds) {
    ToolResult r;
    int out[2];
    if (::pipe(out) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails. stderr is already the pipe, so the message ends up in
        // the caller's output, along with exit code 127.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(out[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    bool ended = false;
    for (;;) {
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
            r.output.append(buf, static_cast<size_t>(n));
            continue;
        }
        // Output may arrive between the last read and the child's end, so the loop reads on after
        // waitpid until nothing is left. It does not insist on end of file, which a surviving
        // grandchild holding the pipe could delay.
        if (ended && n <= 0) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            continue;
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(out[0]);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(out[0]);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string FuseMissing() {
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("FUSE is unavailable here: /dev/fuse: ") + std::strerror(errno);
    ::close(fd);
    return "";
}

namespace {
void Must(const ToolResult& r, const std::string& what) {
    if (r.exitCode != 0) throw std::runtime_error(what + " failed: " + r.output);
}
}  // namespace

void MakeFloppy(const std::string& path, const std::string& label) {
    // mkfs.fat -C creates the image and does not take over an existing file. Removing a file that
    // is not there is no error.
    fs::remove(path);
    std::vector<std::string> argv = {"mkfs.fat", "-C", "-F", "12"};
    if (!label.empty()) argv.insert(argv.end(), {"-n", label});
    argv.insert(argv.end(), {path, "1440"});
    Must(Tool(argv), "mkfs.fat");
}

// The size must give at least 4085 clusters, or RawImage takes the image for FAT12.
void MakeDisk(const std::string& path, int kib) {
    fs::remove(path);
    Must(Tool({"mkfs.fat", "-C", "-F", "16", path, std::to_string(kib)}), "mkfs.fat");
}

void Put(const std::string& image, const std::string& hostPath, const std::string& target) {
    Must(Tool({"mcopy", "-s", "-m", "-i", image, hostPath, target}), "mcopy " + hostPath);
}

void PutText(const std::string& image, const std::string& target, const std::string& text) {
    const std::string tmp = fs::temp_directory_path() / ("fat-put-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the text is on disk before mcopy
    // reads it. The process id in the name keeps test programs running side by side apart.
    std::ofstream(tmp, std::ios::binary) << text;
    Put(image, tmp, target);
    fs::remove(tmp);
}

std::string DirLines(const std::string& image, const std::string& dir) {
    return Tool({"mdir", "-a", "-i", image, dir}).output;
}

bool Listed(const std::string& dirLines, const std::string& shortName, const std::string& longName) {
    const size_t dot = shortName.find('.');
    const std::string base = shortName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : shortName.substr(dot + 1);
    // mdir pads the base name to 8 columns, then a blank, then the extension: KEEP.TXT becomes
    // KEEP, five blanks and TXT. The base must be no longer than 8 bytes.
    std::string head = base + std::string(9 - base.size(), ' ') + ext;
    size_t start = 0;
    while (start < dirLines.size()) {
        size_t end = dirLines.find('\n', start);
        if (end == std::string::npos) end = dirLines.size();
        const std::string line = dirLines.substr(start, end - start);
        start = end + 1;
        // An extension shorter than three characters must be followed by a blank, or INDEX.MD
        // would also match a line for INDEX.MDX.
        if (line.rfind(head, 0) != 0 || (ext.size() < 3 && line.size() > head.size() && line[head.size()] != ' '))
            continue;
        if (longName.empty()) return true;
        // The two blanks required before the long name stop "name.txt" from matching the end of
        // "Long name.txt".
        if (line.size() >= longName.size() + 2 &&
            line.compare(line.size() - longName.size() - 2, std::string::npos, "  " + longName) == 0)
            return true;
    }
    return false;
}

std::string Dir(const std::string& image, const std::string& dir) {
    const ToolResult r = Tool({"mdir", "-a", "-b", "-i", image, dir});
    return r.output;
}

std::string Get(const std::string& image, const std::string& file) {
    const std::string tmp = fs::temp_directory_path() / ("fat-get-" + std::to_string(::getpid()));
    fs::remove(tmp);
    Must(Tool({"mcopy", "-n", "-i", image, file, tmp}), "mcopy " + file);
    std::ifstream in(tmp, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    fs::remove(tmp);
    return data;
}

// With -n fsck.fat only reports and repairs nothing, so the image stays as it was for later reads.
ToolResult Check(const std::string& image) { return Tool({"fsck.fat", "-n", image}); }

namespace {
// Little-endian: the bytes 34h 12h give 1234h. The casts keep a byte of 80h or more from being
// sign-extended where char is signed.
uint32_t Get16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
std::string ShortOf(const std::string& b, size_t at) {
    std::string base = b.substr(at, 8), ext = b.substr(at + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}
}  // namespace

RawImage::RawImage(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < 512) throw std::runtime_error(path + " is no FAT image");
    bps_ = Get16(bytes, 11);
    const uint32_t spc = static_cast<uint8_t>(bytes[13]);
    reserved_ = Get16(bytes, 14);
    fats_ = static_cast<uint8_t>(bytes[16]);
    const uint32_t rootEntries = Get16(bytes, 17);
    uint32_t total = Get16(bytes, 19);
    // The 16-bit sector count is 0 when the number does not fit: 32 MiB in 512-byte sectors is
    // 65536, one too many, so the 32-bit field holds it.
    if (total == 0) total = Get16(bytes, 32) | (Get16(bytes, 34) << 16);
    fatSectors_ = Get16(bytes, 22);
    // The areas follow one another: reserved sectors, FAT copies, root directory, clusters. With 1
    // reserved sector, 2 FATs of 9 sectors, 224 root entries and 512-byte sectors, the root starts
    // at 19 * 512 = 9728 and the data at 33 * 512 = 16896. Of 2880 sectors, 2847 are left for
    // clusters of one sector, which makes it FAT12.
    rootStart_ = size_t{reserved_ + fats_ * fatSectors_} * bps_;
    rootBytes_ = size_t{rootEntries} * 32;
    dataStart_ = rootStart_ + (rootBytes_ + bps_ - 1) / bps_ * bps_;
    clusterBytes_ = spc * bps_;
    clusterCount_ = static_cast<uint32_t>((uint64_t{total} * bps_ - dataStart_) / clusterBytes_);
    type_ = clusterCount_ < 4085 ? 12 : 16;
}

void RawImage::Save() const { std::ofstream(path_, std::ios::binary) << bytes; }

uint32_t RawImage::Fat(uint32_t c) const {
    const size_t fat = size_t{reserved_} * bps_;
    if (type_ == 16) return Get16(bytes, fat + size_t{c} * 2);
    // Two FAT12 entries share three bytes. Cluster 4 is the low 12 bits of the word at offset 6,
    // cluster 5 the high 12 bits of the word at offset 7.
    const uint32_t v = Get16(bytes, fat + c + c / 2);
    return (c & 1) ? v >> 4 : v & 0xFFF;
}

void RawImage::SetFat(uint32_t c, uint32_t value) {
    for (uint32_t copy = 0; copy < fats_; ++copy) {
        const size_t fat = (size_t{reserved_} + size_t{copy} * fatSectors_) * bps_;
        if (type_ == 16) {
            Put16(bytes, fat + size_t{c} * 2, value);
            continue;
        }
        const size_t at = fat + c + c / 2;
        const uint32_t old = Get16(bytes, at);
        // The word also holds four bits of a neighbouring entry, which must survive. For cluster 3
        // the word at offset 4 has the top bits of cluster 2 in its low nibble. Put16 drops
        // whatever lies above 16 bits.
        Put16(bytes, at, (c & 1) ? (old & 0x000F) | (value << 4) : (old & 0xF000) | (value & 0xFFF));
    }
}

std::vector<size_t> RawImage::Slots(uint32_t cluster) const {
    std::vector<size_t> slots;
    if (cluster == 0) {
        for (size_t at = 0; at < rootBytes_; at += 32) slots.push_back(rootStart_ + at);
        return slots;
    }
    // Clusters are numbered from 2, so a free, reserved or end-of-chain value falls outside the
    // range and stops the walk. Counting up to clusterCount_ ends it even when the chain loops.
    for (uint32_t c = cluster, n = 0; c >= 2 && c < clusterCount_ + 2 && n < clusterCount_; c = Fat(c), ++n)
        for (size_t at = 0; at < clusterBytes_; at += 32)
            slots.push_back(dataStart_ + size_t{c - 2} * clusterBytes_ + at);
    return slots;
}

// Resolves one name per round, starting in the root: for DIR1/SUB the start cluster found for DIR1
// is the directory searched for SUB. Names must match the stored short names exactly, capitals
// included.
size_t RawImage::Entry(const std::string& path) const {
    uint32_t dir = 0;
    size_t found = 0;
    std::string rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        found = 0;
        for (size_t at : Slots(dir)) {
            const uint8_t first = static_cast<uint8_t>(bytes[at]);
            // A first byte of 0 ends the directory. E5h marks a deleted entry, and attribute 0Fh a
            // long-name entry; both are passed over.
            if (first == 0) break;
            if (first == 0xE5 || (bytes[at + 11] & 0x3F) == 0x0F) continue;
            if (ShortOf(bytes, at) == name) {
                found = at;
                break;
            }
        }
        // Offset 0 is the boot sector and never an entry, so it can stand for "not found".
        if (found == 0) throw std::runtime_error(path + ": no entry " + name);
        dir = Cluster(found);
    }
    return found;
}

// Steps back through neighbouring bytes without following the cluster chain, so the whole run must
// lie in one piece, as it does in the root directory. The entry furthest from the short one, which
// has the highest ordinal, comes first.
std::vector<size_t> RawImage::LongSlots(size_t entry) const {
    std::vector<size_t> slots;
    for (size_t at = entry; at >= 32 && (bytes[at - 32 + 11] & 0x3F) == 0x0F; at -= 32) slots.insert(slots.begin(), at - 32);
    return slots;
}

uint32_t RawImage::Cluster(size_t entry) const { return Get16(bytes, entry + 26); }
void RawImage::SetCluster(size_t entry, uint32_t cluster) { Put16(bytes, entry + 26, cluster); }

namespace {
// A small FAT12 file system of 512-byte clusters.
void MakeSmall(const std::string& path, int kib, const std::vector<std::string>& extra = {}) {
    fs::remove(path);
    std::vector<std::string> argv = {"mkfs.fat", "-C", "-F", "12", "-s", "1", "-r", "64", "-i", "4B4F5601"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {path, std::to_string(kib)});
    Must(Tool(argv), "mkfs.fat");
}
}  // namespace

void MakeOrdinalZeroProbe(const std::string& path) {
    MakeSmall(path, 64);
    // A long-name entry holds 13 characters, so these names of 13, 34 and 16 characters take one,
    // three and two entries. The checks below depend on that.
    PutText(path, "::Long Name.txt", "ordinal zero first\r\n");
    PutText(path, "::abcdefghijklmnopqrstuvwxyz0123.txt", "ordinal zero after one\r\n");
    PutText(path, "::Out of range.txt", "ordinal 21\r\n");
    RawImage raw(path);
    // One slot of ordinal 0 marked as the last of its run.
    const std::vector<size_t> first = raw.LongSlots(raw.Entry("LONGNA~1.TXT"));
    if (first.size() != 1) throw std::runtime_error("Long Name.txt: not one long-name entry");
    raw.bytes[first[0]] = 0x40;
    // Ordinals 2, 1 and then 0 (80h: no end of the directory), all with the
    // checksum of the short name.
    const std::vector<size_t> second = raw.LongSlots(raw.Entry("ABCDEF~1.TXT"));
    if (second.size() != 3) throw std::runtime_error("abcdef...: not three long-name entries");
    raw.bytes[second[0]] = 0x42;
    raw.bytes[second[1]] = 0x01;
    raw.bytes[second[2]] = static_cast<char>(0x80);
    // A run that would begin at ordinal 21, beyond the 20 that 255 units need.
    const std::vector<size_t> third = raw.LongSlots(raw.Entry("OUTOFR~1.TXT"));
    if (third.empty()) throw std::runtime_error("Out of range.txt: no long-name entry");
    // 55h is the last-entry flag 40h plus 15h, which is 21.
    raw.bytes[third[0]] = 0x55;
    raw.Save();
}

void MakeCycleProbe(const std::string& path) {
    MakeSmall(path, 64);
    Must(Tool({"mmd", "-i", path, "::DIR1", "::DIR1/SUB", "::DIR1/SUB/LOOP"}), "mmd");
    for (int k = 1; k <= 3; ++k) PutText(path, "::DIR1/F" + std::to_string(k) + ".BIN", std::string(600 * k, char('0' + k)));
    PutText(path, "::KEEP.TXT", "keep\r\n");
    RawImage raw(path);
    const size_t loop = raw.Entry("DIR1/SUB/LOOP");
    // Must be read before SetCluster overwrites it. Read afterwards it would be DIR1's cluster,
    // and SetFat would free that instead of the one LOOP no longer uses.
    const uint32_t own = raw.Cluster(loop);
    raw.SetCluster(loop, raw.Cluster(raw.Entry("DIR1")));
    raw.SetFat(own, 0);
    raw.Save();
}

void MakeShortProbe(const std::string& path) {
    MakeSmall(path, 64);
    PutText(path, "::DATA.TXT", "data\r\n");
    // The boot sector still describes 64 KiB, so the clusters in the last 24 KiB have no bytes
    // behind them.
    fs::resize_file(path, 40 * 1024);
}

void MakeSmallFatProbe(const std::string& path) {
    // 345 clusters need 520 bytes of FAT12; the boot sector says one sector of 512.
    MakeSmall(path, 176, {"-f", "1"});
    RawImage raw(path);
    // A FAT12 sector of 512 bytes holds 341 whole entries, two of them reserved. From 340 clusters
    // on, 342 entries need 513 bytes, so the second sector is really in use and leaving it out
    // matters.
    if (raw.clusterCount() < 340 || Get16(raw.bytes, 22) != 2)
        throw std::runtime_error("mkfs.fat made no two-sector FAT");
    // Only the field changes and no data moves, so a reader that computes the layout from it looks
    // for the root directory one sector too early.
    Put16(raw.bytes, 22, 1);
    raw.Save();
}

// A file that cannot be opened reads as empty, so a test cannot tell a missing file from an empty
// one by this alone.
std::string ReadHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteHost(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The fifth field of a mountinfo line is the mount point. The kernel writes it absolute and
// escapes blanks, so path must be absolute and free of blanks to match.
bool IsMountPoint(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string a, b, c, d, point;
        if (f >> a >> b >> c >> d >> point && point == path) return true;
    }
    return false;
}

std::string KovfatPath() { return std::string(KOV_DIST_DIR) + "/kovfat"; }

Served::Served(const std::string& image, const std::string& point, bool readOnly, const std::string& trace)
    : point_(point) {
    fs::create_directories(point);
    const std::string server = KovfatPath();
    // As kov starts it: the names after "--".
    std::vector<const char*> argv = {"kovfat"};
    if (readOnly) argv.push_back("--readonly");
    if (!trace.empty()) argv.push_back("--debug");
    for (const char* a : {"--", image.c_str(), point.c_str()}) argv.push_back(a);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (!trace.empty()) {
            const int out = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) ::_exit(127);
            ::dup2(out, 2);
        }
        ::execv(server.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The mount shows up some time after the fork, so it is polled for. A server that ends early
    // stops the wait at once, and the -1 in pid_ makes ok() false.
    while (!IsMountPoint(point)) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > until) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Served::~Served() { Stop(); }

// Unmounting is what ends the server; no signal is sent. A busy mount is detached lazily instead.
// Only after waitpid returns has the server finished with the image, so tools should read it after
// Stop. A second call, such as the destructor's, does nothing.
void Served::Stop() {
    if (pid_ <= 0) return;
    // A user other than root unmounts through fusermount3.
    if (::umount2(point_.c_str(), 0) != 0 && ::umount2(point_.c_str(), MNT_DETACH) != 0)
        Tool({"fusermount3", "-u", "-z", point_});
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
}

}  // namespace fattest
