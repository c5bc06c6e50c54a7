// V.COM FILE: pages a file in the terminal; without a terminal it prints it.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tools/viewer/viewer.h"

namespace {

std::string ReadHostFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    ok = static_cast<bool>(in) || in.eof();
    return data.str();
}

viewer::Settings LoadSettings() {
    std::error_code ec;
    const std::string folder = machine::ProgramFolder(ec);
    if (ec) return {};
    bool ok = false;
    std::string text = ReadHostFile(folder + "/VIEW.CFG", ok);
    return ok ? viewer::ParseSettings(text) : viewer::Settings{};
}

// One key from the terminal without waiting for Enter.
int ReadKey() {
    termios old{};
    if (::tcgetattr(0, &old) != 0) return 'q';
    termios raw = old;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
    unsigned char c = 0;
    ssize_t got = ::read(0, &c, 1);
    ::tcsetattr(0, TCSANOW, &old);
    return got == 1 ? c : 'q';
}

void Page(const std::vector<std::string>& lines, int pageLines) {
    size_t shown = 0, step = static_cast<size_t>(pageLines);
    while (shown < lines.size()) {
        size_t end = std::min(lines.size(), shown + step);
        for (; shown < end; ++shown) std::printf("%s\n", lines[shown].c_str());
        if (shown >= lines.size()) break;
        std::printf("-- more --");
        std::fflush(stdout);
        int key = ReadKey();
        std::printf("\r          \r");
        if (key == 'q' || key == 'Q' || key == 27) break;
        step = key == '\n' || key == '\r' ? 1 : static_cast<size_t>(pageLines);  // Enter: one line
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: V.COM FILE\n");
        return 1;
    }
    std::string name = argv[1];
    dos::ResolvedPath resolved;
    try {
        machine::Current();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "V.COM: %s\n", e.what());
        return 1;
    }
    bool ok = false;
    std::string data;
    if (dos::Resolve(name, resolved) == dos::errOk && resolved.exists &&
        std::filesystem::is_regular_file(resolved.hostPath))
        data = ReadHostFile(resolved.hostPath, ok);
    if (!ok) {
        std::fprintf(stderr, "File not found - %s\n", name.c_str());
        return 1;
    }
    viewer::Settings settings = LoadSettings();
    std::vector<std::string> lines = viewer::LooksBinary(data) ? viewer::HexLines(data, settings.hexWidth)
                                                               : viewer::TextLines(data, settings.tab);
    if (::isatty(1) != 1 || ::isatty(0) != 1) {
        for (const auto& line : lines) std::printf("%s\n", line.c_str());
        return 0;
    }
    int pageLines = settings.lines;
    if (pageLines <= 0) {
        winsize ws{};
        pageLines = ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 ? ws.ws_row - 1 : 23;
    }
    Page(lines, pageLines);
    return 0;
}
