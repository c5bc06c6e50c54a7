// Confining a child's writes to one folder with the kernel's Landlock
// sandbox: the rules are made in the parent, and the child only asks the
// kernel to enforce them between fork and exec, which is safe there (two
// system calls, nothing allocated).
#pragma once

#include <string>
#include <vector>

namespace proc {

// The Landlock version of the running kernel, 0 when it has none (too old,
// or switched off at boot).
int LandlockAbi();

// What a confined program may still change: everything below its folder,
// and the terminal devices it talks to. Reading and running programs stay
// free.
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
    bool Prepared() const { return ruleset_ >= 0; }

    // In the child after fork: restricts this process and every process it
    // starts. Async-signal-safe; false with errno set when the kernel
    // refused.
    bool Enforce() const noexcept;

private:
    int ruleset_ = -1;
};

}  // namespace proc
