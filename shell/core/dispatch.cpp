/*
 * Maps mouse coordinates to screen areas and command buttons by fixed pixel ranges with inclusive
 * edges, and restores a list page from its low byte. A press goes through HitArea first; CommandAt
 * then needs only y, as the column is already known.
 */
#include "shell/core/dispatch.h"

const char* const CommandLabels[kCommandCount] = {"Quit", "Tree", "Mdir", "Copy", "Move",
                                                  "Del",  "Ren",  "Sort", "Attr", "Disp",
                                                  "Arch", "Exec", "Mark", "Util"};

ClickArea HitArea(int x, int y, int driveButtons) {
    if (x >= 75 && x <= 455 && y >= 40 && y <= 468) return ClickArea::FileList;
    if (x >= 19 && x <= 62 && y >= 10 && y <= 37) return ClickArea::PgUp;
    if (x >= 63 && x <= 105 && y >= 10 && y <= 37) return ClickArea::PgDn;
    // Each button is 25 pixels wide: three cover x 111 to 184, and zero buttons give an empty
    // range.
    if (x >= 111 && x <= 110 + 25 * driveButtons - 1 && y >= 23 && y <= 37)
        return ClickArea::Drives;
    // Tested after PgUp, which shares these x values; y is left to CommandAt.
    if (x >= 19 && x <= 61) return ClickArea::CommandColumn;
    return ClickArea::Elsewhere;
}

ReleaseArea HitRelease(int x, int y, bool dateWindow) {
    if (x >= 471 && x <= 609 && y >= 55 && y <= 80) return ReleaseArea::VolumeBox;
    if (dateWindow && x >= 490 && x <= 595) {
        if (y >= 427 && y <= 441) return ReleaseArea::SetDate;
        if (y >= 442 && y <= 456) return ReleaseArea::SetTime;
    }
    return ReleaseArea::Nothing;
}

// Neighbouring pressed rectangles share a row; the hit ranges do not, so a
// row belongs to the button above it (Quit alone also owns its top row).
int CommandAt(int y) {
    if (y < 42 || y > 392) return -1;
    if (y <= 67) return 0;
    // Rows 68 to 92 give 1, and 392 gives 13, the last button.
    return (y - 68) / 25 + 1;
}

int CommandTop(int k) { return 42 + 25 * k; }
int CommandBottom(int k) { return 67 + 25 * k; }

int RestoreTopIndex(int blockTop, int count) {
    // The 14 page starts up to 508 have different low bytes, so at most one matches. Byte 18 means
    // 274, or 1 when the list has fewer entries.
    for (int top = 1; top <= 512; top += 39)
        if ((top & 0xFF) == (blockTop & 0xFF)) return top <= count ? top : 1;
    return 1;
}
