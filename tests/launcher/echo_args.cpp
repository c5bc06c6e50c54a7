// A program for the tests of the launcher and the interpreter: appends its
// working folder and arguments to the file ECHO_ARGS_LOG ("cwd=...",
// "arg=..." lines, then "end") and exits with ECHO_ARGS_EXIT (default 0).
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    const char* logPath = std::getenv("ECHO_ARGS_LOG");
    if (logPath) {
        std::ofstream log(logPath, std::ios::app);
        char cwd[4096] = "";
        if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        log << "cwd=" << cwd << '\n';
        for (int i = 1; i < argc; ++i) log << "arg=" << argv[i] << '\n';
        log << "end\n";
    }
    const char* code = std::getenv("ECHO_ARGS_EXIT");
    return code ? std::atoi(code) : 0;
}
