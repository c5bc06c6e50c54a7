// The file layer the programs use on top of the DOS services: untyped files
// with record size 1 and text files, each call leaving an I/O result that
// IOResult() returns and clears:
//   the DOS error code, or 100 read past end, 101 disk write error (fewer
//   bytes written than asked), 103 file not open, 106 invalid numeric format,
//   150 + (n - 19) for a critical error n (19 write-protected -> 150,
//   21 not ready -> 152, 27 -> 158, 29 -> 160, 30 -> 161).
// After an error, further calls do nothing until IOResult() is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// Access code used by Reset on untyped files (2 = read and write).
extern uint8_t FileMode;

uint16_t IOResult();

struct File {
    std::string name;   // DOS path
    int handle = -1;
    bool open = false;
};

void Assign(File& f, std::string_view dosPath);
void Reset(File& f);     // opens an existing file with FileMode
void Rewrite(File& f);   // creates or truncates
void BlockRead(File& f, void* buf, uint32_t count, uint32_t& done);
void BlockWrite(File& f, const void* buf, uint32_t count, uint32_t& done);
void Seek(File& f, int64_t pos);
int64_t FilePos(File& f);
int64_t FileSize(File& f);
void Truncate(File& f);
void Close(File& f);
void GetFTime(File& f, uint32_t& time);
void SetFTime(File& f, uint32_t time);
void Erase(File& f);
void Rename(File& f, std::string_view newName);

struct Text {
    std::string name;
    int handle = -1;
    bool open = false;
    bool output = false;
    std::string buffer;  // read-ahead (input) or pending bytes (output)
    size_t pos = 0;
    bool eof = false;
};

void Assign(Text& t, std::string_view dosPath);
void Reset(Text& t);     // opens for reading
void Rewrite(Text& t);   // creates for writing
void Append(Text& t);    // opens for writing at the end
// Reads one line up to CR LF or LF (the line end is consumed), at most 255
// characters; the rest of a longer line is left for the next call.
void ReadLn(Text& t, std::string& line);
void Write(Text& t, std::string_view s);
void WriteLn(Text& t, std::string_view s);  // adds CR LF
// Reads a whole number as Read(t, n): blanks and line ends before it are
// skipped, the number ends at a blank or a line end; 106 when it is not one.
void Read(Text& t, long& value);
bool Eof(Text& t);
void Close(Text& t);

// Numeric conversion as Val: sets code to the failing position or 0.
void Val(std::string_view s, long& value, int& code);

}  // namespace files
