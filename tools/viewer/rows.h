// The rows of a file as the viewer shows them, read through a DOS handle in
// a bounded window, so that the memory used does not grow with the file and
// any row can be reached by seeking, forwards or backwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace viewer {

constexpr int64_t kWindowBytes = 64 * 1024;

// The part of an open file that was read last.
struct FileWindow {
    int handle = -1;
    int64_t size = 0;      // size of the file when it was opened
    int64_t start = 0;     // file offset of bytes[0]
    std::string bytes;     // at most kWindowBytes
    uint16_t error = 0;    // first DOS error of a seek or read; 0 when none
};

// Opens a DOS path for reading; the DOS error code (2, 3, 5, 21, ...) on failure.
uint16_t OpenWindow(std::string_view dosPath, FileWindow& w);
void CloseWindow(FileWindow& w);

// Makes the window hold the byte at `at` (reading towards lower offsets
// when backwards). False past the end or after a read error.
bool Ensure(FileWindow& w, int64_t at, bool backwards);

// The byte at a file offset; -1 past the end or after a read error.
inline int ByteAt(FileWindow& w, int64_t at) {
    if (at >= w.start && at < w.start + static_cast<int64_t>(w.bytes.size()))
        return static_cast<unsigned char>(w.bytes[static_cast<size_t>(at - w.start)]);
    if (!Ensure(w, at, at < w.start)) return -1;
    return static_cast<unsigned char>(w.bytes[static_cast<size_t>(at - w.start)]);
}

// A file shown as text or as a hex dump. Text rows end at a line feed, at
// the first Ctrl+Z (the end of the text) or after `columns` columns, which
// continue on the next row; carriage returns are dropped, tabs expanded.
struct View {
    FileWindow file;
    bool hex = false;
    int hexWidth = 16;
    int tab = 8;
    int columns = 80;   // text columns of a row
    // Valid UTF-8 with characters beyond ASCII: shown as its characters, one
    // column each, those the code page has as its glyphs and the others as
    // the marked stand-in; else every byte is a code page 437 character.
    bool utf8 = false;
    // Characters the code page lacks are written as they are (for a program
    // reading the output, not a screen).
    bool asIs = false;
};

// Opens the file and decides between text and hex on its first bytes.
uint16_t OpenView(std::string_view dosPath, int hexWidth, int tab, int columns, View& v);

// The row that starts at file offset `at`: its text and the offset of the
// next row. False when no row starts there (end of the file or the text).
bool RowAt(View& v, int64_t at, std::string* text, int64_t& next);

// The start of the row `count` rows above the row at `at`; 0 when the file
// has fewer rows above it.
int64_t RowsBefore(View& v, int64_t at, int count);

// Writes the whole view to out, each line of text whole (no cut at
// `columns`), one line of the hex dump a line. The DOS error of a failed
// read, or 0.
uint16_t WriteAll(View& v, std::FILE* out);

}  // namespace viewer
