/*
 * Gives the targets one temporary machine per process and plain host file access beside it. The
 * first call for a folder builds the machine; later calls return the same root, and an exit
 * handler deletes the tree.
 */
#include "fuzz/fuzz_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/machine/machine.h"

namespace fuzz {
namespace {

std::string root;

void RemoveRoot() {
    // With an error code, a failed removal does not throw during program exit.
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
}

}  // namespace

const std::string& MachineRoot() {
    if (!root.empty()) return root;
    std::string tmpl = (std::filesystem::temp_directory_path() / "kov-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so root is set only after it succeeds.
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    std::atexit(RemoveRoot);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    std::filesystem::create_directories(root + "/C");
    machine::MachineConfig config;
    // Drives are indexed from A: as 0, so 2 is C:.
    config.drives[2].mapped = true;
    config.drives[2].folder = root + "/C";
    config.current = "C:\\";
    config.sourcePath = root + "/machine";
    machine::Install(config);
    return root;
}

std::string DriveC() { return MachineRoot() + "/C"; }

void WriteHostFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done; with size 0 the file
    // is just left empty.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) std::abort();
}

std::string ReadHostFile(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (fd < 0) return out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

}  // namespace fuzz
