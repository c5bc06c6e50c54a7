// kov's command line, read by the GNU conventions: --help, --version, "--"
// ending the options, an unknown option an error with exit code 2, and
// folders that become drives for the run.
#pragma once

#include <string>
#include <vector>

namespace launcher {

struct Arguments {
    enum Action { Run, Help, Version, Wrong };
    Action action = Run;
    std::vector<std::string> folders;  // in the order given
    std::string error;                 // for Wrong: the message, without "kov: "
};

Arguments ParseArguments(int argc, char** argv);

// The texts of --help and --version.
std::string HelpText();
std::string VersionText();

// The exit code of a wrong command line.
constexpr int kExitWrongUsage = 2;

}  // namespace launcher
