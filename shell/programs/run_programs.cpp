// Running programs: a clicked program entry with or without arguments, and
// the command line typed at the Exec prompt. The shell never runs a program
// itself: it hands the line to the launcher and ends with exit code 2.

#include "shell/programs/run_programs.h"

#include <algorithm>
#include <vector>

#include "common/launcher_block.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_programs.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

// Compared with the upper-cased typed word, so each entry must be in capitals. The count in the
// header must match: a fourteenth word would not compile, and a missing one would leave a null
// pointer for IsInternalCommand to compare with.
const char* const InternalCommands[kInternalCommandCount] = {
    "DEL", "BREAK", "COPY", "TYPE", "CD", "DATE", "PATH",
    "DIR", "PROMPT", "VER", "VERIFY", "VOL", "REN"};

namespace {

// Tried in this order, each over the whole search list.
const char* const kProgramExts[] = {".COM", ".EXE", ".BAT", ".BTM"};

// Only a to z change; bytes above 127, as in accented DOS names, pass through untouched whatever
// the locale.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool IsBatchExt(const std::string& ext) {
    std::string up = UpperAscii(ext);
    return up == ".BAT" || up == ".BTM";
}

bool HasDosProgramExt(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    for (const char* ext : kProgramExts)
        if (UpperAscii(name.substr(dot)) == ext) return true;
    return false;
}

// The match is exact and over the whole word: the caller upper-cases first, and DELX is not taken
// for DEL.
bool IsInternalCommand(const std::string& word) {
    for (const char* command : InternalCommands)
        if (word == command) return true;
    return false;
}

// A directory or volume label of the wanted name does not count. An error counts as not there, so
// a bad directory in the search list does not end the search.
bool IsPlainFile(const std::string& path) {
    uint8_t attr = 0;
    if (dos::GetFAttr(path, attr) != dos::errOk) return false;
    return (attr & (dos::faDirectory | dos::faVolumeID)) == 0;
}

// The command line through the command interpreter, for batch files and its
// own commands.
std::string ViaInterpreter(const std::string& command, const std::string& tail) {
    // No blank is put between command and tail, as the tail brings its own: with COMSPEC holding
    // C:\COMMAND.COM, DIR and " /W" give "C:\COMMAND.COM /C DIR /W".
    return dos::GetEnv("COMSPEC") + " /C " + command + tail;
}

}  // namespace

std::string SearchFile(const std::string& name, const std::string& searchList) {
    // The name as it stands comes first, so a full path or a file in the current directory wins
    // over the list.
    if (IsPlainFile(name)) return name;
    size_t start = 0;
    while (start <= searchList.size()) {
        size_t end = searchList.find(';', start);
        if (end == std::string::npos) end = searchList.size();
        std::string dir = searchList.substr(start, end - start);
        start = end + 1;
        // An empty element (";;", a trailing ';') names no directory.
        if (dir.empty()) continue;
        char last = dir.back();
        // "C:\DOS" needs a backslash before the name; "D:" must not get one, since that would turn
        // the current directory of D: into its root.
        std::string candidate = dir + (last == ':' || last == '\\' ? "" : "\\") + name;
        if (IsPlainFile(candidate)) return candidate;
    }
    return "";
}

bool ExecCommandLine(const std::string& input, std::string& line) {
    size_t blank = input.find(' ');
    std::string word = input.substr(0, blank);
    std::string tail = blank == std::string::npos ? "" : input.substr(blank);
    const std::string searchList = dos::GetEnv("PATH");
    // Neither a DOS program nor a batch file: the host program of that name
    // on the host PATH, named as typed; the launcher translates its
    // arguments as for a program a batch file starts.
    auto hostProgram = [&] {
        if (HasDosProgramExt(word) || dos::HostProgramOnPath(word).empty()) return false;
        line = word + tail;
        return true;
    };

    if (word.find('.') != std::string::npos) {
        // Named with its extension.
        std::string found = SearchFile(word, searchList);
        if (found.empty()) return hostProgram();
        std::string up = UpperAscii(word);
        bool batch = up.find(".BAT") != std::string::npos || up.find(".BTM") != std::string::npos;
        line = batch ? ViaInterpreter(found, tail) : found + tail;
        return true;
    }
    const std::string upper = UpperAscii(word);
    if (IsInternalCommand(upper)) {
        line = ViaInterpreter(upper, tail);
        return true;
    }
    for (const char* ext : kProgramExts) {
        std::string found = SearchFile(upper + ext, searchList);
        if (found.empty()) continue;
        line = IsBatchExt(ext) ? ViaInterpreter(found, tail) : found + tail;
        return true;
    }
    return hostProgram();
}

