#include "tools/viewer/rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos/cp437.h"
#include "platform/dos/dos.h"
#include "tools/viewer/viewer.h"

namespace viewer {

namespace {

constexpr int kCtrlZ = 0x1A;
// Columns written at a time when a line is written whole: a line of any
// length passes through a buffer of about this size.
constexpr int kPieceColumns = 4096;

// A stretch of one line of text, from `at` up to `room` columns.
struct Piece {
    int64_t next = 0;     // offset after the piece
    int column = 0;       // column after the piece (tab stops count from it)
    bool lineEnd = false; // the line ended (line feed, Ctrl+Z or end of file)
    bool any = false;     // the piece holds a character or ends a line
};

// The character of a UTF-8 file at `at` into text; its length in bytes. A
// byte that starts no valid sequence is shown as its code page glyph.
int Utf8At(View& v, int64_t at, std::string* text) {
    char seq[4];
    int have = 0;
    for (; have < 4; ++have) {
        const int b = ByteAt(v.file, at + have);
        if (b < 0) break;
        seq[have] = static_cast<char>(b);
    }
    char32_t u = 0;
    const int len = DecodeUtf8(std::string_view(seq, static_cast<size_t>(have)), u);
    if (len == 0) {
        if (text) *text += Glyph(static_cast<uint8_t>(seq[0]));
        return 1;
    }
    if (text) {
        uint8_t glyph = 0;
        if (v.asIs) text->append(seq, static_cast<size_t>(len));
        else if (cp437::FromUnicode(u, glyph)) *text += Glyph(glyph);
        else *text += kStandIn;
    }
    return len;
}

// A tab that does not fit is cut at the end of a row (`cut`), or written
// whole when the line is written in pieces.
Piece ReadPiece(View& v, int64_t at, int column, int room, bool cut, std::string* text) {
    Piece p;
    int used = 0;
    for (;;) {
        const int c = ByteAt(v.file, at);
        if (c < 0 || c == kCtrlZ) {
            p.lineEnd = true;
            break;
        }
        if (c == '\r') {
            ++at;
            continue;
        }
        if (c == '\n') {
            ++at;
            p.lineEnd = p.any = true;
            break;
        }
        if (used >= room) break;  // the line goes on in the next piece
        p.any = true;
        if (c == '\t') {
            int spaces = v.tab - column % v.tab;
            if (cut) spaces = std::min(spaces, room - used);
            if (text) text->append(static_cast<size_t>(spaces), ' ');
            column += spaces;
            used += spaces;
        } else if (v.utf8 && c >= 0x80) {
            const int len = Utf8At(v, at, text);
            ++column;
            ++used;
            at += len;
            continue;
        } else {
            if (text) *text += Glyph(static_cast<uint8_t>(c));
            ++column;
            ++used;
        }
        ++at;
    }
    p.next = at;
    p.column = column;
    return p;
}

// The start of the line holding the byte before `at`: just after the last
// line feed below at - 1, or 0.
int64_t LineStartBefore(FileWindow& w, int64_t at) {
    int64_t i = at - 2;
    while (i >= 0) {
        if (!Ensure(w, i, true)) return 0;
        const char* base = w.bytes.data();
        const size_t span = static_cast<size_t>(i - w.start) + 1;
        if (const void* hit = ::memrchr(base, '\n', span))
            return w.start + (static_cast<const char*>(hit) - base) + 1;
        i = w.start - 1;
    }
    return 0;
}

}  // namespace

uint16_t OpenWindow(std::string_view dosPath, FileWindow& w) {
    w = FileWindow{};
    int handle = -1;
    if (const uint16_t err = dos::Open(dosPath, dos::omRead, handle)) return err;
    int64_t size = 0;
    if (const uint16_t err = dos::FileSizeOf(handle, size)) {
        dos::Close(handle);
        return err;
    }
    w.handle = handle;
    w.size = size;
    return dos::errOk;
}

void CloseWindow(FileWindow& w) {
    if (w.handle >= 0) dos::Close(w.handle);
    w.handle = -1;
    w.bytes.clear();
}

bool Ensure(FileWindow& w, int64_t at, bool backwards) {
    if (at >= w.start && at < w.start + static_cast<int64_t>(w.bytes.size())) return true;
    if (at < 0 || at >= w.size || w.error != 0 || w.handle < 0) return false;
    const int64_t first = backwards ? std::max<int64_t>(0, at + 1 - kWindowBytes) : at;
    const int64_t count = std::min(kWindowBytes, w.size - first);
    w.bytes.resize(static_cast<size_t>(count));
    w.start = first;
    int64_t pos = 0;
    uint32_t done = 0;
    uint16_t err = dos::Seek(w.handle, first, dos::seekSet, pos);
    if (err == dos::errOk) err = dos::Read(w.handle, w.bytes.data(), static_cast<uint32_t>(count), done);
    w.bytes.resize(err == dos::errOk ? done : 0);
    if (err != dos::errOk) w.error = err;
    return at - first < static_cast<int64_t>(w.bytes.size());
}

uint16_t OpenView(std::string_view dosPath, int hexWidth, int tab, int columns, View& v) {
    v = View{};
    v.hexWidth = std::max(1, hexWidth);
    v.tab = std::max(1, tab);
    v.columns = std::max(1, columns);
    if (const uint16_t err = OpenWindow(dosPath, v.file)) return err;
    Ensure(v.file, 0, false);
    if (v.file.error != 0) {
        const uint16_t err = v.file.error;
        CloseWindow(v.file);
        return err;
    }
    const size_t sample = std::min(v.file.bytes.size(), kSampleBytes);
    v.hex = LooksBinary(std::string_view(v.file.bytes).substr(0, sample));
    v.utf8 = !v.hex && LooksUtf8(std::string_view(v.file.bytes).substr(0, sample),
                                 static_cast<int64_t>(sample) < v.file.size);
    return dos::errOk;
}

bool RowAt(View& v, int64_t at, std::string* text, int64_t& next) {
    if (text) text->clear();
    if (v.hex) {
        const int64_t w = v.hexWidth;
        if (at < 0 || at >= v.file.size) return false;
        const int64_t count = std::min(w, v.file.size - at);
        std::string bytes;
        for (int64_t i = 0; i < count; ++i) {
            const int c = ByteAt(v.file, at + i);
            if (c < 0) break;
            bytes += static_cast<char>(c);
        }
        if (bytes.empty()) return false;
        if (text) *text = HexRow(bytes, at, v.hexWidth);
        next = at + static_cast<int64_t>(bytes.size());
        return true;
    }
    const Piece p = ReadPiece(v, at, 0, v.columns, true, text);
    next = p.next;
    return p.any;
}

int64_t RowsBefore(View& v, int64_t at, int count) {
    if (count <= 0) return at;
    if (v.hex) {
        const int64_t back = static_cast<int64_t>(count) * v.hexWidth;
        return at > back ? at - back : 0;
    }
    // Rows are cut from the start of their line, so the rows above `at`
    // are found by walking forwards from the start of the line before it;
    // a ring keeps the last `remaining` row starts of that walk.
    std::vector<int64_t> ring(static_cast<size_t>(count));
    int remaining = count;
    int64_t pos = at;
    while (remaining > 0 && pos > 0) {
        const int64_t line = LineStartBefore(v.file, pos);
        size_t seen = 0;
        int64_t row = line, next = 0;
        while (row < pos) {
            ring[seen % static_cast<size_t>(remaining)] = row;
            ++seen;
            if (!RowAt(v, row, nullptr, next) || next <= row) break;
            row = next;
        }
        if (seen >= static_cast<size_t>(remaining))
            return ring[seen % static_cast<size_t>(remaining)];
        remaining -= static_cast<int>(seen);
        pos = line;
    }
    return 0;
}

uint16_t WriteAll(View& v, std::FILE* out) {
    std::string text;
    int64_t at = 0;
    if (v.hex) {
        int64_t next = 0;
        while (RowAt(v, at, &text, next)) {
            text += '\n';
            std::fwrite(text.data(), 1, text.size(), out);
            at = next;
        }
        return v.file.error;
    }
    int column = 0;
    for (;;) {
        text.clear();
        const Piece p = ReadPiece(v, at, column, kPieceColumns, false, &text);
        if (!p.any) break;
        if (p.lineEnd) text += '\n';
        std::fwrite(text.data(), 1, text.size(), out);
        column = p.lineEnd ? 0 : p.column % v.tab;
        at = p.next;
    }
    return v.file.error;
}

}  // namespace viewer
