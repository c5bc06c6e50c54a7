/*
 * Draws raised buttons and framed windows, and runs pop-ups that wait for a click or ESC. A pop-up
 * saves the screen under it, opens its window, polls the mouse, and puts the saved piece back,
 * which may in turn draw a file list that was owed. The waits depend on the globals EscHit and
 * Buttons, so these are cleared before a new wait starts. Windows and buttons leave their own fill
 * and text settings behind unless LeaveDefaults is called.
 */
#include "shell/ui/widgets.h"

#include <array>
#include <cstdlib>
#include <initializer_list>

#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/core/patch_block_use.h"
#include "shell/ui/mouse.h"
#include "shell/ui/screen_hold.h"

namespace {

void LeaveDefaults() {
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
}

std::string ButtonLabel(const std::string& label) { return label.substr(0, 12); }

void Lines(int color, std::initializer_list<std::array<int, 4>> lines) {
    gfx::SetColor(color);
    for (const auto& l : lines) gfx::Line(l[0], l[1], l[2], l[3]);
}

}  // namespace

// The bevel is color 14 at the top and left, then color 10 at the bottom and right, which wins the
// two corners they share. The extra 2 in the label's height puts it one pixel below the middle:
// rows 100 to 125 give 113 instead of 112.
void DrawButton(int x1, int y1, int x2, int y2, const std::string& label, int face, int text) {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, face);
    gfx::Bar(x1, y1, x2, y2);
    Lines(14, {{x1 + 1, y1 + 1, x2 - 1, y1 + 1},
               {x1 + 2, y1 + 2, x2 - 2, y1 + 2},
               {x1 + 1, y1 + 1, x1 + 1, y2 - 1},
               {x1 + 2, y1 + 2, x1 + 2, y2 - 2}});
    Lines(10, {{x1 + 1, y2 - 1, x2 - 1, y2 - 1},
               {x1 + 2, y2 - 2, x2 - 2, y2 - 2},
               {x2 - 1, y1 + 1, x2 - 1, y2 - 1},
               {x2 - 2, y1 + 2, x2 - 2, y2 - 2}});
    gfx::SetColor(0);
    gfx::Rectangle(x1, y1, x2, y2);
    gfx::SetColor(text);
    gfx::SetTextJustify(gfx::CenterText, gfx::CenterText);
    gfx::OutTextXY((x1 + x2) / 2, (y1 + y2 + 2) / 2, ButtonLabel(label));
    LeaveDefaults();
    ShowMouse();
}

// Draws the button sunken, with the label moved one pixel right and down, waits for the release
// and draws it raised again. If EscHit is set on entry, the flag is used up here and there is no
// wait.
void PressButton(int x1, int y1, int x2, int y2, const std::string& label, int face, int text) {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, face);
    gfx::Bar(x1, y1, x2, y2);
    gfx::SetColor(0);
    gfx::Rectangle(x1, y1, x2, y2);
    Lines(10, {{x1 + 1, y1 + 1, x2 - 1, y1 + 1}, {x1 + 1, y2 - 1, x1 + 1, y1 + 1}});
    gfx::SetColor(text);
    gfx::SetTextJustify(gfx::CenterText, gfx::CenterText);
    gfx::OutTextXY((x1 + x2) / 2 + 1, (y1 + y2 + 2) / 2 + 1, ButtonLabel(label));
    ShowMouse();
    if (EscHit) {
        EscHit = false;
    } else {
        // Starting b at 1 makes the loop poll at least once. The scratch variables keep the
        // caller's click position.
        int x = 0, y = 0, b = 1;
        while (b != 0) PollMouse(x, y, b);
    }
    DrawButton(x1, y1, x2, y2, label, face, text);
    LeaveDefaults();
}

// Drive 1 is "A:", since 64 + 1 is the code of 'A'.
void DrawDriveButton(int x, int y, int n) {
    Lines(14, {{x + 1, y + 1, x + 23, y + 1}, {x + 1, y + 1, x + 1, y + 12}, {x + 2, y + 1, x + 2, y + 11}});
    gfx::SetColor(0);
    gfx::Rectangle(x, y, x + 25, y + 14);
    Lines(10, {{x + 1, y + 13, x + 24, y + 13}, {x + 24, y + 1, x + 24, y + 13}, {x + 23, y + 2, x + 23, y + 12}});
    gfx::SetColor(15);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    const char text[3] = {static_cast<char>(64 + n), ':', 0};
    gfx::OutTextXY(x + 6, y + 4, text);
}

// With 'D' (68) as the last letter this draws four buttons at x 110, 135, 160 and 185. Each spans
// 26 columns, so neighbors share a border column.
void DrawDriveButtons() {
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    for (int n = 1; n <= LastDriveLetter - 64; ++n) DrawDriveButton(110 + 25 * (n - 1), 23, n);
}

// A step is a twentieth of half the size, so step 18 reaches about nine tenths of the window. For
// x1 100 and x2 300 the center is 200 and the step 5, which gives 110 to 290 at k 18. A half size
// under 20 truncates to a step of 0 and the rectangle stays a line.
void ExplodeRect(int x1, int y1, int x2, int y2, int k, int& rx1, int& ry1, int& rx2, int& ry2) {
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const int hx = (cx - x1) / 20, hy = (cy - y1) / 20;
    rx1 = cx - k * hx;
    ry1 = cy - k * hy;
    rx2 = cx + k * hx;
    ry2 = cy + k * hy;
}

