#include "platform/process/confine_writes.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// Rights of later Landlock versions that older headers do not name.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace proc {

namespace {

// Every right that creates, changes or removes an entry or a file's bytes.
// Version 2 adds moving and linking across folders (refer), version 3
// truncation; the later versions add no right that writes to a file
// system.
uint64_t WriteRights(int abi) {
    uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                      LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                      LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// What may be done to a file that is not below the folder: write to it.
uint64_t DeviceRights(int abi) {
    uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE;
    if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

constexpr uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
// The rights the kernel takes for a rule on a file rather than a folder.
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_TRUNCATE;

// The path is opened as it is named: a link gives the right to what it
// leads to, never to what lies beside the link.
int AllowBeneath(int ruleset, const char* path, uint64_t rights) {
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) rights &= kFileRights;
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = rights;
    beneath.parent_fd = fd;
    const long rc = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

}  // namespace

int LandlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

WriteConfinement::~WriteConfinement() {
    if (ruleset_ >= 0) ::close(ruleset_);
}

bool WriteConfinement::Prepare(const std::vector<std::string>& hostFolders, std::string& error, int abi) {
    Access access;
    access.writable = hostFolders;
    return Prepare(access, error, abi);
}

bool WriteConfinement::Prepare(const Access& access, std::string& error, int abi) {
    if (ruleset_ >= 0) ::close(ruleset_);
    ruleset_ = -1;
    if (abi <= 0) {
        error = "this system's kernel cannot confine a program to a folder (it has no Landlock)";
        return false;
    }
    landlock_ruleset_attr attr{};
    const uint64_t reads = access.confineReads ? kReadRights : 0;
    attr.handled_access_fs = WriteRights(abi) | reads;
    const long fd = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (fd < 0) {
        error = std::string("cannot make the confinement: ") + std::strerror(errno);
        return false;
    }
    ruleset_ = static_cast<int>(fd);
    ::fcntl(ruleset_, F_SETFD, FD_CLOEXEC);
    for (const auto& folder : access.writable) {
        if (int err = AllowBeneath(ruleset_, folder.c_str(), WriteRights(abi) | reads)) {
            error = std::string("cannot confine a program to its folder: ") + std::strerror(err);
            ::close(ruleset_);
            ruleset_ = -1;
            return false;
        }
    }
    // What a program on a terminal writes to besides its own descriptors.
    // A system without one of them simply gives no right to it.
    for (const char* device : {"/dev/null", "/dev/tty", "/dev/pts"})
        AllowBeneath(ruleset_, device, DeviceRights(abi) | reads);
    for (const auto& device : access.devices) AllowBeneath(ruleset_, device.c_str(), DeviceRights(abi) | reads);
    if (reads)
        for (const auto& path : access.readable) AllowBeneath(ruleset_, path.c_str(), reads);
    return true;
}

bool WriteConfinement::Enforce() const noexcept {
    if (ruleset_ < 0) {
        errno = EBADF;
        return false;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::syscall(SYS_landlock_restrict_self, ruleset_, 0) == 0;
}

}  // namespace proc
