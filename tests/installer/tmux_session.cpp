/*
 * Drives a program in a detached tmux session by running the tmux client once for each operation.
 * The constructor makes a temporary folder for the server's socket, and every later call names
 * that socket, so the session stays apart from the user's own tmux. Keys go in through send-keys,
 * while the waiting methods poll the screen, /proc or the pane's state every 100 ms until a
 * deadline. The destructor ends the server first and then removes the folder that held its socket.
 */
#include "tests/installer/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace tmuxrun {

bool Available() { return fs::exists("/usr/bin/tmux"); }

Session::Session(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::map<std::string, std::string>& env) {
    char tmpl[] = "/tmp/kov-tmux-XXXXXX";
    // On failure dir_ and socket_ stay empty and started_ stays false, and the destructor then has
    // nothing to end or remove.
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socket_ = dir_ + "/socket";
    // env(1) starts the program itself, so that tmux hands nothing to a shell.
    std::vector<std::string> args{"-f", "/dev/null", "new-session", "-d", "-s", "run", "-x", "100", "-y", "50",
                                  "-c", workDir, "/usr/bin/env"};
    // The assignments must come before argv: env takes leading NAME=value words as variables and
    // the first other word as the program.
    for (const auto& [k, v] : env) args.push_back(k + "=" + v);
    args.insert(args.end(), argv.begin(), argv.end());
    Tmux(args);
    // Keeps the pane after the program ends, so that its last screen and, for WaitForEnd, its exit
    // status can still be read.
    Tmux({"set-option", "-t", "run", "remain-on-exit", "on"});
    started_ = !Tmux({"display-message", "-p", "-t", "run", "#{pane_pid}"}).empty();
}

Session::~Session() {
    if (!socket_.empty()) Tmux({"kill-server"});
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string Session::Tmux(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/tmux", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::Run(argv, {}, dir_.empty() ? "/tmp" : dir_, 30).output;
}

// With -l the text is sent as characters; without it a word such as "Enter" would be taken as the
// name of a key.
void Session::Type(const std::string& text) { Tmux({"send-keys", "-t", "run", "-l", text}); }

void Session::Enter() { Tmux({"send-keys", "-t", "run", "Enter"}); }

void Session::Key(const std::string& name) { Tmux({"send-keys", "-t", "run", name}); }

std::string Session::Screen(bool withColours) {
    if (withColours) return Tmux({"capture-pane", "-p", "-e", "-t", "run"});
    return Tmux({"capture-pane", "-p", "-t", "run"});
}

bool Session::WaitFor(const std::string& wanted, int timeoutSeconds) {
    // The screen is read without the blanks that end its lines.
    std::string text = wanted;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // A timeout of 0 gives false without reading the screen. A wanted text of blanks alone is
    // empty by now and matches the first screen read.
    while (std::chrono::steady_clock::now() < end) {
        if (Screen().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Only direct children count. env replaces itself with the program, so the pane's process id is
// the program's own and is the parent to look for.
bool Session::WaitForChild(const std::string& name, int timeoutSeconds) {
    const std::string pane = Tmux({"display-message", "-p", "-t", "run", "#{pane_pid}"});
    const long panePid = std::atol(pane.c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (panePid > 0 && std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            std::ifstream stat(entry.path() / "stat");
            std::string text;
            if (!std::getline(stat, text)) continue;
            // The line reads "pid (name) state parent ...", and the name may itself hold blanks or
            // brackets, hence the last ')'. From "812 (a) b) S 800" come the name "a) b" and the
            // parent 800.
            const size_t open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 1));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == panePid && text.substr(open + 1, close - open - 1) == name) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int Session::WaitForEnd(int timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string state = Tmux({"display-message", "-p", "-t", "run", "#{pane_dead} #{pane_dead_status}"});
        // "1 3" means dead with status 3: the prefix matches and the number is read from offset 2.
        // A running program gives "0".
        if (state.rfind("1 ", 0) == 0) return std::atoi(state.c_str() + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

}  // namespace tmuxrun
