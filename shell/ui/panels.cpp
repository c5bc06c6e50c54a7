/*
 * Paints the fixed parts of the 640 by 480 screen and the information windows down its right side.
 * DrawScreen fills the background and frame first and then calls the other routines, which paint
 * their own rectangles over it, so that order has to stay. Color, fill, font and justification are
 * global state of the graphics library and carry over from one routine to the next. A routine that
 * switches to the small font therefore puts the default font back before it returns.
 */
#include "shell/ui/panels.h"

#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/dispatch.h"
#include "shell/core/globals.h"
#include "shell/core/shell_main.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

void DrawScreen() {
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(0, 0, 639, 479);
    gfx::SetColor(0);
    // The top and left edges in color 0 and the bottom and right ones in color 1 make a bevel two
    // pixels thick. The inner line of each pair is one pixel shorter at both ends, which mitres
    // the corners.
    gfx::Line(3, 3, 636, 3);
    gfx::Line(4, 4, 635, 4);
    gfx::Line(3, 3, 3, 476);
    gfx::Line(4, 4, 4, 475);
    gfx::SetColor(1);
    gfx::Line(4, 476, 636, 476);
    gfx::Line(5, 475, 635, 475);
    gfx::Line(636, 4, 636, 476);
    gfx::Line(635, 5, 635, 475);

    DrawCommandBar();

    OpenWindow(460, 42, 625, 200, 2);
    gfx::SetColor(1);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::OutTextXY(475, 57, "Volume is :");
    gfx::OutTextXY(475, 90, "DIRECTORY :");
    gfx::OutTextXY(475, 155, "MARKED :");
    gfx::SetTextJustify(gfx::RightText, gfx::TopText);
    // The four-letter words carry a trailing blank, so that right-justified at 610 they start in
    // the same column as "files".
    gfx::SetColor(15);
    gfx::OutTextXY(610, 105, "dirs ");
    gfx::OutTextXY(610, 115, "files");
    gfx::OutTextXY(610, 125, "used ");
    gfx::OutTextXY(610, 135, "free ");
    gfx::OutTextXY(610, 170, "files");
    gfx::OutTextXY(610, 180, "bytes");
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);

    ShowVersion();
    ShowHelp();
    // With the flag off, ShowDateWindow would just repaint the background that the first Bar has
    // already laid here.
    if (DateWindow) ShowDateWindow();
    ShowMouse();
}

// Draws one blank button, copies it off the screen and stamps it once per command. A button covers
// rows 42 to 67 and the step is 25, so the next starts at row 67 and shares the border line.
void DrawCommandBar() {
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::Bar(19, 42, 61, 67);
    gfx::SetColor(14);
    gfx::Line(20, 43, 60, 43);
    gfx::Line(21, 44, 59, 44);
    gfx::Line(20, 43, 20, 66);
    gfx::Line(21, 44, 21, 65);
    gfx::SetColor(0);
    gfx::Rectangle(19, 42, 61, 67);
    gfx::SetColor(10);
    gfx::Line(60, 43, 60, 66);
    gfx::Line(59, 44, 59, 65);
    gfx::Line(20, 66, 60, 66);
    gfx::Line(21, 65, 59, 65);

    // Without memory the single blank button stays on the screen and no labels are drawn.
    void* blank = std::malloc(gfx::ImageSize(19, 42, 61, 67));
    if (blank) {
        gfx::GetImage(19, 42, 61, 67, blank);
        for (int k = 0; k < kCommandCount; ++k)
            DrawCommandButton(blank, 19, 42 + 25 * k, CommandLabels[k]);
        std::free(blank);
    }
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

// The label is centered on the fixed column 40, the middle of a button at x 19, and cut to ten
// characters. Text stays centered on return; DrawCommandBar resets that after its loop.
void DrawCommandButton(const void* blankImage, int x, int y, const char* label) {
    gfx::PutImage(x, y, blankImage, gfx::NormalPut);
    gfx::SetColor(15);
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    gfx::OutTextXY(40, y + 9, std::string(label).substr(0, 10));
}

void ShowVersion() {
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
    gfx::SetUserCharSize(1, 1, 3, 2);
    OpenWindow(460, 210, 625, 275, 4);
    gfx::SetColor(1);
    gfx::OutTextXY(542, 225, "KOV version 2.10");
    gfx::OutTextXY(542, 245, "Mouse-driven file manager");
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
    // OpenWindow leaves the window's own color as the fill, so the background color 11 is set
    // again for later Bar calls.
    gfx::SetFillStyle(gfx::SolidFill, 11);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}

void ShowHelp() {
    static const char* const kLines[9] = {
        "Home/End/PgUp/PgDn",   "ESC  Close Wndw/Quit KOV", "1,2  1 or 2 Columns",
        "A,N  Mark All/None",   "E    Display Executables", "F    Full Directory",
        "M    MkDir with ArchName", "W    Write Marks to File", "\\    Go To Root"};
    // OpenWindow also leaves color 1 set, which the help lines are drawn in.
    OpenWindow(460, 285, 625, 390, 3);
    gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 4);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    for (int k = 0; k < 9; ++k) gfx::OutTextXY(475, 292 + 10 * k, kLines[k]);
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
    gfx::SetFillStyle(gfx::SolidFill, 11);
}

// Day 0 is Sunday, and the remainder makes 7 Sunday too. The number must not be negative, as it
// indexes the table.
std::string DayName(int dayOfWeek) {
    static const char* const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
    return kDays[dayOfWeek % 7];
}

std::string DateText(const dos::Date& d, bool european) {
    const std::string day = NumStr2(d.day), month = NumStr2(d.month), year = NumStr2(d.year);
    return european ? day + "-" + month + "-" + year : month + "-" + day + "-" + year;
}

// Also erases the window: with DateWindow off it fills the same rectangle with the background
// color, so it can be called right after the flag changes either way.
void ShowDateWindow() {
    if (!DateWindow) {
        gfx::SetFillStyle(gfx::SolidFill, 11);
        gfx::Bar(460, 400, 625, 465);
        return;
    }
    const dos::Date d = dos::GetDate();
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    OpenWindow(460, 400, 625, 465, 12);
    gfx::SetColor(0);
    gfx::OutTextXY(542, 415, DayName(d.dayOfWeek));
    gfx::OutTextXY(542, 430, DateText(d, EuropeanDate));
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
}
