/*
 * Reads DOS text files line by line through a fixed buffer and writes them with CR LF line ends.
 * OpenTextLines sets up a TextLineReader, NextTextLine pulls lines from it until it returns false,
 * and CloseTextLines gives the handle back; reading, counting, ranges and copying are loops over
 * these three. A false from NextTextLine means the end or a read error alike, so reader.error must
 * be looked at after the loop. The writing functions pass their bytes through WriteAll and return
 * the first error they meet.
 */
#include "shell/programs/text_lines.h"

#include <climits>
#include <cstring>

#include "platform/dos/dos.h"

namespace {

constexpr uint16_t kDiskFull = 101;

// A full disk shows as a short count without a DOS error, so the count is compared as well.
uint16_t WriteAll(int handle, const std::string& bytes) {
    // A DOS write of zero bytes cuts the file at its position, so an empty string must not reach
    // dos::Write.
    if (bytes.empty()) return dos::errOk;
    uint32_t done = 0;
    uint16_t rc = dos::Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    if (rc != dos::errOk) return rc;
    return done == bytes.size() ? uint16_t{dos::errOk} : kDiskFull;
}

// Where the text of an open file of size bytes ends: at its first
// end-of-file mark, else at the end of the file.
uint16_t TextEnd(int handle, int64_t size, int64_t& end) {
    end = size;
    int64_t pos = 0;
    // The caller has moved the position to the end to learn the size.
    uint16_t rc = dos::Seek(handle, 0, dos::seekSet, pos);
    char buffer[4096];
    for (int64_t at = 0; rc == dos::errOk && at < size;) {
        uint32_t got = 0;
        rc = dos::Read(handle, buffer, sizeof buffer, got);
        if (rc != dos::errOk || got == 0) break;
        if (const void* mark = std::memchr(buffer, 0x1A, got)) {
            // A mark at index 10 of the second buffer gives 4096 + 10 = 4106, the number of text
            // bytes before it.
            end = at + (static_cast<const char*>(mark) - buffer);
            break;
        }
        at += got;
    }
    return rc;
}

}  // namespace

uint16_t OpenTextLines(const std::string& path, size_t maxLen, TextLineReader& reader) {
    reader = TextLineReader{};
    reader.maxLen = maxLen;
    return dos::Open(path, dos::omRead, reader.handle);
}

// Since afterCr and the buffer position live in the reader, a CR LF pair split between two buffers
// still ends one line. "A", CR, LF, "B" gives "A" at the CR; the next call skips the LF and gives
// "B" at the end of the file, and the one after that returns false.
bool NextTextLine(TextLineReader& r, std::string& line) {
    line.clear();
    bool inLine = false;  // something of the current line was seen
    while (!r.ended) {
        // Also true in a fresh reader (0 == 0), so the first call fills the buffer.
        if (r.at == r.got) {
            r.at = r.got = 0;
            r.error = dos::Read(r.handle, r.buffer, sizeof r.buffer, r.got);
            if (r.error != dos::errOk || r.got == 0) {
                r.ended = true;
                break;
            }
        }
        const char c = r.buffer[r.at++];
        if (c == '\n' && r.afterCr) {
            r.afterCr = false;
            continue;
        }
        r.afterCr = false;
        if (c == 0x1A) {
            r.ended = true;
            break;
        }
        if (c == '\r' || c == '\n') {
            r.afterCr = c == '\r';
            return true;
        }
        // Set even when maxLen keeps nothing of the line; otherwise a last line without a line end
        // would be missed when counting with maxLen 0.
        inLine = true;
        if (line.size() < r.maxLen) line += c;
    }
    return inLine;
}

void CloseTextLines(TextLineReader& reader) {
    if (reader.handle >= 0) dos::Close(reader.handle);
    // A second close then does nothing.
    reader.handle = -1;
}

uint16_t ReadTextLines(const std::string& path, std::vector<std::string>& lines, size_t maxLen) {
    lines.clear();
    TextLineReader reader;
    if (uint16_t rc = OpenTextLines(path, maxLen, reader)) return rc;
    std::string line;
    while (NextTextLine(reader, line)) lines.push_back(line);
    CloseTextLines(reader);
    // On a read error, lines still holds what was read before it.
    return reader.error;
}

uint16_t CountTextLines(const std::string& path, int& count) {
    count = 0;
    TextLineReader reader;
    // With maxLen 0 no text is stored; only the line ends matter here.
    if (uint16_t rc = OpenTextLines(path, 0, reader)) return rc;
    std::string line;
    while (count < INT_MAX && NextTextLine(reader, line)) ++count;
    CloseTextLines(reader);
    return reader.error;
}

