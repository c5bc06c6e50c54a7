// The Util window: the user's own command lines kept in KOV_UTIL.DAT.
#pragma once

#include <string>

// Opens the window over the file list and runs it until it is closed. A
// line the user clicked is offered at the Exec prompt after the window has
// closed.
void UtilWindow();

// ---- Its rules, apart from the drawing ------------------------------------

constexpr int kUtilPageLines = 31;

// Bottom edge of the window for m lines (full height from 31 lines on).
int UtilWindowBottom(int m);
// How a line is written: up to 43 characters in full, a longer one as its
// first 42 followed by the AFh mark.
std::string UtilLineText(const std::string& line);
// The line under a press at (x, y) with n lines and the page from top, or 0
// when the press is not on the lines.
int UtilLineAt(int x, int y, int n, int top);