void OpenWindow(int x1, int y1, int x2, int y2, int c) {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, c);
    if (ExplodeWindows) {
        const int speed = SPEED();
        for (int k = 1; k <= 18; ++k) {
            int rx1, ry1, rx2, ry2;
            ExplodeRect(x1, y1, x2, y2, k, rx1, ry1, rx2, ry2);
            gfx::Bar(rx1, ry1, rx2, ry2);
            input::Delay(speed);
        }
    }
    gfx::SetFillStyle(gfx::SolidFill, 1);
    // The second Bar is inset four pixels further than this one, which leaves a rim of color 1
    // four pixels wide. The outermost pixel line is not filled.
    gfx::Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    gfx::SetFillStyle(gfx::SolidFill, c);
    gfx::Bar(x1 + 5, y1 + 5, x2 - 5, y2 - 5);

    gfx::SetColor(0);
    // The four L-shaped corner pieces: the top-left one, mirrored by (sx, sy).
    const int corners[4][4] = {{x1, y1, 1, 1}, {x2, y1, -1, 1}, {x1, y2, 1, -1}, {x2, y2, -1, -1}};
    for (const auto& k : corners) {
        const int x = k[0], y = k[1], sx = k[2], sy = k[3];
        // For the top-left corner at (10, 10) the outline runs (10, 10), (25, 10), (25, 15), (15,
        // 15), (15, 25), (10, 25) and back. A sign of -1 turns the arms inward from the other
        // edges.
        const int px[7] = {x, x + 15 * sx, x + 15 * sx, x + 5 * sx, x + 5 * sx, x, x};
        const int py[7] = {y, y, y + 5 * sy, y + 5 * sy, y + 15 * sy, y + 15 * sy, y};
        for (int i = 0; i < 6; ++i) gfx::Line(px[i], py[i], px[i + 1], py[i + 1]);
    }
    // These lines bound the rim on both sides and start at 16, just past the corner arms of 15.
    gfx::Line(x1 + 16, y1 + 1, x2 - 16, y1 + 1);
    gfx::Line(x1 + 16, y1 + 4, x2 - 16, y1 + 4);
    gfx::Line(x1 + 16, y2 - 1, x2 - 16, y2 - 1);
    gfx::Line(x1 + 16, y2 - 4, x2 - 16, y2 - 4);
    gfx::Line(x1 + 1, y1 + 16, x1 + 1, y2 - 16);
    gfx::Line(x1 + 4, y1 + 16, x1 + 4, y2 - 16);
    gfx::Line(x2 - 1, y1 + 16, x2 - 1, y2 - 16);
    gfx::Line(x2 - 4, y1 + 16, x2 - 4, y2 - 16);
    gfx::SetColor(1);
    ShowMouse();
}

// Does not draw an owed list, unlike FreeScreen; the redraw stays pending. A moved-from object has
// neither hold nor image, so nothing is released twice.
SavedScreen::~SavedScreen() {
    if (hold != 0) ReleaseScreenArea(hold);
    std::free(image);
}

SavedScreen SaveScreen(int x1, int y1, int x2, int y2) {
    SavedScreen saved;
    saved.x = x1;
    saved.y = y1;
    saved.hold = HoldScreenArea(x1, y1, x2, y2);
    // Without memory the area is simply not put back afterwards.
    saved.image = std::malloc(gfx::ImageSize(x1, y1, x2, y2));
    if (saved.image) {
        // The cursor must be off the screen here, or it would be copied into the image and
        // reappear when that is put back.
        HideMouse();
        gfx::GetImage(x1, y1, x2, y2, saved.image);
        ShowMouse();
    }
    return saved;
}

void RestoreScreen(SavedScreen& saved) {
    if (saved.image) {
        HideMouse();
        gfx::PutImage(saved.x, saved.y, saved.image, gfx::NormalPut);
        ShowMouse();
    }
    // Must follow PutImage: FreeScreen may draw the list, and the old image would then wipe it
    // out.
    FreeScreen(saved);
}

void FreeScreen(SavedScreen& saved) {
    std::free(saved.image);
    // Clearing the pointer and the hold makes a second call, or the destructor, do nothing more.
    saved.image = nullptr;
    if (saved.hold != 0) {
        ReleaseScreenArea(saved.hold);
        saved.hold = 0;
        DrawOwedList();
    }
}

void PopupWindow(int x1, int y1, int x2, int y2, int windowColor, int textColor,
                 const std::string& text, int& outX, int& outY) {
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    SavedScreen saved = SaveScreen(x1, y1, x2, y2);
    OpenWindow(x1, y1, x2, y2, windowColor);
    gfx::SetColor(textColor);

    HideMouse();
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    const std::string all = text.substr(0, 255);
    int y = y1 + 15;
    size_t start = 0;
    for (;;) {
        const size_t hash = all.find('#', start);
        // After the last '#' the length wraps to a huge number, which substr takes as the rest of
        // the text.
        gfx::OutTextXY((x1 + x2) / 2, y, all.substr(start, hash - start));
        if (hash == std::string::npos) break;
        start = hash + 1;
        y += 15;
    }
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();

    Buttons = 0;
    EscHit = false;
    while (Buttons == 0 && !EscHit) PollMouse(outX, outY, Buttons);
    // After a click the button must come up first, so that the same press does not act on what
    // lies below. After ESC the flag stays set, which lets the caller tell the two apart.
    if (!EscHit) {
        int x = 0, yy = 0, b = 1;
        while (b != 0) PollMouse(x, yy, b);
    }
    RestoreScreen(saved);
    LeaveDefaults();
}