std::string ProgramEntryLine(const std::string& name, const std::string& ext, bool withArgs,
                             const std::string& args) {
    std::string file = name + ext;
    if (withArgs) file += " " + args;
    return IsBatchExt(ext) ? ViaInterpreter(file, "") : file;
}

void RunProgramEntry() {
    const DirEntry& entry = Entries[ClickedIndex];
    HideMouse();
    // The screen under the dialog is kept to be put back on return. The mouse is hidden first so
    // that its pointer does not end up in the image.
    std::vector<uint8_t> saved(gfx::ImageSize(150, 200, 400, 300));
    gfx::GetImage(150, 200, 400, 300, saved.data());
    OpenWindow(150, 200, 400, 300, 7);
    gfx::OutTextXY(165, 215, "Arguments to " + entry.Name + entry.Ext + " ?");
    DrawButton(165, 230, 233, 290, "Yes", 7, 0);
    DrawButton(243, 230, 311, 290, "No", 7, 0);
    DrawButton(321, 230, 389, 290, "Cancel", 7, 0);
    // This point lies inside the No button.
    if (MouseJumps) SetMousePos(272, 260);
    ShowMouse();

    int x = 0, y = 0, buttons = 0;
    while (buttons == 0) PollMouse(x, y, buttons);
    EscHit = false;

    // x and y are captured by value, so the lambda has to be made after the polling loop has
    // filled them in.
    auto inside = [x, y](int x1, int y1, int x2, int y2) {
        return x >= x1 && x <= x2 && y >= y1 && y <= y2;
    };
    std::string line;
    if (inside(165, 230, 233, 290)) {
        PressButton(165, 230, 233, 290, "Yes", 7, 0);
        EditLine(250, 310, 300, "Arguments :", "", InputLine);
        line = ProgramEntryLine(entry.Name, entry.Ext, true, InputLine);
    } else if (inside(243, 230, 311, 290)) {
        PressButton(243, 230, 311, 290, "No", 7, 0);
        line = ProgramEntryLine(entry.Name, entry.Ext, false, "");
    } else {
        // A press anywhere else, even outside the window, counts as Cancel and leaves line empty,
        // which skips the hand-over below.
        PressButton(321, 230, 389, 290, "Cancel", 7, 0);
    }
    if (!line.empty()) HandOverAndExit(line, lblock::kExitProgram);
    // Cancelled, or a line the launcher block cannot take: the list comes back.
    HideMouse();
    gfx::PutImage(150, 200, saved.data(), gfx::NormalPut);
    ShowMouse();
}

void ExecCommand(const std::string& initial) {
    EditLine(50, 200, 540, "Enter program + arguments :", initial, InputLine);
    if (InputLine.empty()) return;
    std::string line;
    if (!ExecCommandLine(InputLine, line)) {
        // The name that was looked for, in a box as wide as the text needs.
        const std::string name = InputLine.substr(0, InputLine.find(' '));
        const std::string text = name.empty() ? "File not found" : "File not found: " + name.substr(0, 60);
        const int half = std::max(100, 4 * static_cast<int>(text.size()) + 16);
        MessageBox(300 - half, 200, 300 + half, 250, text);
        return;
    }
    HandOverAndExit(line, lblock::kExitProgram);
}
