/*
 * Puts DOS error codes into words and shows them in modal boxes. ShowDosError picks the box: codes
 * that DosErrorRetryable accepts get a Yes/No question, the others a plain message. The answer
 * comes back through the globals RetryWanted and Aborted, not a return value, so callers must read
 * them after the call. Both boxes also use the shared mouse position and EscHit.
 */
#include "shell/ui/message_box.h"

#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

std::string DosErrorText(uint16_t code) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Path not found";
        case 4: return "Too many files open";
        case 5: return "Access denied";
        case 8: return "Insufficient memory";
        case 15: return "Invalid drive";
        case 16: return "Cannot remove current directory";
        case 17: return "Cannot rename across drives";
        // Two codes can share one text, as 19 and 150 do here. A code added to such a pair may
        // also belong in DosErrorRetryable.
        case 19: case 150: return "Disk is write-protected";
        case 21: case 152: return "Drive not ready";
        case 27: case 158: return "Sector not found";
        case 29: case 160: return "Write fault";
        case 30: case 161: return "Read fault";
        case 101: return "Disk full";
        default: return "Error";
    }
}

bool DosErrorRetryable(uint16_t code) {
    // Only write protection and a drive not ready qualify, conditions the user can clear at the
    // drive. Sector, write and read faults do not.
    return code == 19 || code == 150 || code == 21 || code == 152;
}

void MessageBox(int x1, int y1, int x2, int y2, const std::string& text) {
    // The text is cut to 100 characters before the hint is added, so a long message cannot push
    // the hint out.
    PopupWindow(x1, y1, x2, y2, 13, 1, text.substr(0, 100) + "#Press any Button", MouseX, MouseY);
    EscHit = false;  // ESC only closes the box
}

void RetryBox(int x1, int y1, int x2, int y2, const std::string& text) {
    HideMouse();
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    // The area must be saved before OpenWindow paints over it; RestoreScreen puts it back at the
    // end.
    SavedScreen saved = SaveScreen(x1, y1, x2, y2);
    OpenWindow(x1, y1, x2, y2, 13);
    HideMouse();
    gfx::SetColor(1);
    gfx::SetTextJustify(gfx::CenterText, gfx::TopText);
    const int cx = (x1 + x2) / 2;
    gfx::OutTextXY(cx, y1 + 15, text.substr(0, 100));
    gfx::OutTextXY(cx, y1 + 30, "Retry?");
    ShowMouse();
    // The buttons sit at fixed offsets from the top left corner, so the box must be wider than 200
    // and taller than 85 pixels. With x1 = 150 and y1 = 200, Yes covers 200..250 by 250..285.
    const int yes[4] = {x1 + 50, y1 + 50, x1 + 100, y1 + 85};
    const int no[4] = {x1 + 150, y1 + 50, x1 + 200, y1 + 85};
    DrawButton(yes[0], yes[1], yes[2], yes[3], "Yes", 13, 1);
    DrawButton(no[0], no[1], no[2], no[3], "No", 13, 1);
    // This is the middle of Yes, so a click without moving the mouse means a retry.
    if (MouseJumps) SetMousePos(x1 + 75, y1 + 67);

    ShowMouse();
    // Without this the loop below could end on the value left by an earlier click.
    Buttons = 0;
    while (Buttons == 0 && !EscHit) PollMouse(MouseX, MouseY, Buttons);
    // Only a click strictly inside Yes counts. The border, the rest of the screen and Esc are all
    // taken as No.
    const bool onYes = !EscHit && MouseX > yes[0] && MouseX < yes[2] && MouseY > yes[1] &&
                       MouseY < yes[3];
    if (onYes) {
        PressButton(yes[0], yes[1], yes[2], yes[3], "Yes", 13, 1);
        RetryWanted = true;
    } else {
        PressButton(no[0], no[1], no[2], no[3], "No", 13, 1);  // also clears an ESC
        RetryWanted = false;
        Aborted = true;
    }
    RestoreScreen(saved);
    gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

void ShowDosError(uint16_t code) {
    // Clears the answer to an earlier error, so a code that cannot be retried leaves false behind.
    RetryWanted = false;
    const std::string text = DosErrorText(code);
    if (DosErrorRetryable(code)) {
        RetryWanted = true;
        RetryBox(150, 200, 400, 300, text);
    } else {
        MessageBox(120, 200, 400, 255, text);
    }
}
