// Renaming and moving an entry within the volume, and replacing another by it.
#include <cerrno>

#include "platform/fat/file_system.h"
#include "platform/fat/long_names.h"

namespace fat {

int FileSystem::Rename(const std::string& from, const std::string& to, bool noReplace) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found src;
    if (int rc = Find(from, src)) return rc;
    if (src.isRoot) return -EBUSY;
    const bool isDir = (src.entry.attr & kDirectory) != 0;
    if (isDir && (to + "/").rfind(from + "/", 0) == 0 && to != from) return -EINVAL;
    Directory target;
    std::string name;
    if (int rc = FindParent(to, target, name)) return rc;
    const bool sameDir = target.cluster == src.dir.cluster;
    const int self = sameDir ? src.entry.slot : -1;
    std::vector<uint16_t> units;
    if (!LongNameUnits(name, units)) return -EINVAL;
    Entry existing;
    const bool replacing = Lookup(target, name, existing) == 0 && existing.slot != self;
    if (replacing && Refused(target.cluster, existing.slot)) return -EIO;
    // Everything that can refuse the rename is checked before the entry it
    // replaces goes.
    if (Clashes(target, name, self, replacing ? existing.slot : -1)) return -EEXIST;
    if (replacing) {
        if (noReplace) return -EEXIST;
        if ((existing.attr & kDirectory) != isDir) return isDir ? -ENOTDIR : -EISDIR;
        if (isDir) {
            Directory inside;
            if (int rc = Load(existing.cluster, inside)) return rc;
            for (const Entry& e : inside.entries)
                if (e.name[0] != '.') return -ENOTEMPTY;
        }
        v_->FreeChain(existing.cluster);
        if (int rc = RemoveEntry(*v_, target, existing)) return Done(rc);
        if (sameDir) src.dir = target;
    }
    // The short name of a replaced entry is free now.
    std::array<uint8_t, 11> stored;
    std::string longName;
    if (!ChooseNames(target, name, self, stored, longName)) return Done(-EINVAL);
    Entry moved = src.entry;
    moved.name = stored;
    moved.longName = longName;
    moved.lowerCase = 0;
    int rc = 0;
    if (sameDir && longName.empty() && src.entry.longSlots == 0) {
        // A short name for a short name: renamed in place.
        rc = WriteEntry(*v_, src.dir, moved);
    } else if (sameDir) {
        // The new entry first, then the old one goes with its long-name
        // entries: no moment without the file.
        rc = AddEntry(*v_, src.dir, moved);
        if (rc == 0) rc = RemoveEntry(*v_, src.dir, src.entry);
    } else {
        rc = AddEntry(*v_, target, moved);
        if (rc == 0) rc = RemoveEntry(*v_, src.dir, src.entry);
        if (rc == 0 && isDir && v_->IsData(moved.cluster)) {
            // The moved directory's ".." names its new parent.
            Directory inside;
            rc = Load(moved.cluster, inside);
            for (Entry& e : inside.entries)
                if (rc == 0 && ShortName(e.name) == "..") {
                    e.cluster = target.cluster;
                    rc = WriteEntry(*v_, inside, e);
                }
        }
    }
    return Done(rc);
}

}  // namespace fat
