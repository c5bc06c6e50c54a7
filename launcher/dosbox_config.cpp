#include "launcher/dosbox_config.h"

#include <cstdlib>

namespace dosrun {

namespace {

// n (0..255) in three digits.
std::string Three(int n) {
    const std::string digits = std::to_string(n);
    return std::string(3 - digits.size(), '0') + digits;
}

// Labels of the search: "E" and the range, "R" and the code; at most eight
// characters, as DOS reads labels.
void Search(int lo, int hi, char letter, std::string& out) {
    if (lo == hi) {
        out += ":R" + Three(lo) + "\n";
        out += "echo " + std::to_string(lo) + ">" + letter + ":\\" + kExitCodeFile + "\n";
        out += "goto done\n";
        return;
    }
    const int mid = (lo + hi + 1) / 2;
    auto label = [](int a, int b) { return a == b ? "R" + Three(a) : "E" + Three(a) + Three(b); };
    out += ":E" + Three(lo) + Three(hi) + "\n";
    out += "if errorlevel " + std::to_string(mid) + " goto " + label(mid, hi) + "\n";
    out += "goto " + label(lo, mid - 1) + "\n";
    Search(lo, mid - 1, letter, out);
    Search(mid, hi, letter, out);
}

// DOSBox's shell takes these as redirection and pipes on any line.
bool HasRedirection(const std::string& text) { return text.find_first_of("<>|") != std::string::npos; }

}  // namespace

std::string BatchText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%%";
        else if (static_cast<unsigned char>(c) < 32) out += ' ';
        else out += c;
    }
    return out;
}

std::string ExitCodeTests(char privateLetter) {
    std::string out;
    Search(0, 255, privateLetter, out);
    return out;
}

std::string DosboxConfig(const DosboxRun& run) {
    std::string c;
    // The window closes with the program; the mouse is taken only on a
    // click into the program's screen.
    // kov's scale, or full screen at the screen's size, as kov's window is.
    c += std::string("[sdl]\nfullscreen=") + (run.fullscreen ? "true" : "false") +
         "\nfullresolution=desktop\noutput=surface\nautolock=true\n";
    const int scale = run.scale < 1 ? 1 : run.scale > 3 ? 3 : run.scale;
    c += std::string("[render]\naspect=false\nscaler=") + (scale == 1 ? "none" : scale == 2 ? "normal2x" : "normal3x") +
         " forced\n";
    c += "[dosbox]\nmachine=svga_s3\nmemsize=16\n";
    if (run.silent) c += "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n";
    // DOSBox holds at most 4 KiB of [autoexec]: it mounts the drives and
    // hands over to the run's batch.
    c += "[autoexec]\n@echo off\n";
    c += std::string("mount ") + run.privateLetter + " " + run.privateFolder + " > NUL\n";
    for (const auto& d : run.drives) {
        if (!d.image.empty()) {
            c += std::string("imgmount ") + d.letter + " " + d.image + " -t iso > NUL\n";
            continue;
        }
        // DOSBox mounts a folder read-only only as a CD-ROM drive.
        const char* type = d.readonly ? " -t cdrom" : d.removable ? " -t floppy" : "";
        // The label as the shell shows it (a label holds no quote and none
        // of the characters DOSBox would take as redirection).
        const std::string label = d.label.empty() || HasRedirection(d.label) || d.label.find('"') != std::string::npos
                                      ? ""
                                      : " -label \"" + BatchText(d.label) + "\"";
        c += std::string("mount ") + d.letter + " " + d.folder + type + label + " > NUL\n";
    }
    c += std::string(1, run.privateLetter) + ":\\" + kBatchFile + "\n";
    return c;
}

bool DosboxTakesPath(const std::string& dosPath) {
    for (char ch : dosPath) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) continue;
        if (c != 0xF6 && c != 0xFF && c != 0xA0 && c != 0xE5 && c != 0xBD && c != 0x9D) return false;
    }
    return true;
}

std::string DosboxBatch(const DosboxRun& run) {
    std::string c = "@echo off\n";
    for (const auto& [name, value] : run.env)
        if (!HasRedirection(name) && !HasRedirection(value))
            c += "set " + BatchText(name) + "=" + BatchText(value) + "\n";
    for (const auto& dir : run.otherDirs)
        if (DosboxTakesPath(dir)) c += "cd " + BatchText(dir) + "\n";
    std::string program = run.program;
    if (run.hereLetter) {
        // The current directory becomes the root of a drive of its own.
        c += std::string("mount ") + run.hereLetter + " " + BatchText(run.hereFolder) + " > NUL\n";
        c += std::string(1, run.hereLetter) + ":\n";
        const std::string prefix = run.currentDir + (run.currentDir.back() == '\\' ? "" : "\\");
        if (program.rfind(prefix, 0) == 0) program = std::string(1, run.hereLetter) + ":\\" + program.substr(prefix.size());
    } else {
        // A directory DOSBox does not find would leave the program in
        // another one: it is not run then.
        if (run.currentDir.size() > 3) c += "if not exist " + BatchText(run.currentDir) + "\\NUL goto missing\n";
        c += run.currentDir.substr(0, 2) + "\n";
        c += "cd " + BatchText(run.currentDir.size() > 2 ? run.currentDir.substr(2) : "\\") + "\n";
    }
    const std::string exitFile = std::string(1, run.privateLetter) + ":\\" + kExitCodeFile;
    c += "if not exist " + BatchText(program) + " goto missing\n";
    c += "cls\n";
    std::string tail = BatchText(run.tail);
    if (!tail.empty() && tail[0] != ' ') tail.insert(0, 1, ' ');
    c += BatchText(program) + tail + "\n";
    c += ExitCodeTests(run.privateLetter);
    c += ":missing\n";
    c += std::string("echo ") + kNotFound + ">" + exitFile + "\n";
    c += ":done\n";
    // The program's last text screen, for the launcher's text screen.
    c += std::string(1, run.privateLetter) + ":\n";
    c += std::string(kScreenDumpProgram) + "\n";
    c += "exit\n";
    // DOS line ends, as a batch file of DOS has them.
    std::string dos;
    for (char ch : c) {
        if (ch == '\n') dos += '\r';
        dos += ch;
    }
    return dos;
}

int ParseExitCode(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (text.compare(i, std::string(kNotFound).size(), kNotFound) == 0) return -1;
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == i || end - i > 3) return -2;
    const int code = std::atoi(text.substr(i, end - i).c_str());
    return code <= 255 ? code : -2;
}

}  // namespace dosrun
