// A throw-away machine for the DOS tests: drive C: and D: are folders under
// a fresh temporary directory, A: is removable and unmapped.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace dostest {

namespace fs = std::filesystem;

inline std::string MakeTempDir() {
    char tmpl[] = "/tmp/kov-dos-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return dir ? dir : "";
}

inline void WriteHostFile(const std::string& path, const std::string& content = "") {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The host names of a folder's entries in the order of writing: the
// creation time (the change time where the file system keeps none), then
// the name.
inline std::vector<std::string> OrderOfWriting(const std::string& dir) {
    std::vector<std::pair<int64_t, std::string>> born;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct statx sx;
        EXPECT_EQ(::statx(AT_FDCWD, e.path().c_str(), 0, STATX_BTIME | STATX_CTIME, &sx), 0) << e.path();
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
        born.emplace_back(int64_t{t.tv_sec} * 1000000000 + t.tv_nsec, e.path().filename().string());
    }
    std::sort(born.begin(), born.end());
    std::vector<std::string> names;
    for (auto& [when, name] : born) names.push_back(std::move(name));
    return names;
}

class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = MakeTempDir();
        ASSERT_FALSE(base_.empty());
        fs::create_directories(base_ + "/C");
        fs::create_directories(base_ + "/D");
        // The short names the layer remembers stay with this test.
        ::setenv("XDG_STATE_HOME", (base_ + "/state").c_str(), 1);
        config_ = machine::MachineConfig{};
        config_.drives[0].removable = true;
        config_.drives[2] = {true, base_ + "/C", false, false};
        config_.drives[3] = {true, base_ + "/D", false, false};
        config_.current = "C:\\";
        config_.env = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\UTILS;C:\\BIN"}};
        machine::Install(config_);
    }
    void TearDown() override {
        machine::Reset();
        std::error_code ec;
        // Read-only files and folders must not stop the clean-up.
        for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator(); ++it)
            ::chmod(it->path().c_str(), 0755);
        fs::remove_all(base_, ec);
    }

    std::string C(const std::string& rel = "") const { return base_ + "/C" + (rel.empty() ? "" : "/" + rel); }
    std::string D(const std::string& rel = "") const { return base_ + "/D" + (rel.empty() ? "" : "/" + rel); }

    static void Touch(const std::string& path, const std::string& content = "") {
        WriteHostFile(path, content);
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string base_;
    machine::MachineConfig config_;
};

}  // namespace dostest
