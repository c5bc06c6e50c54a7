// What kov hands the server of a remote drive: the folder the user named
// comes after "--", so that sshfs never reads it as an option.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/mounts.h"

namespace fs = std::filesystem;

namespace {

class RemoteMountArguments : public ::testing::Test {
protected:
    void SetUp() override {
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        // The skip leaves SetUp here, but TearDown still runs, with saved_ and root_ both empty.
        if (fuse < 0) GTEST_SKIP() << "no FUSE device";
        ::close(fuse);
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char tmpl[] = "/tmp/kov-mounts-test-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/bin");
        fs::create_directories(root_ + "/run");
        // In sshfs's place, a program that writes down its arguments and
        // ends as a server that cannot connect does.
        fs::copy_file(KOV_ECHO_ARGS, root_ + "/bin/sshfs");
        Save("PATH");
        Save("XDG_RUNTIME_DIR");
        Save("ECHO_ARGS_LOG");
        Save("ECHO_ARGS_EXIT");
        Save("KOV_SSH_CONFIG");
        const char* path = ::getenv("PATH");
        ::setenv("PATH", (root_ + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        ::setenv("ECHO_ARGS_LOG", (root_ + "/args").c_str(), 1);
        ::setenv("ECHO_ARGS_EXIT", "1", 1);
        ::unsetenv("KOV_SSH_CONFIG");
    }
    void TearDown() override {
        // The flag tells a variable that was empty from one that was not set: the first is set to
        // empty again, the second removed.
        for (const auto& [name, value] : saved_) {
            if (value.second) ::setenv(name.c_str(), value.first.c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        if (!root_.empty()) fs::remove_all(root_);
    }
    void Save(const std::string& name) {
        // The text is copied at once, since a later setenv may make the pointer from getenv
        // invalid.
        const char* v = ::getenv(name.c_str());
        saved_.push_back({name, {v ? v : "", v != nullptr}});
    }
    // The arguments the server was given.
    std::vector<std::string> Arguments() const {
        std::ifstream in(root_ + "/args");
        std::vector<std::string> args;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("arg=", 0) == 0) args.push_back(line.substr(4));
        return args;
    }

    std::string root_;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST_F(RemoteMountArguments, TheNamedFolderAndTheMountPointFollowTheEndOfOptions) {
    // The first source would be an option to sshfs if it stood before "--"; the second is an
    // ordinary one and must be passed in the same way.
    const std::string sources[] = {"-oProxyCommand=touch${IFS}pwned:/x", "user@host.example:/srv/dos"};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        fs::remove(root_ + "/args");
        machine::MachineConfig config;
        // The file name here and the line number below make up the "machine:3:" of the note. Index
        // 4 is drive E, counting from A as 0.
        config.sourcePath = root_ + "/machine";
        config.drives[4].mapped = true;
        config.drives[4].remote = true;
        config.drives[4].readonly = true;
        config.drives[4].source = source;
        config.drives[4].line = 3;
        std::vector<std::string> errors, notes;
        launcher::Mounts mounts;
        mounts.MountAll(config, errors, notes);
        EXPECT_TRUE(errors.empty());
        // A server that fails to connect gives a note and no error.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("machine:3: drive E: "), std::string::npos) << notes[0];
        const std::vector<std::string> args = Arguments();
        const auto end = std::find(args.begin(), args.end(), "--");
        ASSERT_NE(end, args.end()) << testing::PrintToString(args);
        // Exactly "--", the source and the mount point, which also keeps end[1] and end[2] within
        // the list.
        ASSERT_EQ(args.end() - end, 3) << testing::PrintToString(args);
        EXPECT_EQ(end[1], source);
        EXPECT_EQ(end[2], root_ + "/run/kov-mounts/" + std::to_string(::getpid()) + "/E");
        // Before the end of options, only kov's own: read-only as asked.
        EXPECT_NE(std::find(args.begin(), end, "ro"), end);
        // "pwned" occurs only in the first source, so finding it here would mean that part of the
        // source had slipped in among the options.
        for (auto it = args.begin(); it != end; ++it) EXPECT_EQ(it->find("pwned"), std::string::npos) << *it;
        mounts.UnmountAll();
    }
}

}  // namespace
