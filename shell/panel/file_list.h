// The file list: title line, paging buttons, status figures, the entries in
// one or two columns; the list geometry and the paging moves.
#pragma once

#include <cstdint>
#include <string>

void ShowDirectory(int top);
std::string FormatThousands(int32_t n);
std::string FormatAttr(uint8_t attr);
std::string FormatDate(uint32_t t);
std::string FormatTime(uint32_t t);
int EntryAt(int x, int y);
void PageUp();
void PageDown();
void PageFirst();
void PageLast();
bool CanPageDown();
// The marked figures of the status panel (count and bytes).
void DrawMarkedFigures();
// The size column of a row: "<DIR>" for a directory, sizes from 10,000,000
// bytes as rounded megabytes ("10 Mb") in the left (or only) column, else
// the plain decimal.
std::string SizeText(int32_t size, uint8_t attr, bool leftColumn);
