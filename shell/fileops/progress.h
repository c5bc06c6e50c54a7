// The progress of a long file command in the window's title (the screen
// stays the PC's): "Copying 3 of 12: BIG.ISO 42% (1.3 of 3.0 GiB)". The
// count is of the files known so far, the bytes those of the file at work.
// The title changes at most a few times a second and not at all for a
// command that ends sooner; without a window nothing is done.
#pragma once

#include <cstdint>
#include <string>

// A command starts on the work list; verb says what it does ("Copying").
// withDirs: its directories count as items too (Attr changes them alone).
void ProgressBegin(const char* verb, bool withDirs = false);
// More files were found inside a directory of the work list.
void ProgressFound(int files);
// The next file: handle (open for reading, -1 when no bytes are moved) gives
// its size. foundNow: it was not counted yet (found one by one).
void ProgressFile(const std::string& name, int handle = -1, bool foundNow = false);
// The same for a file whose size is known (-1: no bytes are moved).
void ProgressFileOfSize(const std::string& name, int64_t size);
// Bytes of the file at work are done.
void ProgressBytes(uint32_t bytes);
// The command ended: the title goes back to what it was.
void ProgressEnd();

// The title text for the state given (after "KOV - "); size < 0: no bytes.
std::string ProgressText(const char* verb, int current, int total, const std::string& name, int64_t done,
                         int64_t size);