uint16_t ReadTextLineRange(const std::string& path, int first, int count, std::vector<std::string>& lines,
                           size_t maxLen) {
    lines.clear();
    TextLineReader reader;
    if (uint16_t rc = OpenTextLines(path, maxLen, reader)) return rc;
    std::string line;
    // The lines before the range are read without being kept.
    reader.maxLen = 0;
    for (int n = 1; n < first && NextTextLine(reader, line); ++n) {
    }
    reader.maxLen = maxLen;
    while (static_cast<int>(lines.size()) < count && NextTextLine(reader, line)) lines.push_back(line);
    CloseTextLines(reader);
    return reader.error;
}

uint16_t CopyTextLinesWithout(const std::string& path, const std::string& newPath, int lineNo, size_t maxLen) {
    TextLineReader reader;
    if (uint16_t rc = OpenTextLines(path, maxLen, reader)) return rc;
    int handle = -1;
    uint16_t rc = dos::Create(newPath, 0, handle);
    if (rc != dos::errOk) {
        CloseTextLines(reader);
        return rc;
    }
    std::string line, bytes;
    for (int n = 1; NextTextLine(reader, line); ++n) {
        // A lineNo outside the file matches nothing, and every line is copied.
        if (n == lineNo) continue;
        bytes += line;
        bytes += "\r\n";
        // Written out in pieces of about 32 KB, so memory does not grow with the file.
        if (bytes.size() >= 32768) {
            rc = WriteAll(handle, bytes);
            bytes.clear();
            if (rc != dos::errOk) break;
        }
    }
    if (rc == dos::errOk) rc = WriteAll(handle, bytes);
    // A read error ends the loop just as the end of the file does; without this check a shortened
    // copy would pass as complete, and RemoveLine would erase the original.
    if (rc == dos::errOk) rc = reader.error;
    CloseTextLines(reader);
    // The close can fail too, but an earlier error takes precedence.
    const uint16_t closed = dos::Close(handle);
    return rc != dos::errOk ? rc : closed;
}

uint16_t WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    int handle = -1;
    uint16_t rc = dos::Create(path, 0, handle);
    if (rc != dos::errOk) return rc;
    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
        if (bytes.size() >= 32768) {
            rc = WriteAll(handle, bytes);
            bytes.clear();
            if (rc != dos::errOk) break;
        }
    }
    // Writes what is left below the 32 KB limit; skipped after a failure.
    if (rc == dos::errOk) rc = WriteAll(handle, bytes);
    uint16_t closed = dos::Close(handle);
    return rc != dos::errOk ? rc : closed;
}

uint16_t AppendTextLine(const std::string& path, const std::string& line) {
    int handle = -1;
    uint16_t rc = dos::Open(path, dos::omReadWrite, handle);
    if (rc != dos::errOk) return rc;
    int64_t size = 0, end = 0;
    rc = dos::Seek(handle, 0, dos::seekEnd, size);
    if (rc == dos::errOk) rc = TextEnd(handle, size, end);
    std::string bytes = line + "\r\n";
    // With no text before the end there is no last line to finish, and end - 1 would lie before
    // the file.
    if (rc == dos::errOk && end > 0) {
        int64_t pos = 0;
        char last = 0;
        uint32_t got = 0;
        rc = dos::Seek(handle, end - 1, dos::seekSet, pos);
        if (rc == dos::errOk) rc = dos::Read(handle, &last, 1, got);
        if (rc == dos::errOk && last != '\n' && last != '\r') bytes = "\r\n" + bytes;
    }
    // The end-of-file mark goes, and whatever follows it, which no reader
    // takes for a line: the new line takes its place and ends the file.
    if (rc == dos::errOk) {
        int64_t pos = 0;
        rc = dos::Seek(handle, end, dos::seekSet, pos);
    }
    if (rc == dos::errOk) {
        rc = WriteAll(handle, bytes);
        uint32_t done = 0;
        // Only needed when old bytes reach past the new line: with size 14, end 3 and 3 new bytes,
        // the text stops at 6 and the zero-length write drops the other 8.
        if (rc == dos::errOk && end + static_cast<int64_t>(bytes.size()) < size)
            rc = dos::Write(handle, nullptr, 0, done);
        if (rc != dos::errOk) {
            // Cut back to the old end of the text; the file then holds the
            // lines it held.
            int64_t pos = 0;
            if (dos::Seek(handle, end, dos::seekSet, pos) == dos::errOk) dos::Write(handle, nullptr, 0, done);
        }
    }
    uint16_t closed = dos::Close(handle);
    return rc != dos::errOk ? rc : closed;
}
