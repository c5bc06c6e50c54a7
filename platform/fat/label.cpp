// The volume label: an entry of the root directory and a field of the boot sector.
#include <cerrno>
#include <cstring>

#include "platform/fat/file_system.h"

namespace fat {

int FileSystem::GetLabel(std::string& label) {
    label.clear();
    Directory root;
    if (int rc = Load(0, root)) return rc;
    if (root.label < 0) return -ENODATA;
    const auto& n = root.entries[root.label].name;
    // The field is eleven bytes padded with blanks, so "DISK1" is stored with six blanks behind
    // it, which the loop below takes off again.
    label.assign(reinterpret_cast<const char*>(n.data()), 11);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return 0;
}

int FileSystem::SetLabel(const std::string& label) {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    if (label.empty() || label.size() > 11) return -EINVAL;
    // fsck.fat takes a label with a byte beyond ASCII for invalid and removes
    // it when it repairs the disk: such a label is refused here.
    for (const char c : label)
        if (static_cast<unsigned char>(c) >= 0x80) return -EINVAL;
    Directory root;
    if (int rc = Load(0, root)) return rc;
    Entry e;
    if (root.label >= 0) e = root.entries[root.label];
    e.name.fill(' ');
    std::memcpy(e.name.data(), label.data(), label.size());
    e.attr = kLabel;
    PackNow(e.date, e.time);
    int rc = root.label >= 0 ? WriteEntry(*v_, root, e) : AddEntry(*v_, root, e);
    if (rc == 0) rc = v_->WriteBootLabel(e.name.data());
    return Done(rc);
}

int FileSystem::RemoveLabel() {
    cache_.clear();
    if (v_->readOnly()) return -EROFS;
    Directory root;
    if (int rc = Load(0, root)) return rc;
    if (root.label < 0) return -ENODATA;
    int rc = RemoveEntry(*v_, root, root.entries[root.label]);
    static const uint8_t kNoName[11] = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};
    if (rc == 0) rc = v_->WriteBootLabel(kNoName);
    return Done(rc);
}

}  // namespace fat
