// The line editor: a framed window with a prompt, one line of text that
// scrolls sideways, an underscore cursor and the insert/overwrite mode line.
// The key logic (EditKey) only changes the state and lists what it redraws;
// EditLine reads the keys and carries out that list on the screen.

#include "shell/ui/edit_line.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos.h"

#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

constexpr unsigned char kBackspace = 8, kEnter = 13, kEsc = 27, kCtrlC = 3;
constexpr unsigned char kHome = 71, kLeft = 75, kRight = 77, kEnd = 79, kIns = 82, kDel = 83,
                        kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;

constexpr int kPromptMax = 50;

int Len(const EditState& s) { return static_cast<int>(s.text.size()); }
int Column(const EditState& s) { return s.cursor - s.viewStart; }

void Add(std::vector<EditOp>& ops, EditOp::Kind kind, int col) {
    ops.push_back(EditOp{kind, col, 0, 0});
}

void AddChars(std::vector<EditOp>& ops, int first, int last, int col) {
    ops.push_back(EditOp{EditOp::DrawChars, col, first, last});
}

void Shift(EditState& s, int by) {
    s.viewStart += by;
    s.viewEnd += by;
    s.cursor += by;
}

void Backspace(EditState& s, std::vector<EditOp>& ops) {
    if (s.viewStart > 1) {
        // The text right of the cursor stays where it is; the hidden text
        // comes in from the left.
        Shift(s, -1);
        s.text.erase(s.cursor - 1, 1);
        int k = Column(s);
        if (k > 0) {
            Add(ops, EditOp::EraseInputRowLeftOf, k);
            AddChars(ops, s.viewStart, s.cursor - 1, 0);
        }
    } else if (s.cursor > 1) {
        s.cursor--;
        s.text.erase(s.cursor - 1, 1);
        int k = Column(s);
        Add(ops, EditOp::EraseInputCursorRowsFrom, k);
        ops.push_back(EditViewFrom(s, k));
        Add(ops, EditOp::DrawMark, k);
    }
}

void Home(EditState& s, std::vector<EditOp>& ops) {
    Add(ops, EditOp::EraseMark, Column(s));
    s.cursor = 1;
    if (s.viewStart > 1) {
        s.viewStart = 1;
        s.viewEnd = s.W;
        Add(ops, EditOp::EraseInputCursorRowsFrom, 0);
        ops.push_back(EditViewFrom(s, 0));
    }
    Add(ops, EditOp::DrawMark, 0);
}

void Left(EditState& s, std::vector<EditOp>& ops) {
    int k = Column(s);
    if (k <= 0) {
        if (s.cursor > 1) {
            Shift(s, -1);
            Add(ops, EditOp::EraseInputRowFrom, 0);
            ops.push_back(EditViewFrom(s, 0));
        }
        return;
    }
    Add(ops, EditOp::EraseMark, k);
    s.cursor--;
    Add(ops, EditOp::DrawMark, k - 1);
}

void Right(EditState& s, std::vector<EditOp>& ops) {
    if (s.cursor >= Len(s) + 1) return;
    if (s.cursor >= s.viewEnd) {
        Shift(s, 1);
        Add(ops, EditOp::EraseInputRowFrom, 0);
        ops.push_back(EditViewFrom(s, 0));
        return;
    }
    int k = Column(s);
    Add(ops, EditOp::EraseMark, k);
    s.cursor++;
    Add(ops, EditOp::DrawMark, k + 1);
}

void End(EditState& s, std::vector<EditOp>& ops) {
    int len = Len(s);
    if (len > s.W) {
        s.viewStart = len - s.W + 2;
        s.viewEnd = len + 1;
        s.cursor = len + 1;
        Add(ops, EditOp::EraseInputCursorRowsFrom, 0);
        AddChars(ops, s.viewStart, len, 0);
        Add(ops, EditOp::DrawMark, s.W - 1);
    } else {
        Add(ops, EditOp::EraseMark, Column(s));
        s.cursor = len + 1;
        Add(ops, EditOp::DrawMark, Column(s));
    }
}

void Delete(EditState& s, std::vector<EditOp>& ops) {
    if (s.cursor > Len(s)) return;
    s.text.erase(s.cursor - 1, 1);
    int k = Column(s);
    Add(ops, EditOp::EraseInputRowFrom, k);
    ops.push_back(EditViewFrom(s, k));
}

void DeleteToEnd(EditState& s, std::vector<EditOp>& ops) {
    if (s.cursor > Len(s)) return;
    s.text.resize(s.cursor - 1);
    Add(ops, EditOp::EraseInputRowFrom, Column(s));
}

