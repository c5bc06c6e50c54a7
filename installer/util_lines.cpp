// The user's command lines of the copied KOV_UTIL.DAT follow the directory
// installed into.
#include <cstdint>
#include <string>

#include "installer/install.h"
#include "platform/dos/dos.h"

namespace {

// The directory the shipped lines name: the one the distribution installs
// into when nothing else is asked for.
constexpr const char* kShippedDirectory = "C:\\UTILS\\";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool MatchesAt(const std::string& text, size_t at, const std::string& what) {
    if (at + what.size() > text.size()) return false;
    for (size_t k = 0; k < what.size(); ++k)
        if (Upper(text[at + k]) != what[k]) return false;
    return true;
}

bool ReadWhole(const std::string& path, std::string& out) {
    int h = -1;
    if (dos::Open(path, dos::omRead, h) != dos::errOk) return false;
    char buf[4096];
    uint32_t got = 0;
    uint16_t err = dos::errOk;
    while ((err = dos::Read(h, buf, sizeof buf, got)) == dos::errOk && got > 0) out.append(buf, got);
    dos::Close(h);
    return err == dos::errOk;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    int h = -1;
    if (dos::Create(path, 0, h) != dos::errOk) return false;
    uint32_t done = 0;
    const bool written = dos::Write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), done) == dos::errOk &&
                         done == bytes.size();
    return dos::Close(h) == dos::errOk && written;
}

}  // namespace

std::string UtilLinesFor(const std::string& lines, const std::string& target) {
    const std::string shipped = kShippedDirectory;
    if (MatchesAt(target, 0, shipped) && target.size() == shipped.size()) return lines;
    std::string out;
    for (size_t at = 0; at < lines.size();) {
        if (MatchesAt(lines, at, shipped)) {
            out += target;
            at += shipped.size();
        } else {
            out += lines[at++];
        }
    }
    return out;
}

void PointUtilLinesAt(const std::string& target) {
    const std::string path = target + "KOV_UTIL.DAT";
    std::string lines;
    if (!ReadWhole(path, lines)) return;
    const std::string changed = UtilLinesFor(lines, target);
    if (changed == lines) return;
    // Through a new file, so that a full disk leaves the copied lines whole.
    const std::string fresh = target + "KOV_UTIL.NEW";
    if (!WriteWhole(fresh, changed)) {
        dos::Erase(fresh);
        return;
    }
    if (dos::Erase(path) == dos::errOk) dos::Rename(fresh, path);
}
