// What the DOS layer asks of an image folder beyond the host's own: the
// short names behind long names (one by one, or a whole folder's at once)
// and the attributes of a whole folder's entries at once.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/cp437.h"
#include "platform/fat/file_system.h"
#include "platform/fat/long_names.h"

namespace fat {

int FileSystem::GetShortName(const std::string& path, std::string& dosName) {
    Found f;
    if (int rc = Find(path, f, false)) return rc;
    if (f.isRoot) return -ENODATA;
    dosName = ShortName(f.entry.name);
    return 0;
}

int FileSystem::SetShortName(const std::string& path, const std::string& dosName) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Found f;
    if (int rc = Find(path, f)) return rc;
    if (f.isRoot) return -EPERM;
    std::array<uint8_t, 11> stored;
    if (!StoredName(dosName, stored)) return -EINVAL;
    if (stored == f.entry.name) return 0;
    // An entry without a long name is listed by its short name: a new short
    // name would rename it.
    if (f.entry.longSlots == 0) return -EINVAL;
    if (ShortNameTaken(f.dir, stored, f.entry.slot)) return -EEXIST;
    f.entry.name = stored;
    f.entry.lowerCase = 0;
    int rc = WriteEntry(*v_, f.dir, f.entry);
    // Its long-name entries carry the checksum of the short name.
    const uint8_t sum = ShortNameChecksum(stored.data());
    for (int i = f.entry.slot - f.entry.longSlots; rc == 0 && i < f.entry.slot; ++i)
        rc = v_->WriteAt(f.dir.offsets[i] + 13, &sum, 1);
    return Done(rc);
}

int FileSystem::ShortNames(const std::string& path, std::string& pairs) {
    pairs.clear();
    Found f;
    if (int rc = Find(path, f)) return rc;
    Directory dir;
    if (int rc = ReadDirOf(f, dir)) return rc;
    for (const Entry& e : dir.entries) {
        if (e.name[0] == '.' || ((e.attr & kLabel) && !(e.attr & kDirectory))) continue;
        const std::string shortName = ShortName(e.name);
        const std::string host = ListedName(e);
        if (host == cp437::ToUtf8(shortName)) continue;
        pairs += host;
        pairs += '\0';
        pairs += shortName;
        pairs += '\0';
    }
    return 0;
}

int FileSystem::Attributes(const std::string& path, std::string& pairs) {
    pairs.clear();
    Found f;
    if (int rc = Find(path, f)) return rc;
    Directory dir;
    if (int rc = ReadDirOf(f, dir)) return rc;
    char hex[8];
    for (const Entry& e : dir.entries) {
        if (e.name[0] == '.' || ((e.attr & kLabel) && !(e.attr & kDirectory))) continue;
        std::snprintf(hex, sizeof hex, "0x%x", e.attr & 0x3F);
        pairs += ListedName(e);
        pairs += '\0';
        pairs += hex;
        pairs += '\0';
    }
    return 0;
}

}  // namespace fat
