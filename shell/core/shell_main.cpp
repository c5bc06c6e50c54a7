// Start-up of the shell and the end through QuitShell.
#include "shell/core/shell_main.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "common/launcher_block.h"
#include "common/options.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/process/process.h"
#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/core/main_loop.h"
#include "shell/core/patch_block_use.h"
#include "shell/panel/drives.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "shell/ui/screen_hold.h"

namespace {

[[noreturn]] void StartFailure(const std::string& message) {
    std::fputs(message.c_str(), stdout);
    std::fputs("\n", stdout);
    // Flushed by hand so that the message is out before the program ends, whichever way
    // ExitProgram does it.
    std::fflush(stdout);
    proc::ExitProgram(0);
}

// One byte typed at the terminal, waiting up to timeoutMs.
bool TerminalKey(int timeoutMs) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout (0) and a failed or interrupted wait (-1) both count as no key. So does the end of
    // the input, where read gives 0.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return read(STDIN_FILENO, &c, 1) == 1;
}

// The wait before graphics that the launcher asks for after a program run,
// so that the user can read what the program printed. A mouse button seen by
// the poll ends it, and so does any key typed at the terminal or given by a
// script. Keys are not handed to the keyboard commands here: those draw on a
// graphics screen that is not open yet.
void WaitInTextMode() {
    std::fputs("\n", stdout);
    std::fputs("                     *****  Press any Button  *****", stdout);
    std::fflush(stdout);

    const bool terminal = isatty(STDIN_FILENO);
    if (!terminal && !input::ScriptActive()) return;  // nothing could ever answer
    termios saved{};
    if (terminal) {
        tcgetattr(STDIN_FILENO, &saved);
        termios raw = saved;
        // Without ICANON a key arrives at once instead of after Enter, and without ECHO it is not
        // printed. VMIN and VTIME of 0 keep read from blocking; the waiting is left to poll.
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    int x = 0, y = 0, b = 0;
    for (;;) {
        input::MouseGetState(x, y, b);
        // The release is waited for as well, so that the main loop does not later take the same
        // press for a click.
        if (b != 0) {
            while (b != 0) input::MouseGetState(x, y, b);
            break;
        }
        if (input::KeyPressed()) {
            // A special key comes as 0 followed by a second code. Both are read, or the code would
            // stay behind as a key of its own.
            if (input::ReadKey() == 0) input::ReadKey();
            break;
        }
        // At a terminal this wait of up to 20 ms also sets the pace of the loop, and mouse and
        // script keys are looked at between waits.
        if (terminal && TerminalKey(20)) break;
    }
    // Every way out of the loop passes here, so the terminal gets its line editing and echo back.
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Driver and font are registered before InitGraph, which gets an empty path. Each failure ends the
// program at once, so a return means that VGA graphics are open.
void EnterGraphics() {
    if (gfx::RegisterBGIdriver() < 0) StartFailure("Error registering EGAVGA Driver");
    if (gfx::RegisterBGIfont() < 0) StartFailure("Error registering SmallFont");
    int driver = gfx::Detect, mode = 0;
    gfx::DetectGraph(driver, mode);
    if (driver != gfx::VGA) StartFailure("KOV doesn't take anything less than VGA");
    gfx::InitGraph(driver, mode, "");
    // In the BGI, reading the result also clears it, so it is read once and kept for both the test
    // and the message.
    const int result = gfx::GraphResult();
    if (result != gfx::grOk) StartFailure("Graphics error: " + gfx::GraphErrorMsg(result));
}

}  // namespace

std::string NumStr(int32_t n) { return std::to_string(n); }

// Pads to two digits: 7 gives "07" and 12 gives "12". Nothing is cut off, so 123 stays "123".
std::string NumStr2(uint16_t n) {
    if (n > 9) return NumStr(n);
    return "0" + NumStr(n);
}

// A count of 5 gives 69, which is 'E'.
char LastDrive() { return static_cast<char>(dos::LastDriveCount() + 64); }

void SetColors() {
    // colour index, its DAC register, red, green, blue
    static const uint8_t kColours[16][5] = {
        {0, 0, 0, 0, 0},     {1, 1, 63, 63, 63},   {2, 2, 33, 33, 33},   {3, 3, 9, 27, 0},
        {4, 4, 0, 15, 40},   {5, 5, 58, 30, 0},    {6, 20, 0, 0, 60},    {7, 7, 21, 43, 13},
        {8, 56, 50, 30, 60}, {9, 57, 13, 48, 63},  {10, 58, 25, 25, 25}, {11, 59, 44, 44, 44},
        {12, 60, 63, 45, 63}, {13, 61, 52, 0, 0},  {14, 62, 55, 55, 55}, {15, 63, 60, 60, 0},
    };
    // The table is laid out by DAC register, three bytes each, not by colour index. Colour 6 sits
    // in register 20, so its red, green and blue go to bytes 60, 61 and 62. Levels run from 0 to
    // 63, and registers not listed become black.
    uint8_t table[768] = {};
    for (const auto& c : kColours) {
        table[3 * c[1]] = c[2];
        table[3 * c[1] + 1] = c[3];
        table[3 * c[1] + 2] = c[4];
    }
    gfx::SetDACBlock(0, 256, table);
}

void QuitShell() {
    HideMouse();
    input::FlushKeys();
    gfx::CloseGraph();
    proc::ExitProgram(lblock::kExitQuit);
}

void ResetShellState() {
    OPTIONS = OPTIONS2 = 0;
    OneColumn = DateWindow = EuropeanDate = MouseJumps = ExplodeWindows = false;
    InstallDir.clear();
    LastDriveLetter = 'E';
    MouseX = MouseY = Buttons = 0;
    ClickedIndex = 0;
    // No hour, minute or second can read 99.
    LastHour = LastMinute = LastSecond = "99";
    EscHit = RetryWanted = Aborted = FullView = ArcOpened = false;
    ArcName.clear();
    Has4DOS = EmptyConfirmed = false;
    InputLine.clear();
    SavedLabel.clear();
    BlockMouseX = BlockMouseY = BlockCount = 0;
    LauncherSeg = nullptr;
    LauncherPresent = false;

    // Entries and Marks are cleared over their full length, not just up to Count, so nothing of an
    // earlier run remains behind a shorter list.
    for (auto& e : Entries) e = DirEntry{};
    for (auto& m : Marks) m = 0;
    Count = DirCount = MarkedCount = 0;
    MarkedBytes = ListedBytes = FreeBytes = 0;
    TopIndex = 1;
    SortOrder = 1;
    DirsOnly = false;
    FileMask = "*.*";
    CurrentDir.clear();
    VolumeLabel.clear();
    ListDrawHeld = ListRedrawPending = false;
}

int ShellMain() {

    if (!MouseInit()) StartFailure("No mouse detected");

    // Must come before the reads below: it sets LauncherSeg, with or without a launcher.
    AttachLauncher();
    const uint8_t* seg = LauncherSeg;
    BlockMouseX = lblock::Get16(seg, lblock::kBlockMouseX);
    BlockMouseY = lblock::Get16(seg, lblock::kBlockMouseY);
    BlockCount = lblock::Get16(seg, lblock::kBlockCount);
    OPTIONS = seg[lblock::kOptions];

    if (OPTIONS & opt::kWaitButton) {
        WaitInTextMode();
        // The request is good for one wait. It is cleared here so that OPTIONS does not carry it
        // any further.
        OPTIONS &= ~opt::kWaitButton;
    }
    OPTIONS2 = seg[lblock::kOptions2];

    EnterGraphics();
    SetColors();
    input::FlushKeys();

    LastDriveLetter = LastDrive();
    // The drive row starts at x 110 with 25 pixels a button, so the 21 drives up to 'U' end at x
    // 635, just inside the 640 pixels of the screen.
    if (LastDriveLetter > 'U') LastDriveLetter = 'U';
    SetMouseXRange(0, 630);
    SetMouseYRange(0, 470);

    SortOrder = OPTIONS & opt::kSortMask;
    LastHour = LastMinute = LastSecond = "99";
    MarkedCount = 0;
    MarkedBytes = 0;
    InstallDir = ReadInstallDir(ThePatchBlock());
    OneColumn = OPTIONS & opt::kOneColumn;
    DateWindow = OPTIONS & opt::kDateWindow;
    EuropeanDate = OPTIONS & opt::kEuropeanDate;
    MouseJumps = OPTIONS2 & opt::kMouseJumps;
    ExplodeWindows = OPTIONS2 & opt::kExplodeWindows;

    dos::Erase("C:\\KOV.DAT");  // the list file of archive packing; errors do not matter

    DrawScreen();

    FileMask = "*.*";
    DirsOnly = false;
    ReadDirectory(false);
    // ReadDirectory goes first, and the label is then read for the drive in CurrentDir, or for C
    // when that is empty.
    ReadVolumeLabel(CurrentDir.empty() ? 'C' : CurrentDir[0]);

    // The saved top entry can be fitted to the list only now that Count is known.
    TopIndex = static_cast<uint16_t>(RestoreTopIndex(seg[lblock::kBlockTop], Count));
    // Marks belong to positions in the list, so they come back only when it is as long as before.
    // With 40 entries at the hand-over and 41 now, they are dropped. This precedes ShowDirectory,
    // so that restored marks are in place when the list is drawn.
    if (BlockCount == Count && lblock::Get16(seg, lblock::kBlockMarked) != 0) RestoreMarks();
    ShowDirectory(TopIndex);
    SetMousePos(BlockMouseX, BlockMouseY);

    RetryWanted = FullView = ArcOpened = EscHit = false;
    ShowMouse();
    Buttons = 0;
    Has4DOS = dos::GetEnv("COMSPEC").find("4DOS") != std::string::npos;

    MainLoop();
}
