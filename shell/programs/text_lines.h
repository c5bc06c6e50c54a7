// Reading and writing the shell's own DOS text files (the archiver and the
// Util lines) line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The lines of a file are read one at a time, a buffer at a time, so that
// the memory used never grows with the file: CR LF, a lone CR and a lone LF
// each end a line, Ctrl+Z ends the file (editors of the time appended one);
// a line longer than maxLen keeps its first maxLen characters and the rest
// up to its end is skipped, so a long line never shifts the numbers of the
// next ones.
struct TextLineReader {
    int handle = -1;
    size_t maxLen = 0;
    uint16_t error = 0;      // the DOS error of a read, 0 while all went well
    bool ended = false;
    bool afterCr = false;    // the last byte was a CR: an LF now belongs to it
    uint32_t at = 0, got = 0;
    char buffer[4096];
};

// Returns the DOS error of opening the file, 0 on success.
uint16_t OpenTextLines(const std::string& path, size_t maxLen, TextLineReader& reader);
// The next line; false at the end of the file or after a read error.
bool NextTextLine(TextLineReader& reader, std::string& line);
void CloseTextLines(TextLineReader& reader);

// Reads the whole file into lines. Returns the DOS error of opening or
// reading, 0 on success.
uint16_t ReadTextLines(const std::string& path, std::vector<std::string>& lines, size_t maxLen);

// The number of lines of the file (at most INT_MAX).
uint16_t CountTextLines(const std::string& path, int& count);

// Lines first to first + count - 1 (numbered from 1), fewer where the file
// ends before.
uint16_t ReadTextLineRange(const std::string& path, int first, int count, std::vector<std::string>& lines,
                           size_t maxLen);

// Creates newPath holding every line of path but line lineNo (from 1), each
// ended by CR LF, as a stream. Returns the DOS error, 101 when the disk took
// fewer bytes than written; both files are closed in every case.
uint16_t CopyTextLinesWithout(const std::string& path, const std::string& newPath, int lineNo, size_t maxLen);

// Creates the file anew with the lines, each ended by CR LF. Returns the DOS
// error, 101 when the disk took fewer bytes than written; the file is closed
// in every case.
uint16_t WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Appends one line after the text of an existing file, which ends at its
// first Ctrl+Z or else at the end of the file, first ending its last line
// when it has no line end; the file ends after the new line. On a failed
// write the file is cut back to the end of its text, so no half line is
// left behind.
uint16_t AppendTextLine(const std::string& path, const std::string& line);
