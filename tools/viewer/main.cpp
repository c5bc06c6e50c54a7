// V.COM FILE: pages a file in the terminal; without a terminal it prints it.
// The file is read a window at a time, so that a file of any size shows its
// first page at once and pages back by seeking.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/machine/machine.h"
#include "tools/viewer/rows.h"
#include "tools/viewer/viewer.h"

namespace {

viewer::Settings LoadSettings() {
    std::error_code ec;
    const std::string folder = machine::ProgramFolder(ec);
    if (ec) return {};
    std::ifstream in(folder + "/VIEW.CFG", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return viewer::ParseSettings(text.str());
}

// The terminal's settings while the pager reads keys one at a time; put
// back however the viewer ends.
termios savedTerminal{};
bool terminalChanged = false;

void RestoreTerminal() {
    if (terminalChanged) ::tcsetattr(0, TCSANOW, &savedTerminal);
    terminalChanged = false;
}

void EndOnSignal(int sig) {
    if (terminalChanged) ::tcsetattr(0, TCSANOW, &savedTerminal);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void KeysWithoutEnter() {
    if (::tcgetattr(0, &savedTerminal) != 0) return;
    termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, EndOnSignal);
    terminalChanged = ::tcsetattr(0, TCSANOW, &raw) == 0;
}

enum class Key { NextPage, NextLine, PrevPage, PrevLine, Quit };

bool ReadByte(unsigned char& c, int waitMs) {
    if (waitMs >= 0) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return false;
    }
    return ::read(0, &c, 1) == 1;
}

// One key: q or Esc quits, Enter or Down goes on by a line, b or PgUp back
// by a page, Up back by a line, any other key on by a page. The bytes after
// an Esc that come at once are the rest of a cursor key.
Key ReadKey() {
    unsigned char c = 0;
    if (!ReadByte(c, -1)) return Key::Quit;
    switch (c) {
        case 'q': case 'Q': return Key::Quit;
        case '\r': case '\n': return Key::NextLine;
        case 'b': case 'B': return Key::PrevPage;
        case 27: break;
        default: return Key::NextPage;
    }
    std::string seq;
    while (seq.size() < 8 && ReadByte(c, 30)) {
        seq += static_cast<char>(c);
        if (seq.size() >= 2 && (c == '~' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    }
    if (seq.empty()) return Key::Quit;
    if (seq == "[A" || seq == "OA") return Key::PrevLine;
    if (seq == "[B" || seq == "OB") return Key::NextLine;
    if (seq == "[5~") return Key::PrevPage;
    return Key::NextPage;
}

// Prints up to `count` rows from `at`; the offset after the last one.
int64_t ShowRows(viewer::View& v, int64_t at, int count) {
    std::string text;
    int64_t next = at;
    for (int i = 0; i < count && viewer::RowAt(v, at, &text, next); ++i) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        at = next;
    }
    return at;
}

// What the last line says at the end of the file: the viewer stays on its
// last page until a key, so that a short file is seen at all.
constexpr const char* kEndPrompt = "-- end: press a key --";

// The screen shows the rows from `top` up to `next`. At the end of the file
// the viewer waits for a key: b, PgUp and Up still page back, any other key
// ends it.
void Page(viewer::View& v, int pageLines) {
    int64_t top = 0, next = ShowRows(v, 0, pageLines), after = 0;
    KeysWithoutEnter();
    for (;;) {
        const bool more = viewer::RowAt(v, next, nullptr, after);
        const std::string prompt = more ? "-- more --" : kEndPrompt;
        std::printf("%s", prompt.c_str());
        std::fflush(stdout);
        const Key key = ReadKey();
        std::printf("\r%s\r", std::string(prompt.size(), ' ').c_str());
        if (key == Key::Quit) break;
        if (!more && key != Key::PrevPage && key != Key::PrevLine) break;
        switch (key) {
            case Key::NextLine:
                next = ShowRows(v, next, 1);
                if (viewer::RowAt(v, top, nullptr, after)) top = after;
                break;
            case Key::PrevPage:
                top = viewer::RowsBefore(v, top, pageLines);
                next = ShowRows(v, top, pageLines);
                break;
            case Key::PrevLine:
                top = viewer::RowsBefore(v, top, 1);
                next = ShowRows(v, top, pageLines);
                break;
            default:
                top = next;
                next = ShowRows(v, next, pageLines);
                break;
        }
    }
    std::fflush(stdout);
    RestoreTerminal();
}

// A message of the layer (it may name host paths in UTF-8) with its control
// characters shown as symbols.
std::string Printable(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        out += c < 32 || c == 127 ? viewer::Glyph(c) : std::string(1, ch);
    }
    return out;
}

int Fail(uint16_t code, const std::string& name) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s - %s\n", viewer::ErrorText(code).c_str(), viewer::QuotedName(name).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: V.COM FILE\n");
        return 1;
    }
    const std::string name = argv[1];
    try {
        machine::Current();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "V.COM: %s\n", Printable(e.what()).c_str());
        return 1;
    }
    const viewer::Settings settings = LoadSettings();
    const bool terminal = ::isatty(1) == 1 && ::isatty(0) == 1;
    winsize ws{};
    const bool sized = terminal && ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 1 && ws.ws_col > 0;
    // A pipe or a device has no pages: reading it could wait for ever.
    if (dos::IsSpecialFile(name)) {
        std::fprintf(stderr, "Not a file: cannot show it - %s\n", viewer::QuotedName(name).c_str());
        return 1;
    }
    viewer::View view;
    if (const uint16_t err = viewer::OpenView(name, settings.hexWidth, settings.tab, sized ? ws.ws_col : 80, view))
        return Fail(err, name);
    static char buffer[64 * 1024];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (!terminal) {
        // A program reading the output gets a UTF-8 file's characters as
        // they are.
        view.asIs = true;
        const uint16_t err = viewer::WriteAll(view, stdout);
        viewer::CloseWindow(view.file);
        return err ? Fail(err, name) : 0;
    }
    int pageLines = settings.lines;
    if (pageLines <= 0) pageLines = sized ? ws.ws_row - 1 : 23;
    Page(view, pageLines);
    const uint16_t err = view.file.error;
    viewer::CloseWindow(view.file);
    return err ? Fail(err, name) : 0;
}
