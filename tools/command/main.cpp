// COMMAND.COM [/C command line]: without /C it reads command lines from its
// input until EXIT or the end of the input.
#include <unistd.h>

#include <iostream>
#include <string>

#include "launcher/run_command.h"
#include "platform/machine/machine.h"
#include "tools/command/interpreter.h"
#include "tools/command/parse.h"

int main(int argc, char** argv) {
    try {
        machine::Current();
    } catch (const std::exception& e) {
        std::cerr << "COMMAND.COM: " << e.what() << '\n';
        return 1;
    }
    // Ctrl+C and Ctrl+Break end the running program; in a batch file the
    // interpreter asks whether the batch ends.
    runner::NoteInterrupts();
    cmd::Shell sh(std::cout, std::cin);
    sh.terminalIn = ::isatty(0) == 1;
    sh.terminalOut = ::isatty(1) == 1;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (cmd::Upper(arg.substr(0, 2)) != "/C") continue;  // other switches are ignored
        std::string line = arg.substr(2);
        for (int j = i + 1; j < argc; ++j) line += (line.empty() ? "" : " ") + std::string(argv[j]);
        int code = cmd::Execute(sh, line);
        std::cout.flush();
        return code;
    }
    int code = 0;
    std::string line;
    while (!sh.exitRequested) {
        if (sh.terminalIn) {
            cmd::Print(sh, cmd::PromptText());
            std::cout.flush();
        }
        if (!std::getline(std::cin, line)) break;
        // A Ctrl+C at the prompt, or during the last command, is spent.
        runner::TakeInterrupt();
        code = cmd::Execute(sh, line);
    }
    std::cout.flush();
    return code;
}
