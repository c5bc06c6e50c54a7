// The fixture of the end-to-end tests of mounted drives: the shell's machine
// plus a runtime folder of its own for kov's mount folders, which is checked
// to be empty (nothing left mounted) after every run.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/platform/fat/fat_tools.h"

namespace e2e {

// The folder of the DOS test programs nasm assembled; empty without nasm.
inline std::string DosPrograms() {
#ifdef KOV_DOS_PROGRAMS
    return KOV_DOS_PROGRAMS;
#else
    return "";
#endif
}

// Contents that differ from file to file and along each file, so that a
// piece copied to the wrong place or out of order is seen: every byte value
// (stride and period vary the pattern), or capital letters from first.
inline std::string Pattern(size_t n, int seed, size_t stride, size_t period) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * stride + static_cast<size_t>(seed) + i / period);
    return s;
}
inline std::string LetterPattern(size_t n, int seed, char first, size_t stride, size_t period) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + (i * stride + static_cast<size_t>(seed) + i / period) % 26);
    return s;
}

class MountedDrives : public ShellEndToEnd {
protected:
    void SetUp() override {
        const std::string why = fattest::FuseMissing();
        if (!why.empty()) GTEST_SKIP() << why;
        ShellEndToEnd::SetUp();
        if (IsSkipped()) return;
        char tmpl[] = "/tmp/kov-e2e-run-XXXXXX";
        runtime = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        if (runtime.empty()) return;
        // Whatever a failed test left mounted goes first, so that removing
        // the folders never reaches into a mount.
        for (const std::string& point : Points())
            if (fattest::IsMountPoint(point)) ::umount2(point.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
    std::map<std::string, std::string> Env(const std::string& script) const {
        std::map<std::string, std::string> env = {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", script},
                                                  {"KOV_DISPLAY", "headless"}, {"XDG_RUNTIME_DIR", runtime}};
        env.insert(extraEnv.begin(), extraEnv.end());
        return env;
    }
    ProcessResult RunKov(const std::string& script, int timeout = 120) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        return e2e::Run({DistDir() + "/kov"}, Env(path), m.root, timeout);
    }
    // Mounts of kov's runs that are still there.
    int MountsLeft() const {
        namespace fs = std::filesystem;
        int n = 0;
        for (const std::string& point : Points())
            if (fattest::IsMountPoint(point)) ++n;
        return n;
    }
    // Entries left in kov's mount folder (the runs' folders).
    int RunFoldersLeft() const {
        namespace fs = std::filesystem;
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(runtime + "/kov-mounts", ec)) (void)e, ++n;
        return n;
    }
    // The folders of the runs' drives (kov-mounts/PID/LETTER), found
    // without looking into them.
    std::vector<std::string> Points() const {
        namespace fs = std::filesystem;
        std::vector<std::string> points;
        std::error_code ec;
        for (const auto& run : fs::directory_iterator(runtime + "/kov-mounts", ec))
            for (char letter = 'A'; letter <= 'Z'; ++letter) points.push_back(run.path().string() + "/" + letter);
        return points;
    }
    // The machine file with one more drive line (its line 7) and, when
    // given, another current directory of C: than its root.
    void MapDrive(const std::string& line, const std::string& currentOfC = "") {
        m.extraLines = {line};
        m.WriteMachineFile();
        if (currentOfC.empty()) return;
        std::string text = ReadHost(m.machineFile);
        const std::string root = "current C:\\\n";
        text.replace(text.find(root), root.size(), "current " + currentOfC + "\n");
        std::ofstream(m.machineFile) << text;
    }
    std::string runtime;
    std::map<std::string, std::string> extraEnv;
};

}  // namespace e2e
