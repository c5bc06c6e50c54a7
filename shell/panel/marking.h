// Marking the entries of the list: by dragging with a button held, by All,
// None and a search pattern, and the file MARKED.KOV of the marked names.
#pragma once

#include <string>

// Inverts the mark of entry i (never ".."), updating marker and figures.
void ToggleMark(int i);
// Marks while a mouse button is held, from the main loop's press.
void DragMark();
// The same from the given position and button state.
void DragMarkFrom(int x, int y, int buttons);
// The entry under (x, y) while dragging: below the last row counts as the
// last row, above the list gives an index beyond Count.
int DragEntryAt(int x, int y);
void RedrawMarkers();
void MarkAll();
void MarkNone();
void MarkPattern();
// Applies a pattern as typed (any case) to the table, inverting the marks
// of the matching entries; an empty text matches nothing.
void ApplyMarkPattern(const std::string& text);
bool MatchPattern(const std::string& pattern, const std::string& name);
void WriteMarksFile();
void MarkMenu();
// MarkedCount and MarkedBytes from the mark bytes: the number of marks and
// the sum of their sizes rounded up to the allocation unit, held at the
// largest 32-bit value.
void RecountMarks();
