// Scanning a drive into the tree and writing its cache.
#include "shell/tree/tree_scan.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/dos/find_dirs.h"
#include "shell/panel/entry_table.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_cache.h"
#include "shell/ui/message_box.h"

namespace {

// Below every character of a DOS name, so that in the sorted paths a
// directory's own subtree comes before its next sibling ("A", "A\B", "A!").
constexpr char kSortSeparator = '\x01';

// Lists directory i of the scan into it; false when it could not be read.
bool ScanOne(std::vector<ScanPath>& out, size_t i, int level, int limit, bool& full) {
    std::vector<dos::SubdirEntry> subdirs;
    // Hidden and system directories are not asked for.
    const uint16_t err = i == 0 ? dos::FindSubdirectories(out[0].Path, dos::faDirectory, subdirs)
                                : dos::FindSubdirectories(out[i].Found, dos::faDirectory, subdirs);
    const std::string& dir = out[i].Path;
    const std::string prefix = dir.back() == '\\' ? dir : dir + "\\";
    for (dos::SubdirEntry& sub : subdirs) {
        std::string path = prefix + sub.name;
        if (static_cast<int>(path.size()) > kTreePathMax) continue;
        if (static_cast<int>(out.size()) >= limit) {
            full = true;
            break;
        }
        const bool link = sub.link;
        out.push_back({static_cast<uint8_t>(level), link, std::move(path), std::move(sub)});
    }
    return err == dos::errOk;
}

}  // namespace

bool ScanDrive(const std::string& root, int limit, std::vector<ScanPath>& out, bool& full) {
    full = false;
    out.clear();
    out.push_back({0, false, root, {}});
    bool rootRead = true;
    size_t lastOfLevel = 0;
    int level = 1;
    for (size_t i = 0; i < out.size() && !full; ++i) {
        if (!out[i].Link) {
            const bool read = ScanOne(out, i, level, limit, full);
            if (i == 0) rootRead = read;
        }
        if (i >= lastOfLevel) {
            ++level;
            lastOfLevel = out.size() - 1;
        }
    }
    for (ScanPath& p : out) std::replace(p.Path.begin(), p.Path.end(), '\\', kSortSeparator);
    std::sort(out.begin() + 1, out.end(),
              [](const ScanPath& a, const ScanPath& b) { return a.Path < b.Path; });
    for (ScanPath& p : out) std::replace(p.Path.begin(), p.Path.end(), kSortSeparator, '\\');
    return rootRead;
}

int BuildTree() {
    const std::string root = CurrentDir.size() >= 3 ? CurrentDir.substr(0, 3)
                                                    : std::string(1, static_cast<char>('A' + dos::GetCurrentDrive())) + ":\\";
    std::vector<ScanPath> found;
    bool full = false;
    const bool rootRead = ScanDrive(root, TreeLimit, found, full);

    TreeRecs.clear();
    TreeRecs.reserve(found.size());
    TreeRecs.push_back({0, root});
    for (size_t i = 1; i < found.size(); ++i)
        TreeRecs.push_back({found[i].Level, found[i].Path.substr(found[i].Path.rfind('\\') + 1)});
    found.clear();
    found.shrink_to_fit();
    // A drive that could not be read at all (gone, not ready) leaves the
    // cache as it was instead of replacing it with a bare root.
    if (rootRead) WriteTreeCache(TreeRecs);
    if (!CurrentDir.empty()) dos::ChDir(CurrentDir);  // errors are not shown
    if (full) MessageBox(120, 200, 400, 255, "Too many directories");
    return static_cast<int>(TreeRecs.size());
}
