// The check of an image when it is opened: every directory reachable from
// the root and every chain of clusters, with a map of the entry that holds
// each cluster. What it refuses is never followed, so that no command
// reaches other files through a damaged entry.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/fat/file_system.h"

namespace fat {
namespace {

constexpr const char* kCycle = "leads back to itself or to a directory that holds it";
constexpr const char* kUnnamable = "its short name holds a slash, a backslash or a NUL";

bool Walked(const Entry& e) {
    return e.name[0] != '.' && !((e.attr & kLabel) && !(e.attr & kDirectory));
}

// Follows the chain at first, marking its clusters as id's; what is wrong
// with it, or "" when an end mark ends it. A cluster the chain uses though
// the table marks it free is reserved and said in freeInUse.
std::string Follow(Volume& v, uint32_t first, uint32_t id, std::vector<uint32_t>& owner, bool& freeInUse) {
    for (uint32_t c = first;;) {
        if (!v.IsData(c)) return "its chain of clusters leaves the FAT";
        if (owner[c] == id) return "its chain of clusters loops";
        if (owner[c] != 0) return "its chain of clusters runs into another's";
        owner[c] = id;
        const uint32_t next = v.Next(c);
        if (v.IsEnd(next)) return "";
        if (next == 0) {
            v.Reserve(c);
            freeInUse = true;
            return "";
        }
        c = next;
    }
}

// Every cluster a refused chain reaches is kept from new files: the file it
// runs into may be deleted while the refused entry still leads there.
void ReserveReached(Volume& v, uint32_t first) {
    const uint32_t bound = v.geometry().clusterCount;
    uint32_t c = first;
    for (uint32_t n = 0; n < bound && v.IsData(c); ++n) {
        const uint32_t next = v.Next(c);
        v.Reserve(c);
        c = next;
    }
}

}  // namespace

FileSystem::FileSystem(std::unique_ptr<Volume> volume) : v_(std::move(volume)) { Check(); }

void FileSystem::Check() {
    std::vector<uint32_t> owner(size_t{v_->geometry().clusterCount} + 2, 0);
    uint32_t id = 0;
    struct Pending {
        uint32_t cluster;
        std::string path;
        std::vector<uint32_t> ancestors;  // the first clusters of the directories that hold it, and its own
    };
    // Depth first, with a list of its own: a tree may be as deep as the disk has clusters.
    std::vector<Pending> pending = {{0, "", {0}}};
    while (!pending.empty()) {
        const Pending at = std::move(pending.back());
        pending.pop_back();
        Directory dir;
        if (ReadDirectory(*v_, at.cluster, dir) != 0) continue;  // an entry in it answers the error
        for (const Entry& e : dir.entries) {
            if (!Walked(e)) continue;
            std::string path = at.path + "\\" + cp437::ToUtf8(ShortName(e.name));
            if (UnnamableShortName(e)) {
                // Neither the host nor DOS can name it: it is not listed, and
                // its clusters are kept from new files.
                for (char& c : path)
                    if (c == '\0') c = '?';
                refused_.insert({dir.cluster, e.slot});
                ReserveReached(*v_, e.cluster);
                faults_.push_back(path + ": " + kUnnamable);
                continue;
            }
            const bool isDir = (e.attr & kDirectory) != 0;
            std::string why;
            bool freeInUse = false;
            if (isDir && std::find(at.ancestors.begin(), at.ancestors.end(), e.cluster) != at.ancestors.end()) {
                why = kCycle;
            } else if (e.cluster != 0) {
                why = Follow(*v_, e.cluster, ++id, owner, freeInUse);
            }
            if (!why.empty()) {
                refused_.insert({dir.cluster, e.slot});
                ReserveReached(*v_, e.cluster);
                faults_.push_back(path + ": " + why);
                continue;
            }
            if (freeInUse) faults_.push_back(path + ": a cluster of it is marked free");
            if (isDir) {
                Pending inner{e.cluster, path, at.ancestors};
                inner.ancestors.push_back(e.cluster);
                pending.push_back(std::move(inner));
            }
        }
    }
}

std::string FaultSummary(const std::vector<std::string>& faults) {
    std::string text = "the image is damaged (fsck.fat can repair it): ";
    constexpr size_t kShown = 3;
    for (size_t i = 0; i < faults.size() && i < kShown; ++i) text += (i ? "; " : "") + faults[i];
    if (faults.size() > kShown) text += "; and " + std::to_string(faults.size() - kShown) + " more";
    return text;
}

}  // namespace fat
