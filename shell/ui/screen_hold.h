// Keys that redraw the list while a dialog is open. Every dialog keeps the
// screen under it as a saved piece and puts it back when it closes; a key
// handled inside the dialog's wait that drew the list there would be wiped
// out by that put-back, and would draw over the dialog meanwhile. So while a
// saved piece that the list's drawing would cover is held, the key changes
// the table at once and the list is redrawn once, when the last such piece
// has been put back.
#pragma once

// Set by KeyCommand while it acts for a key under such a dialog: the list's
// drawing routines then only note that a redraw is owed.
inline bool ListDrawHeld = false;
inline bool ListRedrawPending = false;

// A held saved piece of the screen overlaps what ShowDirectory draws (the
// title strip and status figures, or the list).
bool ListCovered();
// Called after a saved piece was put back or freed: draws the owed redraw
// when nothing covers the list any more.
void DrawOwedList();

// The registry of the held pieces (kept by SaveScreen and FreeScreen).
int HoldScreenArea(int x1, int y1, int x2, int y2);
void ReleaseScreenArea(int id);
