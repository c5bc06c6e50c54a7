// A program running in a real terminal: a tmux server of its own (socket in
// a temporary folder), one session, keys sent and the screen read back.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tmuxrun {

bool Available();

class Session {
public:
    // Starts argv (no shell) in workDir with env added, in a terminal of
    // 100 x 50 characters; the pane stays after the program ends.
    Session(const std::vector<std::string>& argv, const std::string& workDir,
            const std::map<std::string, std::string>& env);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const { return started_; }
    void Type(const std::string& text);   // literal characters
    void Enter();
    void Key(const std::string& name);   // a key by tmux's name ("C-c")
    std::string Screen(bool withColours = false);
    // Waits until the screen shows text; false after timeoutSeconds.
    bool WaitFor(const std::string& wanted, int timeoutSeconds = 20);
    // Waits until the program in the pane runs a child of that name.
    bool WaitForChild(const std::string& name, int timeoutSeconds = 20);
    // Waits until the program has ended; its exit status, -1 on timeout.
    int WaitForEnd(int timeoutSeconds = 20);

private:
    std::string Tmux(const std::vector<std::string>& args);
    std::string dir_, socket_;
    bool started_ = false;
};

}  // namespace tmuxrun
