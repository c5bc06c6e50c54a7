// The fixture of the end-to-end tests that run the shell through kov: a
// machine with the distribution installed, a script run headless, and its
// screenshots read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace e2e {

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        if (!fs::exists(DistDir() + "/kov") || !fs::exists(DistDir() + "/KOV.PRG"))
            GTEST_SKIP() << "the distribution has no kov or KOV.PRG";
        m.InstallDistribution();
        m.WriteMachineFile();
    }
    // Runs kov on the machine with the script, headless.
    ProcessResult RunScript(const std::string& script) {
        const std::string path = m.root + "/run.script";
        std::ofstream(path) << script;
        return e2e::Run({DistDir() + "/kov"},
                        {{"KOV_MACHINE", m.machineFile}, {"KOV_SCRIPT", path}, {"KOV_DISPLAY", "headless"}},
                        m.root, 120);
    }
    // A screenshot the script wrote beside itself.
    Screen Shot(const std::string& name) {
        Screen s;
        EXPECT_TRUE(s.Load(m.root + "/" + name)) << name;
        return s;
    }
    // The tree cache of drive C: in the install directory.
    std::string Cache() const {
        std::ifstream f(m.driveC + "/UTILS/KOVTREEC.DAT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    Machine m;
};

}  // namespace e2e
