// The Util window. The file is the only state: every Add and Delete is
// written to it at once, and nothing is kept between openings.

#include "shell/programs/util_window.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/programs/run_programs.h"
#include "shell/programs/text_lines.h"
#include "shell/programs/write_retry.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "shell/ui/screen_hold.h"
#include "shell/ui/widgets.h"

namespace {

constexpr size_t kMaxLine = 255;

std::string UtilPath() { return InstallDir + "KOV_UTIL.DAT"; }
std::string NewPath() { return InstallDir + "KOV_UTIL.NEW"; }

struct UtilState {
    int n = 0;        // lines of the file
    int m = 0;        // line count the window height was last taken from
    int top = 1;      // first line of the page
};

// The file is read afresh for each use, and only the lines in use are kept
// (a page, or the one line chosen), so a file of any length costs no more
// memory than a short one. A file that cannot be read counts as empty.
int CountUtilLines() {
    int n = 0;
    CountTextLines(UtilPath(), n);
    return n;
}

std::vector<std::string> ReadUtilLines(int first, int count) {
    std::vector<std::string> lines;
    ReadTextLineRange(UtilPath(), first, count, lines, kMaxLine);
    return lines;
}

void OpenUtilWindow(int m) { OpenWindow(75, 40, 455, UtilWindowBottom(m), 6); }

void DrawPagingButton(bool shown, int x1, int x2, const char* label) {
    if (shown) {
        DrawButton(x1, 10, x2, 37, label, 6, 1);
        return;
    }
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(x1, 10, x2, 37);
    ShowMouse();
}

void DrawPage(const UtilState& s) {
    const std::vector<std::string> lines = ReadUtilLines(s.top, kUtilPageLines);
    HideMouse();
    gfx::SetColor(1);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    for (size_t i = 0; i < lines.size(); ++i)
        gfx::OutTextXY(90, 55 + 13 * static_cast<int>(i), UtilLineText(lines[i]));
    DrawPagingButton(s.top > 1, 74, 117, "PgUp");
    DrawPagingButton(s.n >= s.top + kUtilPageLines, 117, 160, "PgDn");
    ShowMouse();
}

void AddLine(UtilState& s) {
    PressButton(250, 13, 350, 33, "Add line", 6, 1);
    EditLine(100, 150, 400, "Enter the line to add to the \"Util\" window :", "", InputLine);
    if (InputLine.empty()) return;
    if (!WriteWithRetry([] { return AppendTextLine(UtilPath(), InputLine); })) return;
    s.n += 1;
    s.m = s.n;
    OpenUtilWindow(s.m);
    DrawPage(s);
}

// Writes every line but line k to KOV_UTIL.NEW and puts it in the place of
// KOV_UTIL.DAT. The old file is erased only once the new one is complete,
// so a failure leaves it as it was.
uint16_t RemoveLine(int k) {
    int n = 0;
    if (uint16_t rc = CountTextLines(UtilPath(), n)) return rc;
    if (k < 1 || k > n) return dos::errOk;
    if (uint16_t rc = CopyTextLinesWithout(UtilPath(), NewPath(), k, kMaxLine)) {
        dos::Erase(NewPath());
        return rc;
    }
    if (uint16_t rc = dos::Erase(UtilPath())) {
        dos::Erase(NewPath());
        return rc;
    }
    return dos::Rename(NewPath(), UtilPath());
}

void DeleteLine(UtilState& s) {
    PressButton(350, 13, 450, 33, "Delete line", 6, 1);
    if (s.n == 0) {
        MessageBox(100, 250, 300, 300, "No lines to delete");
        return;
    }
    SavedScreen saved = SaveScreen(475, 150, 625, 230);
    OpenWindow(475, 150, 625, 230, 13);
    HideMouse();
    gfx::SetColor(1);
    gfx::OutTextXY(495, 170, "Click on the");
    gfx::OutTextXY(495, 185, "line you want");
    gfx::OutTextXY(495, 200, "to delete");
    ShowMouse();

    int x = 0, y = 0, b = 0;
    EscHit = false;
    while (b == 0 && !EscHit) PollMouse(x, y, b);
    if (EscHit) {
        EscHit = false;
        RestoreScreen(saved);
        return;
    }
    WaitForRelease();
    const int k = UtilLineAt(x, y, s.n, s.top);
    if (k == 0 || k > s.n) {
        EscHit = false;
        RestoreScreen(saved);
        return;
    }
    RestoreScreen(saved);
    if (!WriteWithRetry([k] { return RemoveLine(k); })) return;
    s.n -= 1;
    OpenUtilWindow(s.n >= kUtilPageLines ? s.n : s.m);
    if (s.n == kUtilPageLines) s.top = 1;
    // A page left empty by the deletion gives way to the one before it.
    if (s.top > s.n && s.top > 1) s.top -= kUtilPageLines;
    DrawPage(s);
}

}  // namespace

