// Confining a child's writes (and, when asked, its reads) to given folders
// with the kernel's Landlock sandbox: the rules are made in the parent, and
// the child only asks the kernel to enforce them between fork and exec,
// which is safe there (two system calls, nothing allocated).
#pragma once

#include <string>
#include <vector>

namespace proc {

// The Landlock version of the running kernel, 0 when it has none (too old,
// or switched off at boot).
int LandlockAbi();

// What a confined program may touch. Writes are always confined: to the
// writable paths, the terminal devices and the devices named. Reads (and
// running programs) are confined only when asked: to the writable and
// readable paths and the devices.
struct Access {
    std::vector<std::string> writable;   // folders: change and read below each
    std::vector<std::string> readable;   // files or folders: read, list, run
    std::vector<std::string> devices;    // read and write, beside the terminal's
    bool confineReads = false;
};

// What a confined program may still change: everything below its folder,
// and the terminal devices it talks to; with Access, also what it reads.
class WriteConfinement {
public:
    WriteConfinement() = default;
    WriteConfinement(const WriteConfinement&) = delete;
    WriteConfinement& operator=(const WriteConfinement&) = delete;
    ~WriteConfinement();

    // Makes the rules for the host folders (the first the program's own,
    // the others for its temporary files). False with a message when the
    // kernel cannot confine (no Landlock) or a folder cannot be opened.
    bool Prepare(const std::vector<std::string>& hostFolders, std::string& error, int abi = LandlockAbi());
    // The same for Access. A writable path must be there; a readable path
    // or device that is not there gives no right.
    bool Prepare(const Access& access, std::string& error, int abi = LandlockAbi());
    bool Prepared() const { return ruleset_ >= 0; }

    // In the child after fork: restricts this process and every process it
    // starts. Async-signal-safe; false with errno set when the kernel
    // refused.
    bool Enforce() const noexcept;

private:
    int ruleset_ = -1;
};

}  // namespace proc