// A jump of 10 characters, not a word.
void JumpLeft(EditState& s, std::vector<EditOp>& ops) {
    if (s.viewStart > 10) {
        Shift(s, -10);
        Add(ops, EditOp::EraseInputRowFrom, 0);
        ops.push_back(EditViewFrom(s, 0));
        return;
    }
    int target = s.cursor <= 10 ? 1 : s.cursor - 10;
    if (s.viewStart == 1) {
        Add(ops, EditOp::EraseMark, Column(s));
        s.cursor = target;
        Add(ops, EditOp::DrawMark, Column(s));
        return;
    }
    s.viewStart = 1;
    s.viewEnd = s.W;
    s.cursor = target;
    Add(ops, EditOp::EraseInputCursorRowsFrom, 0);
    ops.push_back(EditViewFrom(s, 0));
    Add(ops, EditOp::DrawMark, Column(s));
}

// A jump of 10 characters to the right, never beyond the end of the text.
void JumpRight(EditState& s, std::vector<EditOp>& ops) {
    int len = Len(s);
    int target = len - s.cursor >= 9 ? s.cursor + 10 : len + 1;
    if (len <= s.W || s.viewEnd - s.cursor >= 10) {
        // Inside the view. After deletions in a scrolled line the view may
        // reach past the text: the target then stops the jump at the end.
        Add(ops, EditOp::EraseMark, Column(s));
        s.cursor = target;
        Add(ops, EditOp::DrawMark, Column(s));
    } else if (len + 1 - s.viewEnd >= 10) {
        Shift(s, 10);
        Add(ops, EditOp::EraseInputRowFrom, 0);
        ops.push_back(EditViewFrom(s, 0));
    } else {
        s.cursor = target;
        s.viewStart += len + 1 - s.viewEnd;
        s.viewEnd = len + 1;
        Add(ops, EditOp::EraseInputCursorRowsFrom, 0);
        ops.push_back(EditViewFrom(s, 0));
        Add(ops, EditOp::DrawMark, Column(s));
    }
}

// The character at the cursor was set in place: redraw its cell and step right.
void StepAfterCell(EditState& s, int k, std::vector<EditOp>& ops) {
    Add(ops, EditOp::EraseCell, k);
    AddChars(ops, s.cursor, s.cursor, k);
    s.cursor++;
    Add(ops, EditOp::DrawMark, k + 1);
}

// Step right from the last column: the view scrolls by one and is redrawn.
void StepScrolled(EditState& s, std::vector<EditOp>& ops) {
    s.viewStart++;
    s.viewEnd++;
    Add(ops, EditOp::EraseInputCursorRowsFrom, 0);
    ops.push_back(EditViewFrom(s, 0));
    s.cursor++;
    Add(ops, EditOp::DrawMark, Column(s));
}

void Type(EditState& s, unsigned char c, std::vector<EditOp>& ops) {
    int len = Len(s);
    int k = Column(s);
    char ch = static_cast<char>(c);
    if (s.cursor >= len + 1) {
        // A full text takes no more characters; text and view stay.
        if (len >= kEditMaxLen) return;
        s.text.push_back(ch);
        if (s.cursor < s.viewEnd)
            StepAfterCell(s, k, ops);
        else
            StepScrolled(s, ops);
        return;
    }
    if (s.insert) {
        s.text.insert(s.text.begin() + (s.cursor - 1), ch);
        // In a full text the last character falls off.
        if (Len(s) > kEditMaxLen) s.text.resize(kEditMaxLen);
        if (s.cursor < s.viewEnd) {
            Add(ops, EditOp::EraseInputCursorRowsFrom, k);
            ops.push_back(EditViewFrom(s, k));
            s.cursor++;
            Add(ops, EditOp::DrawMark, k + 1);
        } else {
            StepScrolled(s, ops);
        }
        return;
    }
    s.text[s.cursor - 1] = ch;
    if (s.cursor < s.viewEnd)
        StepAfterCell(s, k, ops);
    else
        StepScrolled(s, ops);
}

const char* ModeText(bool insert) { return insert ? "Insert Mode" : "Overwrite Mode"; }

