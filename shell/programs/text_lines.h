// Reading and writing the shell's own DOS text files (the archiver and the
// Util lines) line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file into lines. CR LF, a lone CR and a lone LF each end a
// line, Ctrl+Z ends the file (editors of the time appended one); a line
// longer than maxLen keeps its first maxLen characters and the rest up to
// its end is skipped, so a long line never shifts the numbers of the next
// ones. Returns the DOS error of opening or reading, 0 on success.
uint16_t ReadTextLines(const std::string& path, std::vector<std::string>& lines, size_t maxLen);

// Creates the file anew with the lines, each ended by CR LF. Returns the DOS
// error, 101 when the disk took fewer bytes than written; the file is closed
// in every case.
uint16_t WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Appends one line at the end of an existing file, first ending its last
// line when it has no line end. On a failed write the file is cut back to
// its old length, so no half line is left behind.
uint16_t AppendTextLine(const std::string& path, const std::string& line);
