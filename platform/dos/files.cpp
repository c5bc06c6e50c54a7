// The file layer of the programs: untyped and text files with an I/O result.
#include "platform/dos/files.h"

#include "platform/dos/dos.h"

namespace files {

// Gives binary and text files a Pascal-like interface over the `dos::` calls, with one shared
// error code in place of return values. A call that fails stores its code in `InOutRes`, and while
// one is stored most calls return without acting until `IOResult` hands it over and clears it.
// Binary files go straight to their handle. Text files pass through a per-file buffer that serves
// as read-ahead on input and as pending output on writing, so written text reaches the handle when
// the buffer fills or the file is closed.
uint8_t FileMode = 2;

namespace {

// Shared by all files, binary and text alike: an error on one file also holds up calls on the
// others.
uint16_t InOutRes = 0;

// Both the size of one read-ahead and the buffered length at which `Write` flushes.
constexpr size_t kTextChunk = 4096;
constexpr size_t kMaxLine = 255;

// The run-time code of a DOS error: critical errors 19..31 become 150..162.
uint16_t RunTimeCode(uint16_t dosError) {
    if (dosError >= dos::errWriteProtect && dosError <= 31) return static_cast<uint16_t>(150 + dosError - 19);
    return dosError;
}

// Success leaves `InOutRes` as it was, so an earlier error survives a later call that works. A DOS
// error 21, for example, is stored as 152.
bool Failed(uint16_t dosError) {
    if (dosError == dos::errOk) return false;
    InOutRes = RunTimeCode(dosError);
    return true;
}

// False when an earlier error is still unread (the call then does nothing).
bool Ready() { return InOutRes == 0; }

// Callers test `Ready()` first, so the 103 stored here never replaces an unread error.
bool NeedOpen(bool open) {
    if (open) return true;
    InOutRes = 103;
    return false;
}

// Returns the code instead of storing it, which lets `Close` weigh it against the result of
// closing the handle. The buffer is emptied even on failure, so the same text is not written
// twice; a write that falls short without a DOS error gives 101.
uint16_t FlushText(Text& t) {
    if (t.buffer.empty()) return 0;
    uint32_t done = 0;
    const uint16_t err = dos::Write(t.handle, t.buffer.data(), static_cast<uint32_t>(t.buffer.size()), done);
    const bool shortWrite = done < t.buffer.size();
    t.buffer.clear();
    if (err) return RunTimeCode(err);
    return shortWrite ? 101 : 0;
}

// Fills the read-ahead of an input text file; false at the end of the file.
bool FillText(Text& t) {
    if (t.pos < t.buffer.size()) return true;
    if (t.eof) return false;
    t.buffer.resize(kTextChunk);
    t.pos = 0;
    uint32_t done = 0;
    const uint16_t err = dos::Read(t.handle, t.buffer.data(), kTextChunk, done);
    // Cut to what was read, so that `pos < size` holds only for real data and not for filler left
    // by the resize above.
    t.buffer.resize(done);
    if (err) {
        InOutRes = RunTimeCode(err);
        // Stops later calls from repeating the failed read.
        t.eof = true;
        return false;
    }
    if (done == 0) t.eof = true;
    return done > 0;
}

// When this returns false, `buffer[pos]` is valid, and the readers below index it only after such
// a check. The Ctrl+Z is not consumed, so the file stays at its end however often it is asked.
bool AtTextEnd(Text& t) {
    if (!FillText(t)) return true;
    return t.buffer[t.pos] == 0x1A;  // Ctrl+Z ends a DOS text file
}

void OpenText(Text& t, bool output, bool append) {
    if (t.open) {
        dos::Close(t.handle);
        t.open = false;
    }
    t.buffer.clear();
    t.pos = 0;
    t.eof = false;
    t.output = output;
    int h = -1;
    uint16_t err;
    if (!output) err = dos::Open(t.name, dos::omRead, h);
    else if (!append) err = dos::Create(t.name, 0, h);
    else err = dos::Open(t.name, dos::omReadWrite, h);
    if (Failed(err)) return;
    if (append) {
        // Writing goes on at the end, in place of a closing Ctrl+Z.
        int64_t pos = 0;
        // Reading the last byte also moves the position to the end. In a 10-byte file ending in
        // Ctrl+Z, the seek goes to 9, the read leaves 10, and the second seek returns to 9 so that
        // new text overwrites the mark.
        if (!Failed(dos::Seek(h, -1, dos::seekEnd, pos))) {
            uint8_t last = 0;
            uint32_t done = 0;
            dos::Read(h, &last, 1, done);
            if (done == 1 && last == 0x1A) dos::Seek(h, -1, dos::seekEnd, pos);
        } else {
            // An empty file has no last byte to seek to; that is no error for the caller, so the
            // code just stored is dropped.
            InOutRes = 0;
            dos::Seek(h, 0, dos::seekEnd, pos);
        }
    }
    t.handle = h;
    t.open = true;
}

}  // namespace

// Reading the code clears it, so a caller that needs it twice must keep the result.
uint16_t IOResult() {
    const uint16_t r = InOutRes;
    InOutRes = 0;
    return r;
}

void Assign(File& f, std::string_view dosPath) {
    f.name = std::string(dosPath);
    f.handle = -1;
    f.open = false;
}

void Reset(File& f) {
    if (!Ready()) return;
    if (f.open) Close(f);
    int h = -1;
    // `FileMode` counts only here; text files open with modes of their own.
    if (Failed(dos::Open(f.name, FileMode, h))) return;
    f.handle = h;
    f.open = true;
}

void Rewrite(File& f) {
    if (!Ready()) return;
    if (f.open) Close(f);
    int h = -1;
    if (Failed(dos::Create(f.name, 0, h))) return;
    f.handle = h;
    f.open = true;
}

void BlockRead(File& f, void* buf, uint32_t count, uint32_t& done) {
    done = 0;
    if (!Ready() || !NeedOpen(f.open)) return;
    // A short read is no error: the caller sees it from `done`.
    Failed(dos::Read(f.handle, buf, count, done));
}

void BlockWrite(File& f, const void* buf, uint32_t count, uint32_t& done) {
    done = 0;
    if (!Ready() || !NeedOpen(f.open)) return;
    if (Failed(dos::Write(f.handle, buf, count, done))) return;
    if (done < count) InOutRes = 101;
}

void Seek(File& f, int64_t pos) {
    if (!Ready() || !NeedOpen(f.open)) return;
    if (pos < 0) {
        InOutRes = 131;
        return;
    }
    int64_t at = 0;
    Failed(dos::Seek(f.handle, pos, dos::seekSet, at));
}

int64_t FilePos(File& f) {
    if (!Ready() || !NeedOpen(f.open)) return 0;
    int64_t at = 0;
    Failed(dos::Seek(f.handle, 0, dos::seekCur, at));
    return at;
}

int64_t FileSize(File& f) {
    if (!Ready() || !NeedOpen(f.open)) return 0;
    int64_t size = 0;
    Failed(dos::FileSizeOf(f.handle, size));
    return size;
}

void Truncate(File& f) {
    if (!Ready() || !NeedOpen(f.open)) return;
    uint32_t done = 0;
    // By DOS convention a write of zero bytes cuts the file at the current position.
    Failed(dos::Write(f.handle, nullptr, 0, done));
}

void Close(File& f) {
    if (!Ready() || !NeedOpen(f.open)) return;
    // Marked closed before the call, so a failing close is not tried again on the same handle.
    f.open = false;
    Failed(dos::Close(f.handle));
    f.handle = -1;
}

void GetFTime(File& f, uint32_t& time) {
    time = 0;
    if (!Ready() || !NeedOpen(f.open)) return;
    Failed(dos::GetFileTime(f.handle, time));
}

void SetFTime(File& f, uint32_t time) {
    if (!Ready() || !NeedOpen(f.open)) return;
    Failed(dos::SetFileTime(f.handle, time));
}

void Erase(File& f) {
    if (!Ready()) return;
    Failed(dos::Erase(f.name));
}

void Rename(File& f, std::string_view newName) {
    if (!Ready()) return;
    // The name follows only a rename that worked, so `f` keeps naming the existing file.
    if (!Failed(dos::Rename(f.name, newName))) f.name = std::string(newName);
}

void Assign(Text& t, std::string_view dosPath) {
    t = Text{};
    t.name = std::string(dosPath);
}

void Reset(Text& t) {
    if (Ready()) OpenText(t, false, false);
}

void Rewrite(Text& t) {
    if (Ready()) OpenText(t, true, false);
}

void Append(Text& t) {
    if (Ready()) OpenText(t, true, true);
}

// A line longer than 255 characters comes in pieces: 300 characters give 255, then 45 on the next
// call. A line of exactly 255 still has its line end consumed here, so no empty line follows it.
void ReadLn(Text& t, std::string& line) {
    line.clear();
    if (!Ready() || !NeedOpen(t.open)) return;
    if (t.output) {
        InOutRes = 104;  // not open for input
        return;
    }
    if (AtTextEnd(t)) {
        // A read error also counts as the end; its own code is kept rather than replaced by 100.
        if (InOutRes == 0) InOutRes = 100;
        return;
    }
    while (line.size() < kMaxLine && !AtTextEnd(t)) {
        const char c = t.buffer[t.pos];
        if (c == '\r' || c == '\n') break;
        line += c;
        ++t.pos;
    }
    // The line end belongs to the line: CR LF, LF, or a CR on its own.
    if (!AtTextEnd(t) && t.buffer[t.pos] == '\r') {
        ++t.pos;
        // The check may refill the buffer, so a CR LF split between two chunks still counts as one
        // line end.
        if (!AtTextEnd(t) && t.buffer[t.pos] == '\n') ++t.pos;
    } else if (!AtTextEnd(t) && t.buffer[t.pos] == '\n') {
        ++t.pos;
    }
}

// Skips blanks and line ends before the number and leaves the blank after it unread. Reaching the
// end of the text without a number gives 0 and no error, while "12x" gives 0 and error 106.
void Read(Text& t, long& value) {
    value = 0;
    if (!Ready() || !NeedOpen(t.open)) return;
    if (t.output) {
        InOutRes = 104;
        return;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!AtTextEnd(t) && blank(t.buffer[t.pos])) ++t.pos;
    std::string token;
    while (!AtTextEnd(t) && !blank(t.buffer[t.pos]) && token.size() < kMaxLine) token += t.buffer[t.pos++];
    if (token.empty()) return;
    int code = 0;
    Val(token, value, code);
    if (code != 0) {
        value = 0;
        InOutRes = 106;
    }
}

void Write(Text& t, std::string_view s) {
    if (!Ready() || !NeedOpen(t.open)) return;
    if (!t.output) {
        InOutRes = 105;  // not open for output
        return;
    }
    t.buffer.append(s);
    // A write error can therefore surface calls later than the text that caused it, or only at
    // `Close`.
    if (t.buffer.size() >= kTextChunk) InOutRes = FlushText(t);
}

void WriteLn(Text& t, std::string_view s) {
    if (!Ready() || !NeedOpen(t.open)) return;
    Write(t, s);
    Write(t, "\r\n");
}

// Works even while an error is unread, and puts that first error back if reading ahead meets
// another. An unopened file reports its end, so a loop that runs until `Eof` stops.
bool Eof(Text& t) {
    if (!t.open) {
        if (InOutRes == 0) InOutRes = 103;
        return true;
    }
    if (t.output) return true;
    const uint16_t saved = InOutRes;
    const bool end = AtTextEnd(t);
    if (saved) InOutRes = saved;
    return end;
}

void Close(Text& t) {
    if (!Ready() || !NeedOpen(t.open)) return;
    uint16_t code = t.output ? FlushText(t) : 0;
    const uint16_t err = dos::Close(t.handle);
    // The handle is closed even when the flush failed, and the flush error, being the first, wins.
    if (code == 0 && err) code = RunTimeCode(err);
    t.open = false;
    t.handle = -1;
    t.buffer.clear();
    t.pos = 0;
    InOutRes = code;
}

// On failure `code` is the 1-based position where parsing stopped and `value` stays 0: "12x" gives
// 3, an empty string 1. Leading spaces are skipped, but a trailing one is an error.
void Val(std::string_view s, long& value, int& code) {
    value = 0;
    code = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    }
    if (i >= s.size()) {
        code = static_cast<int>(i) + 1;
        return;
    }
    long long v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) {
            code = static_cast<int>(i) + 1;
            return;
        }
        v = v * (hex ? 16 : 10) + digit;
        // Testing after each digit also keeps `v` from overflowing. 2147483648 itself passes, as
        // "-2147483648" is valid; the check after the loop refuses it without the minus sign.
        if (v > 2147483648LL) {  // beyond a 32-bit longint
            code = static_cast<int>(i) + 1;
            return;
        }
    }
    if (!negative && v > 2147483647LL) {
        code = static_cast<int>(s.size());
        return;
    }
    value = static_cast<long>(negative ? -v : v);
}

}  // namespace files
