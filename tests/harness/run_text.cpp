// Running a text-mode program's main with its input from a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/process/process.h"
#include "tests/harness/harness.h"

namespace harness {

TextRun RunTextProgram(const std::function<int()>& main, const std::string& input) {
    // The process id keeps test programs running in parallel from overwriting each other's input.
    const std::string path = ::testing::TempDir() + "/kov_text_input_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    TextRun run;
    // The duplicate holds the test's own input so that it can be put back after the run.
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (saved < 0 || fd < 0) {
        ADD_FAILURE() << "cannot redirect the standard input";
        return run;
    }
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    proc::SetHarnessMode(true);
    // Text buffered before the run must leave now, or it would land in the captured output.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    try {
        run.code = main();
    } catch (const proc::ProgramExit& e) {
        run.code = e.code;
    }
    // Text the program left in the buffer has to reach the capture before it is collected.
    std::fflush(stdout);
    run.output = ::testing::internal::GetCapturedStdout();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::unlink(path.c_str());
    return run;
}

}  // namespace harness
