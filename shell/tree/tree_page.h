// One page of the Tree window: the records with their corner characters and
// the vertical lines that join the siblings of each level.
#pragma once

constexpr int kTreeRows = 38;
// The levels that have a line of their own on the page.
constexpr int kTreeLineLevels = 12;

// Draws the page of TreeRecs that starts at record top.
void DrawTreePage(int top);
// The vertical line of a level from row first to row last.
void DrawTreeLine(int first, int last, int level);
// True when, among the records after the page that starts at top, a record
// of the level comes before any record of a lower level.
bool HasLaterSibling(int level, int top);

// The paging buttons of the window: the new top for a tree of count records.
int TreePageUp(int top);
int TreeHalfPageUp(int top);
int TreeHalfPageDown(int top, int count);
int TreePageDown(int top, int count);
