// The modal line editor every prompt of the shell uses.
#pragma once

#include <string>
#include <vector>

void EditLine(int x, int y, int width, const std::string& prompt, const std::string& initial,
              std::string& result);

// ---- The editor's key logic, apart from its drawing ----------------------

constexpr int kEditMaxLen = 255;

// The state of one editing. Indices count from 1; cursor len + 1 means
// after the last character; viewEnd is always viewStart + W - 1.
struct EditState {
    std::string text;
    int cursor = 1;
    int viewStart = 1;
    int viewEnd = 1;
    int W = 1;              // view width in characters
    bool insert = true;     // insert mode, else overwrite
};

// What one key changed on the screen, in drawing order. Columns count from
// 0; the rectangles are those of the editor's window.
struct EditOp {
    enum Kind {
        EraseInputRowFrom,        // input row from column col
        EraseInputCursorRowsFrom, // input and cursor rows from column col
        EraseInputRowLeftOf,      // input row left of column col
        EraseCell,                // character and mark of column col
        EraseMark,                // mark of column col
        EraseModeLine,
        DrawChars,                // characters first..last of the text from column col
        DrawMark,                 // the cursor mark in column col
        DrawModeText,
    } kind;
    int col = 0;
    int first = 0, last = 0;
};

enum class EditEnd { None, Enter, Esc };

// Opens an editing on a window of the given pixel width: W, the initial
// text (at most 255 characters kept), cursor and view at the start.
EditState EditStart(int width, const std::string& initial, bool insert);
// The drawing of the view from column k as the state stands.
EditOp EditViewFrom(const EditState& s, int k);
// Applies one key (ch, and scan when ch is 0) to the state, appending what it
// redraws to ops. Returns how the key ends the editing.
EditEnd EditKey(EditState& s, unsigned char ch, unsigned char scan, std::vector<EditOp>& ops);
