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

// A window that keeps nothing of the screen under it but stands over the
// list while it waits for input (the Tree window, the Util window, the work
// list of a file command) holds its area the same way, for as long as this
// lives or until Release; the redraw owed is drawn then.
class ListHold {
public:
    ListHold(int x1, int y1, int x2, int y2) : id_(HoldScreenArea(x1, y1, x2, y2)) {}
    ~ListHold() { Release(); }
    ListHold(const ListHold&) = delete;
    ListHold& operator=(const ListHold&) = delete;
    void Release();

private:
    int id_;
};

// Set while a file command works through its work list: it works on the
// first MarkedCount names of the list, in the current directory, so a key
// that would change the marks, the table's entries or the directory does
// nothing then.
inline bool WorkListInUse = false;
