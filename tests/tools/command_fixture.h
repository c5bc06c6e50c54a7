// A temporary machine installed in this process, and one interpreter on it
// whose output is collected.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <utime.h>

#include "platform/machine/machine.h"
#include "tests/launcher/process_util.h"
#include "tools/command/interpreter.h"

struct CommandTest : ::testing::Test {
    testutil::DiskMachine m;
    // Built from m.root, so it has to be declared after m: members are initialised in the order of
    // their declaration.
    std::string argsLog = m.root + "/args.log";

    void SetUp() override {
        std::filesystem::create_directories(m.OnC("BIN"));
        machine::Install(machine::ParseMachineText(
            "drive C " + m.c + "\ncurrent C:\\\nenv COMSPEC=C:\\COMMAND.COM\nenv PATH=C:\\UTILS;C:\\BIN\n",
            "test"));
        ::setenv("ECHO_ARGS_LOG", argsLog.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ECHO_ARGS_LOG");
        machine::Reset();
    }

    struct Output {
        int code;
        std::string text;
    };
    // Runs command lines one after the other in one interpreter.
    Output Run(const std::vector<std::string>& lines, const std::string& input = "") {
        // The interpreter lives for one call, so ECHO OFF does not reach the next Run, while the
        // current directory and the environment belong to the machine and do. The code returned is
        // that of the last line, or 0 without lines.
        std::ostringstream out;
        std::istringstream in(input);
        cmd::Shell sh(out, in);
        int code = 0;
        for (const auto& line : lines) code = cmd::Execute(sh, line);
        return {code, out.str()};
    }
    Output Run(const std::string& line, const std::string& input = "") {
        return Run(std::vector<std::string>{line}, input);
    }

    // A file with the modification time 12-31-1995 23:59 local time.
    void File(const std::string& relative, const std::string& content) {
        m.WriteFile(m.OnC(relative), content);
        Stamp(relative);
    }
    void Stamp(const std::string& relative) {
        std::tm tm{};
        // Years count from 1900 and months from 0, so 95 and 11 mean December 1995. The -1 below
        // lets mktime find out about summer time.
        tm.tm_year = 95;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        tm.tm_isdst = -1;
        utimbuf times{std::mktime(&tm), std::mktime(&tm)};
        ::utime(m.OnC(relative).c_str(), &times);
    }
    std::vector<std::vector<std::string>> ArgRuns() {
        // Starts with one empty run, so there is something to remove at the end even when the log
        // has no lines.
        std::vector<std::vector<std::string>> runs(1);
        for (const auto& line : testutil::Lines(testutil::DiskMachine::ReadFile(argsLog))) {
            if (line == "end") runs.emplace_back();
            else runs.back().push_back(line);
        }
        // The line "end" closes a run and opens the next, so the last one is empty, or unfinished,
        // and is dropped.
        runs.pop_back();
        return runs;
    }
};
