// Every program of the distribution reports a broken machine file in one
// line naming the file and the line, and ends; none of them crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

TEST(BadMachineFile, EveryProgramNamesFileAndLineAndEnds) {
    e2e::Machine m;
    m.WriteMachineFile();
    std::ofstream(m.machineFile, std::ios::app) << "frobnicate 3\n";
    const std::string where = m.machineFile + ":7:";  // six good lines, then the bad one

    // The shell ends its start-up failures with code 0, so that a launcher
    // does not start it again; the others end with an error code.
    const struct { const char* program; std::vector<std::string> args; bool zero; } cases[] = {
        {"kov", {}, false}, {"KOV.PRG", {}, true}, {"COMMAND.COM", {"/C", "DIR"}, false}, {"V.COM", {"X.TXT"}, false},
    };
    for (const auto& [program, args, zero] : cases) {
        const std::string path = e2e::DistDir() + "/" + program;
        if (!fs::exists(path)) {
            ADD_FAILURE() << program << " is missing from the distribution";
            continue;
        }
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = e2e::Run(argv, {{"KOV_MACHINE", m.machineFile}, {"KOV_DISPLAY", "headless"}},
                          m.root, 30);
        if (zero)
            EXPECT_EQ(r.exitCode, 0) << program << ": " << r.output;
        else
            EXPECT_GE(r.exitCode, 1) << program << " (-1: ended by a signal): " << r.output;
        EXPECT_NE(r.output.find(where), std::string::npos) << program << ": " << r.output;
        EXPECT_NE(r.output.find("frobnicate"), std::string::npos) << program << ": " << r.output;
    }
}

// A remote folder that sshfs would read as an option stops kov before any
// drive is mounted, with the line that names it.
TEST(BadMachineFile, ARemoteFolderThatReadsAsAnOptionStopsKovWithItsLine) {
    e2e::Machine m;
    const std::string source = "-oProxyCommand=touch${IFS}PWNED:/x";
    m.extraLines = {"drive E " + source};  // line 7
    m.WriteMachineFile();
    const std::string runtime = m.root + "/run";
    fs::create_directories(runtime);
    std::ofstream(m.root + "/quit.script") << "wait 1\nkey Esc\n";
    const auto r = e2e::Run({e2e::DistDir() + "/kov"},
                            {{"KOV_MACHINE", m.machineFile},
                             {"KOV_DISPLAY", "headless"},
                             {"KOV_SCRIPT", m.root + "/quit.script"},
                             {"XDG_RUNTIME_DIR", runtime}},
                            m.root, 60);
    EXPECT_GE(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(m.machineFile + ":7: drive E: the remote folder " + source + " starts with '-'"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(runtime + "/kov-mounts")) << "a mount was tried";
}
