// Helpers of the launcher and tool tests: a machine on disk in a temporary
// folder, and running a program as a process with its output captured.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testutil {

// A temporary folder with drive C: (root/C) and a machine file.
struct DiskMachine {
    DiskMachine();
    ~DiskMachine();
    DiskMachine(const DiskMachine&) = delete;
    DiskMachine& operator=(const DiskMachine&) = delete;

    std::string root;
    std::string c;            // host folder of drive C:
    std::string machineFile;  // root/machine

    // Writes the machine file; extra lines are appended.
    void WriteMachine(const std::string& extra = "");
    // Host path under drive C: ("UTILS/KOV.COM").
    std::string OnC(const std::string& relative) const;
    void WriteFile(const std::string& hostPath, const std::string& content) const;
    static std::string ReadFile(const std::string& hostPath);
    void CopyExecutable(const std::string& from, const std::string& hostPath) const;
};

struct ProcResult {
    int exitCode = -1;   // 128 + N for signal N
    int signal = 0;
    std::string output;  // standard output and error together
};

struct RunOptions {
    std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
    std::string input;     // standard input (a file holding it)
    bool ptyInput = false; // standard input is a terminal instead
    std::string workDir;
};

ProcResult Run(const std::vector<std::string>& argv, const RunOptions& options);

// Starts argv without waiting (standard input from /dev/null, output into
// the file outputPath); returns its process id.
int Start(const std::vector<std::string>& argv, const RunOptions& options, const std::string& outputPath);
// Waits for a process of Start; returns its exit code (128 + N for signal N).
int Wait(int pid);
// True while the process exists and has not ended (a zombie counts as ended).
bool Alive(int pid);

std::vector<std::string> Lines(const std::string& text);

}  // namespace testutil
