// Marking entries: single toggles while dragging, All and None, marking by a
// search pattern, and the file of the marked names.
#include "shell/panel/marking.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/dos/files.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/screen_hold.h"
#include "shell/ui/widgets.h"

namespace {

constexpr int kRows = 39;

bool IsParent(int i) { return Entries[i].Name == ".."; }

char Drive() { return CurrentDir.empty() ? 'C' : CurrentDir[0]; }

// Where the marker of entry i is on the screen; false when its row is not
// shown.
bool MarkerPlace(int i, int& x, int& y) {
    const int first = TopIndex;
    if (i < first) return false;
    if (i <= first + kRows - 1) {
        x = 67;
        y = 42 + 11 * (i - first);
        return true;
    }
    if (OneColumn || i > first + 2 * kRows - 1) return false;
    x = 267;
    y = 42 + 11 * (i - first - kRows);
    return true;
}

// ">" for a marked entry, the erase bar for another.
void DrawMarker(int x, int y, bool marked) {
    if (marked) {
        gfx::SetColor(0);
        gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
        gfx::OutTextXY(x, y, ">");
    } else {
        gfx::SetFillStyle(gfx::SolidFill, 11);
        gfx::Bar(x, y, x + 7, y + 9);
    }
}

// The markers and figures after a change of many marks.
void ShowAllMarks() {
    RedrawMarkers();
    DrawMarkedFigures();
}

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Writes the marked names; returns the I/O result. A file that could not be
// written completely is erased again.
uint16_t WriteMarkedNames() {
    files::Text t;
    files::Assign(t, "MARKED.KOV");
    files::Rewrite(t);
    uint16_t code = files::IOResult();
    if (code != 0) return code;
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i)
        if (Marks[i] != 0) files::WriteLn(t, Entries[i].Name + Entries[i].Ext);
    files::Close(t);
    code = files::IOResult();
    if (code == 0) return 0;
    files::Close(t);  // still open when a write failed before the close
    files::IOResult();
    files::File f;
    files::Assign(f, "MARKED.KOV");
    files::Erase(f);
    files::IOResult();
    return code;
}

}  // namespace

void RecountMarks() {
    const char drive = Drive();
    int count = 0;
    int64_t bytes = 0;
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i) {
        if (Marks[i] == 0) continue;
        ++count;
        bytes += RoundUpToUnit(Entries[i].Size, drive);
    }
    MarkedCount = static_cast<uint16_t>(count);
    MarkedBytes = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

void ToggleMark(int i) {
    if (i < 1 || i > Count || IsParent(i)) return;
    Marks[i] = Marks[i] != 0 ? 0 : 1;
    // Counted afresh from the marks: the byte total is held at the largest
    // 32-bit value, which a running sum could not undo.
    RecountMarks();
    DrawMarkedFigures();
    int x = 0, y = 0;
    if (ListDrawHeld || !MarkerPlace(i, x, y)) return;
    HideMouse();
    DrawMarker(x, y, Marks[i] != 0);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

int DragEntryAt(int x, int y) {
    if (y < 40) return Count + 1;  // above the list: no entry
    const int row = std::min((y - 40) / 11, kRows - 1);
    if (!OneColumn && x >= 256) return TopIndex + row + kRows;
    return TopIndex + row;
}

void DragMarkFrom(int x, int y, int buttons) {
    int last = 0;
    while (buttons != 0) {
        const int i = DragEntryAt(x, y);
        if (i != last) {
            ToggleMark(i);
            last = i;
        }
        PollMouse(x, y, buttons);
    }
}

void DragMark() { DragMarkFrom(MouseX, MouseY, Buttons); }

void RedrawMarkers() {
    if (ListDrawHeld) {
        ListRedrawPending = true;
        return;
    }
    HideMouse();
    const int first = TopIndex;
    for (int i = first; i <= first + kRows - 1 && i <= Count; ++i)
        DrawMarker(67, 42 + 11 * (i - first), Marks[i] != 0);
    if (!OneColumn)
        for (int i = first + kRows; i <= first + 2 * kRows - 1 && i <= Count; ++i)
            DrawMarker(267, 42 + 11 * (i - first - kRows), Marks[i] != 0);
    gfx::SetColor(0);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

void MarkAll() {
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i)
        if (!IsParent(i)) Marks[i] = Marks[i] != 0 ? 0 : 1;
    RecountMarks();
    ShowAllMarks();
}

void MarkNone() {
    for (int i = 1; i <= kMaxEntries; ++i) Marks[i] = 0;
    MarkedCount = 0;
    MarkedBytes = 0;
    ShowAllMarks();
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
    if (pattern.empty()) return name.empty();
    if (!name.empty() && (pattern[0] == name[0] || pattern[0] == '?'))
        return MatchPattern(pattern.substr(1), name.substr(1));
    if (pattern[0] != '*') return false;
    // The next letter after the '*' is looked for once, at its first place in
    // the name; what lies between the '*' and that letter is not compared.
    const std::string rest = pattern.substr(1);
    const size_t k = rest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (k == std::string::npos) return true;
    const size_t k2 = name.find(rest[k]);
    if (k2 == std::string::npos) return false;
    return MatchPattern(rest.substr(1), name.substr(k2 + 1));
}

void ApplyMarkPattern(const std::string& text) {
    if (text.empty()) return;
    std::string p = UpperCase(text);
    if (p.find('.') == std::string::npos) p += '.';
    const size_t dot = p.find('.');
    const std::string namePart = p.substr(0, std::min<size_t>(dot, 8));
    const std::string extPart = p.substr(dot, 4);
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i) {
        if (IsParent(i)) continue;
        const DirEntry& e = Entries[i];
        if (MatchPattern(namePart, e.Name) && MatchPattern(extPart, e.Ext.empty() ? "." : e.Ext))
            Marks[i] = Marks[i] != 0 ? 0 : 1;
    }
    RecountMarks();
    DrawMarkedFigures();
    RedrawMarkers();
}

void MarkPattern() {
    EditLine(200, 300, 150, "Search pattern :", "", InputLine);
    ApplyMarkPattern(InputLine);
}

void WriteMarksFile() {
    for (;;) {
        const uint16_t code = WriteMarkedNames();
        if (code == 0) break;
        // Nothing was left on the disk: the marks stay for another try.
        ShowDosError(code);
        if (!RetryWanted) return;
    }
    DirsOnly = false;
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);
}

void MarkMenu() {
    if (MouseJumps) SetMousePos(245, 360);
    int x = 0, y = 0;
    PopupWindow(150, 320, 340, 403, 5, 1, "All#None#User specified#Write marks to file", x, y);
    if (!EscHit && x > 155 && x < 335) {
        if (y > 331 && y < 347)
            MarkAll();
        else if (y > 346 && y < 362)
            MarkNone();
        else if (y > 361 && y < 377)
            MarkPattern();
        else if (y > 376 && y < 392)
            WriteMarksFile();
    }
    EscHit = false;
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}