int UtilWindowBottom(int m) { return m >= kUtilPageLines ? 469 : 13 * m + 63; }

std::string UtilLineText(const std::string& line) {
    if (line.size() <= 43) return line;
    return line.substr(0, 42) + "\xAF";
}

int UtilLineAt(int x, int y, int n, int top) {
    if (!(x > 89 && x < 456 && y > 52 && y < 13 * n + 64 && y < 467)) return 0;
    return (y - 53) / 13 + top;
}

void UtilWindow() {
    // A missing file is created empty, so that Add has something to add to.
    int handle = -1;
    if (dos::Open(UtilPath(), dos::omRead, handle) == dos::errOk) {
        dos::Close(handle);
    } else if (dos::Create(UtilPath(), 0, handle) == dos::errOk) {
        dos::Close(handle);
    }
    UtilState s;
    s.n = CountUtilLines();
    s.m = s.n;

    // The window saves nothing under it: while it is up, keys change the
    // table only, and the list is drawn again once it has gone.
    ListHold held(10, 10, 630, 469);
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(10, 10, 630, 40);
    OpenUtilWindow(s.m);
    DrawButton(250, 13, 350, 33, "Add line", 6, 1);
    DrawButton(350, 13, 450, 33, "Delete line", 6, 1);
    ShowMouse();
    s.top = 1;
    DrawPage(s);

    int chosen = 0;
    for (;;) {
        EscHit = false;
        int x = 0, y = 0, b = 0;
        while (b == 0 && !EscHit) PollMouse(x, y, b);
        if (EscHit) {
            EscHit = false;
            break;
        }
        if (x > 249 && x < 451 && y > 12 && y < 34) {
            if (x <= 350)
                AddLine(s);
            else
                DeleteLine(s);
            continue;
        }
        if (x > 116 && x < 161 && y > 9 && y < 38 && s.n > s.top + kUtilPageLines - 1) {
            PressButton(117, 10, 160, 37, "PgDn", 6, 1);
            s.top += kUtilPageLines;
            OpenUtilWindow(kUtilPageLines);
            DrawPage(s);
            continue;
        }
        if (x > 73 && x < 117 && y > 9 && y < 38 && s.top > 1) {
            PressButton(74, 10, 117, 37, "PgUp", 6, 1);
            s.top -= kUtilPageLines;
            OpenUtilWindow(kUtilPageLines);
            DrawPage(s);
            continue;
        }
        WaitForRelease();
        const int k = UtilLineAt(x, y, s.n, s.top);
        if (k >= 1 && k <= s.n) chosen = k;
        break;
    }

    held.Release();
    DrawScreen();
    ShowDirectory(TopIndex);
    if (chosen == 0) return;
    const std::vector<std::string> lines = ReadUtilLines(chosen, 1);
    if (!lines.empty()) ExecCommand(lines[0]);
}