// Carries out the redraw list of one key on the window at (x, y).
void DrawOps(int x, int y, int width, const EditState& s, const std::vector<EditOp>& ops) {
    auto colX = [x](int k) { return x + 13 + 8 * k; };
    for (const EditOp& op : ops) {
        switch (op.kind) {
            case EditOp::EraseInputRowFrom:
                gfx::Bar(colX(op.col), y + 30, x + width - 6, y + 38);
                break;
            case EditOp::EraseInputCursorRowsFrom:
                gfx::Bar(colX(op.col), y + 30, x + width - 6, y + 42);
                break;
            case EditOp::EraseInputRowLeftOf:
                gfx::Bar(x + 13, y + 30, x + 12 + 8 * op.col, y + 38);
                break;
            case EditOp::EraseCell:
                gfx::Bar(colX(op.col), y + 30, x + 20 + 8 * op.col, y + 42);
                break;
            case EditOp::EraseMark:
                gfx::Bar(colX(op.col), y + 39, x + 20 + 8 * op.col, y + 42);
                break;
            case EditOp::EraseModeLine:
                gfx::Bar(x + 13, y + 50, x + width - 6, y + 58);
                break;
            case EditOp::DrawChars:
                if (op.first >= 1 && op.first <= op.last)
                    gfx::OutTextXY(colX(op.col), y + 30,
                                   std::string_view(s.text).substr(op.first - 1,
                                                                   op.last - op.first + 1));
                break;
            case EditOp::DrawMark:
                gfx::OutTextXY(colX(op.col), y + 33, "_");
                break;
            case EditOp::DrawModeText:
                gfx::SetColor(0);
                gfx::OutTextXY(x + 13, y + 50, ModeText(s.insert));
                gfx::SetColor(1);
                break;
        }
    }
}

}  // namespace

EditState EditStart(int width, const std::string& initial, bool insert) {
    EditState s;
    s.W = (width - 28) / 8;
    s.text = initial.substr(0, kEditMaxLen);
    s.cursor = 1;
    s.viewStart = 1;
    s.viewEnd = s.W;
    s.insert = insert;
    return s;
}

EditOp EditViewFrom(const EditState& s, int k) {
    return EditOp{EditOp::DrawChars, k, s.viewStart + k, std::min(s.viewEnd, Len(s))};
}

EditEnd EditKey(EditState& s, unsigned char ch, unsigned char scan, std::vector<EditOp>& ops) {
    if (ch == 0) {
        switch (scan) {
            case kHome: Home(s, ops); break;
            case kLeft: Left(s, ops); break;
            case kRight: Right(s, ops); break;
            case kEnd: End(s, ops); break;
            case kIns:
                s.insert = !s.insert;
                Add(ops, EditOp::EraseModeLine, 0);
                Add(ops, EditOp::DrawModeText, 0);
                break;
            case kDel: Delete(s, ops); break;
            case kCtrlLeft: JumpLeft(s, ops); break;
            case kCtrlRight: JumpRight(s, ops); break;
            case kCtrlEnd: DeleteToEnd(s, ops); break;
            default: break;  // no meaning here
        }
        return EditEnd::None;
    }
    switch (ch) {
        case kEsc:
            s.text.clear();
            return EditEnd::Esc;
        case kEnter:
            return EditEnd::Enter;
        case kBackspace:
            Backspace(s, ops);
            return EditEnd::None;
        case kCtrlC:
            return EditEnd::None;  // Ctrl-C and Ctrl-Break mean nothing here
        default:
            Type(s, ch, ops);
            return EditEnd::None;
    }
}

void EditLine(int x, int y, int width, const std::string& prompt, const std::string& initial,
              std::string& result) {
    // Copies first: the caller may pass the result variable as the initial text.
    const std::string shownPrompt = prompt.substr(0, kPromptMax);
    const std::string start = initial;

    HideMouse();
    EmptyConfirmed = false;
    input::FlushKeys();

    std::vector<uint8_t> saved(gfx::ImageSize(x, y, x + width, y + 70));
    gfx::GetImage(x, y, x + width, y + 70, saved.data());

    OpenWindow(x, y, x + width, y + 70, 8);
    // Erasing fills with the window's interior colour, as the window left it.
    gfx::SetFillStyle(gfx::SolidFill, 8);
    gfx::SetColor(1);
    gfx::OutTextXY(x + 13, y + 12, shownPrompt);
    gfx::OutTextXY(x + 13, y + 33, "_");

    EditState s = EditStart(width, start, (input::ShiftFlags() & 0x80) != 0);
    DrawOps(x, y, width, s, {EditViewFrom(s, 0), EditOp{EditOp::DrawModeText, 0, 0, 0}});

    std::vector<EditOp> ops;
    EditEnd end = EditEnd::None;
    while (end == EditEnd::None) {
        unsigned char ch = input::ReadKey();
        unsigned char scan = ch == 0 ? input::ReadKey() : 0;
        ops.clear();
        end = EditKey(s, ch, scan, ops);
        DrawOps(x, y, width, s, ops);
    }
    result = s.text;
    if (end == EditEnd::Enter && result.empty()) EmptyConfirmed = true;
    // What the user did to the disks while typing is seen afterwards.
    dos::FolderRunRefresh();

    gfx::PutImage(x, y, saved.data(), gfx::NormalPut);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}
