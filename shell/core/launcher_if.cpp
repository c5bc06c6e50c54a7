#include "shell/core/launcher_if.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "common/launcher_block.h"
#include "common/options.h"
#include "platform/display/display.h"
#include "platform/graphics/graph.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"

namespace {

std::array<uint8_t, 65536> PrivateSegment;

std::vector<uint8_t> ReadOwnLauncherFile() {
    std::error_code ec;
    const std::string folder = machine::ProgramFolder(ec);
    if (ec) return {};
    std::ifstream in(folder + "/KOV.COM", std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void MakePrivateSegment() {
    PrivateSegment.fill(0);
    std::vector<uint8_t> image = ReadOwnLauncherFile();
    if (image.size() > 5) {
        const size_t room = PrivateSegment.size() - lblock::kImage;
        if (image.size() > room) image.resize(room);
        std::copy(image.begin(), image.end(), PrivateSegment.begin() + lblock::kImage);
    } else {
        PrivateSegment[lblock::kOptions] = opt::kShippedOptions;
        PrivateSegment[lblock::kOptions2] = opt::kShippedOptions2;
    }
    // What the launcher puts there before its first start of the shell.
    uint8_t* seg = PrivateSegment.data();
    seg[lblock::kBlockTop] = 1;
    lblock::Put16(seg, lblock::kBlockCount, 0);
    lblock::Put16(seg, lblock::kBlockMarked, 0);
    lblock::Put16(seg, lblock::kBlockMouseX, 320);
    lblock::Put16(seg, lblock::kBlockMouseY, 240);
}

// The command line split at its first blank; the tail keeps the blank.
void SplitCommand(const std::string& line, std::string& path, std::string& tail) {
    const size_t blank = line.find(' ');
    path = line.substr(0, blank);
    tail = blank == std::string::npos ? std::string() : line.substr(blank);
}

bool CommandFits(const std::string& line) {
    std::string path, tail;
    SplitCommand(line, path, tail);
    return path.size() <= lblock::kProgPathMax && tail.size() <= lblock::kCmdTailMax;
}

}  // namespace

void AttachLauncher() {
    if (uint8_t* seg = machine::LauncherSegment()) {
        LauncherSeg = seg;
        LauncherPresent = true;
        return;
    }
    MakePrivateSegment();
    LauncherSeg = PrivateSegment.data();
    LauncherPresent = false;
}

bool HandOver(const std::string& commandLine) {
    if (!LauncherPresent || LauncherSeg == nullptr || !CommandFits(commandLine)) return false;
    uint8_t* seg = LauncherSeg;
    std::string path, tail;
    SplitCommand(commandLine, path, tail);

    std::copy(path.begin(), path.end(), seg + lblock::kProgPath);
    seg[lblock::kProgPath + path.size()] = 0;

    seg[lblock::kOptions] = OPTIONS & ~opt::kWaitButton;
    seg[lblock::kOptions2] = OPTIONS2;
    seg[lblock::kBlockTop] = static_cast<uint8_t>(TopIndex & 0xFF);
    lblock::Put16(seg, lblock::kBlockMarked, MarkedCount);
    lblock::Put16(seg, lblock::kBlockCount, Count);

    int x = 0, y = 0, scratch = 0;
    PollMouse(x, y, scratch);
    lblock::Put16(seg, lblock::kBlockMouseX, static_cast<uint16_t>(x));
    lblock::Put16(seg, lblock::kBlockMouseY, static_cast<uint16_t>(y));

    if (MarkedCount != 0) SaveMarks();

    // CmdTail comes last: a complete CmdTail is what tells the launcher that
    // a hand-over was made (the launcher leaves it invalid before each start).
    seg[lblock::kCmdTail] = static_cast<uint8_t>(tail.size());
    std::copy(tail.begin(), tail.end(), seg + lblock::kCmdTail + 1);
    seg[lblock::kCmdTail + 1 + tail.size()] = 0x0D;
    return true;
}

void ConfineHandOver(const std::string& dosFolder, bool runThere) {
    machine::SharedState* state = machine::Current().state;
    if (!LauncherPresent || state == nullptr) return;
    // A folder that does not fit must not shrink into another one: a name
    // that resolves nowhere makes the launcher refuse the command.
    const std::string folder = dosFolder.size() < sizeof(state->archiverFolder) ? dosFolder : "?";
    std::copy(folder.begin(), folder.end(), state->archiverFolder);
    state->archiverFolder[folder.size()] = 0;
    state->archiverRunsThere = runThere ? 1 : 0;
}

void SaveMarks() {
    if (Count == 0) return;
    uint8_t* bits = LauncherSeg + lblock::kMarkBits;
    const int last = (Count - 1) / 8;
    for (int k = 0; k <= last; ++k) bits[k] = 0;
    for (int i = 1; i <= Count; ++i)
        if (Marks[i] != 0) bits[(i - 1) / 8] |= static_cast<uint8_t>(1 << ((i - 1) % 8));
}

void RestoreMarks() {
    const uint8_t* bits = LauncherSeg + lblock::kMarkBits;
    const char drive = CurrentDir.empty() ? 'C' : CurrentDir[0];
    MarkedCount = 0;
    // Summed wide and held at the largest 32-bit value, like the listed
    // bytes: a few huge files must not wrap the total round to negative.
    int64_t bytes = 0;
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i) {
        // The directory may have changed with the same number of entries:
        // a mark that falls on ".." is dropped, ".." is never marked.
        const bool marked = ((bits[(i - 1) / 8] >> ((i - 1) % 8)) & 1) != 0 && Entries[i].Name != "..";
        Marks[i] = marked ? 1 : 0;
        if (!marked) continue;
        ++MarkedCount;
        bytes += RoundUpToUnit(Entries[i].Size, drive);
    }
    MarkedBytes = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

void HandOverAndExit(const std::string& commandLine, int exitCode, const std::string& title) {
    if (!LauncherPresent) {
        MessageBox(120, 200, 400, 255, "No launcher to run programs");
        return;
    }
    if (!HandOver(commandLine)) {
        ConfineHandOver("");  // nothing was handed over: a later command is not the archiver
        MessageBox(120, 200, 400, 255, "Command line too long");
        return;
    }
    HideMouse();
    display::SetWindowTitle(title);
    gfx::CloseGraph();
    proc::ExitProgram(exitCode);
}
