// A program for the tests of the launcher and the interpreter: appends its
// working folder and arguments to the file ECHO_ARGS_LOG ("cwd=...",
// "arg=..." lines, then "end") and exits with ECHO_ARGS_EXIT (default 0).
// With ECHO_ARGS_HANG it writes its process id into that file and waits to be
// ended (at most a minute).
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
    if (const char* pidFile = std::getenv("ECHO_ARGS_HANG")) {
        std::ofstream(pidFile) << ::getpid() << '\n';
        for (int i = 0; i < 600; ++i) ::usleep(100000);
    }
    const char* code = std::getenv("ECHO_ARGS_EXIT");
    return code ? std::atoi(code) : 0;
}
