/*
 * Decides what stands behind a drive by looking at the host path and the first bytes of the file,
 * and reads CUE sheets. KindOf settles remote drives and folders itself and hands regular files to
 * FileKind, which goes by the name for a CUE sheet and by signatures for the rest. A file that
 * matches nothing counts as a FAT image, so detection has no error result. ReadCueSheet reports
 * failure with a message and collects the files a sheet names and the one holding its data track.
 */
#include "platform/machine/drive_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace machine {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Only the end of s is folded, so tail must be given in lower case.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// The length is checked first, so a file shorter than the signature simply does not match. The
// size is passed in because a signature may contain a zero byte.
bool At(const std::string& bytes, size_t offset, const char* magic, size_t n) {
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, n) == 0;
}

std::string ReadAt(int fd, off_t offset, size_t n) {
    std::string buf(n, '\0');
    const ssize_t got = ::pread(fd, buf.data(), n, offset);
    // The result is cut to what was read: shorter near the end of the file and empty on an error,
    // so callers compare without a separate check.
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buf;
}

// The primary volume descriptor of ISO 9660 stands in sector 16: of 2048
// bytes in an ISO image, of 2352 in a raw BIN track (after the 16 bytes of
// sync and header in mode 1, 24 in mode 2).
bool IsCdImage(int fd) {
    // The 1 added to each offset skips the descriptor's type byte, which comes before "CD001". For
    // an ISO image that is 16 * 2048 + 1 = 32769. The last offset is for tracks kept as 2336-byte
    // sectors with 8 bytes before the data.
    for (const off_t offset : {off_t{16 * 2048 + 1}, off_t{16 * 2352 + 16 + 1}, off_t{16 * 2352 + 24 + 1},
                               off_t{16 * 2336 + 8 + 1}})
        if (ReadAt(fd, offset, 5) == "CD001") return true;
    return false;
}

bool IsArchive(int fd) {
    // One read of 512 bytes covers every test below, the furthest being the tar mark at 257 to
    // 261. The xz signature is written as two literals because a hex escape would otherwise take
    // in the 7 that follows.
    const std::string head = ReadAt(fd, 0, 512);
    return At(head, 0, "PK\3\4", 4) || At(head, 0, "PK\5\6", 4) ||    // zip
           At(head, 0, "7z\xBC\xAF\x27\x1C", 6) ||                    // 7z
           At(head, 0, "\x1F\x8B", 2) || At(head, 0, "BZh", 3) ||     // gzip, bzip2 (a tar inside)
           At(head, 0, "\xFD" "7zXZ\0", 6) || At(head, 0, "\x28\xB5\x2F\xFD", 4) ||  // xz, zstd
           At(head, 257, "ustar", 5) ||                               // tar
           At(head, 0, "Rar!\x1A\x07", 6) ||                          // rar
           (At(head, 2, "-lh", 3) && At(head, 6, "-", 1)) ||          // lzh
           (At(head, 2, "-lz", 3) && At(head, 6, "-", 1)) ||
           At(head, 0, "MSCF", 4);                                    // cab
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/a.cue" gives "/", where cutting at the slash would leave
    // nothing.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The next word of a sheet's line: a quoted name or a run of non-blanks.
std::string Word(const std::string& line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) return "";
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        // A quoted name may hold blanks, so "my disc.bin" in quotes is one word. Without a closing
        // quote the rest of the line is taken.
        const std::string w = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? line.size() : end + 1;
        return w;
    }
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    return line.substr(start, at - start);
}

}  // namespace

DriveKind FileKind(const std::string& path) {
    // A CUE sheet is plain text without a signature, so its name decides and the file is not
    // opened.
    if (EndsWith(path, ".cue")) return DriveKind::cueSheet;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gets the same kind as one that is not recognised.
    if (fd < 0) return DriveKind::fatImage;
    const DriveKind kind = IsCdImage(fd) ? DriveKind::cdImage : IsArchive(fd) ? DriveKind::archive : DriveKind::fatImage;
    ::close(fd);
    return kind;
}

DriveKind KindOf(const DriveMap& map) {
    // Remote drives are settled before any stat, as their source is not a path on this host.
    if (map.remote) return map.source.rfind(kRclonePrefix, 0) == 0 ? DriveKind::rclone : DriveKind::sshfs;
    const std::string& file = map.source.empty() ? map.folder : map.source;
    struct stat st;
    // A path that does not exist also counts as a folder.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DriveKind::folder;
    return FileKind(file);
}

bool ReadOnlyKind(DriveKind kind) {
    return kind == DriveKind::cdImage || kind == DriveKind::cueSheet || kind == DriveKind::archive;
}

bool ReadCueSheet(const std::string& path, CueSheet& sheet, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot read the CUE sheet: ") + std::strerror(errno);
        return false;
    }
    // Cleared only once the sheet is open. A later failure leaves the entries found so far, so the
    // caller must go by the return value.
    sheet = CueSheet{};
    const std::string folder = FolderOf(path);
    std::string line;
    int number = 0;
    bool pendingData = false;   // a data track of the current file awaits its INDEX 01
    for (; std::getline(in, line); ++number) {
        size_t at = 0;
        const std::string key = Lower(Word(line, at));
        const std::string where = "line " + std::to_string(number + 1) + " of the CUE sheet: ";
        if (key == "file") {
            const std::string name = Word(line, at);
            if (name.empty()) {
                error = where + "FILE names no file";
                return false;
            }
            // Names in a sheet are relative to the sheet's own folder, not to the working
            // directory. The name as written is kept beside the resolved path.
            const std::string host = name[0] == '/' ? name : folder + "/" + name;
            struct stat st;
            if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                error = where + "the file " + name + " is missing";
                return false;
            }
            sheet.files.push_back(host);
            sheet.names.push_back(name);
        } else if (key == "track") {
            // Reads past the track number to reach the mode.
            Word(line, at);
            const std::string mode = Lower(Word(line, at));
            // Only the first data track counts: once dataFile is set, later ones are ignored. An
            // audio track also cancels a data track still waiting for its index.
            pendingData = sheet.dataFile.empty() && mode != "audio";
        } else if (key == "index" && pendingData) {
            const std::string index = Word(line, at);
            const std::string time = Word(line, at);
            // Other indexes, such as the pregap's 00, are passed over and the track goes on
            // waiting for 01.
            if (index != "01" && index != "1") continue;
            // Only the file's name is recorded, with no offset, so a data track that begins
            // further in cannot be described and is refused.
            if (time != "00:00:00") {
                error = where + "the data track does not start its file";
                return false;
            }
            sheet.dataFile = sheet.files.empty() ? "" : sheet.files.back();
            pendingData = false;
        }
    }
    // A sheet with audio tracks alone passes this test and returns true with no data file set.
    if (sheet.files.empty()) {
        error = "the CUE sheet names no file";
        return false;
    }
    return true;
}

}  // namespace machine
