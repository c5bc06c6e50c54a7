// Reading the current directory into the entry table, and sorting it.
#pragma once

#include <cstdint>
#include <string>

#include "shell/panel/entry_table.h"

void ReadDirectory(bool dirsOnly);
void SortEntries(int first, int last, int order);
void SwapEntries(int a, int b);
// Allocation unit of the byte totals for a drive letter: 1024 on A: and B:,
// 2048 elsewhere.
int32_t AllocUnit(char driveLetter);
int32_t RoundUpToUnit(int32_t size, char driveLetter);
// Name and extension of a DOS name as the table keeps them.
void SplitName(const std::string& dosName, DirEntry& e);
