// The archiver list editor: the twenty slots of KOV.PRG and the three lines
// per slot of KOV_ARCH.DAT, changed together and written at once.
//
// Both files are checked before either is written, and a change that cannot
// be finished puts back what was written, so that the slots and the lines
// never disagree: a missing or read-only KOV_ARCH.DAT is found before the
// slots are written, and KOV_ARCH.DAT is replaced only by a TMP.DAT that was
// written completely.
#include <cstring>
#include <string>
#include <vector>

#include "common/patch_block.h"
#include "config/kovcfg.h"
#include "platform/dos/dos.h"
#include "platform/textscreen/textscreen.h"

char BUF[60];

namespace {

constexpr const char* kArchFile = "KOV_ARCH.DAT";
constexpr const char* kTmpFile = "TMP.DAT";
constexpr size_t kMaxLine = 255;

void READSLOTS() {
    files::Assign(F, "KOV.PRG");
    files::Reset(F);
    DROPRESULT();
    files::Seek(F, ARJOFS);
    IOCHECK();
    uint32_t done = 0;
    files::BlockRead(F, BUF, sizeof BUF, done);
    IOCHECK();
    if (done < sizeof BUF) FILEERROR(100);  // the file ends inside the slots
    files::Close(F);
    IOCHECK();
}

// Writes the slots; returns the I/O result instead of ending.
uint16_t WRITESLOTS(const char* slots) {
    uint32_t done = 0;
    files::Assign(F, "KOV.PRG");
    files::Reset(F);
    DROPRESULT();
    files::Seek(F, ARJOFS);
    files::BlockWrite(F, slots, sizeof BUF, done);
    uint16_t code = files::IOResult();
    if (F.open) {
        files::Close(F);
        const uint16_t closed = files::IOResult();
        if (code == 0) code = closed;
    }
    return code;
}

int USEDSLOTS() {
    int c = 0;
    while (c < patch::kSlotCount && BUF[3 * c] != '~') ++c;
    return c;
}

// The whole of KOV_ARCH.DAT. It is opened for reading and writing, so that a
// file that could not be replaced or extended is found before anything is
// written.
std::string READARCHFILE() {
    files::File a;
    files::Assign(a, kArchFile);
    files::Reset(a);
    IOCHECK();
    std::string raw;
    char chunk[4096];
    for (;;) {
        uint32_t done = 0;
        files::BlockRead(a, chunk, sizeof chunk, done);
        IOCHECK();
        if (done == 0) break;
        raw.append(chunk, done);
    }
    files::Close(a);
    IOCHECK();
    return raw;
}

// Lines as a DOS text file holds them: ended by CR LF, LF or CR, the file by
// Ctrl+Z; each line cut to 255 characters.
std::vector<std::string> SPLITLINES(const std::string& raw) {
    std::vector<std::string> lines;
    std::string line;
    size_t k = 0;
    for (; k < raw.size() && raw[k] != '\x1A'; ++k) {
        const char c = raw[k];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
            lines.push_back(line);
            line.clear();
        } else if (line.size() < kMaxLine) {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Best effort: puts back the slots and KOV_ARCH.DAT as they were, removes
// TMP.DAT, then ends with the error that stopped the change.
[[noreturn]] void UNDO(uint16_t code, const char* oldSlots, const std::string* oldArch) {
    files::IOResult();
    WRITESLOTS(oldSlots);
    if (oldArch) {
        files::File a;
        files::Assign(a, kArchFile);
        files::Rewrite(a);
        uint32_t done = 0;
        files::BlockWrite(a, oldArch->data(), static_cast<uint32_t>(oldArch->size()), done);
        files::Close(a);
        files::IOResult();
    }
    files::File t;
    files::Assign(t, kTmpFile);
    files::Erase(t);
    files::IOResult();
    FILEERROR(code);
}

void PRESSENTER() {
    txt::WriteLn();
    txt::WriteLn("Press Enter");
    WAITENTER();
}

void DELETEEXT(int c) {
    txt::WriteLn();
    txt::WriteLn("   Type number of extension to be deleted, any other number to quit");
    txt::Write("   Choice : ");
    int16_t n = -1;
    if (!READNUMBER(n) || n < 0 || n >= c) return;

    char oldSlots[sizeof BUF];
    std::memcpy(oldSlots, BUF, sizeof BUF);
    for (int k = n; k + 1 < c; ++k) std::memcpy(BUF + 3 * k, BUF + 3 * (k + 1), 3);
    std::memcpy(BUF + 3 * (c - 1), "~~~", 3);

    const std::string oldArch = READARCHFILE();
    const std::vector<std::string> lines = SPLITLINES(oldArch);
    auto line = [&](int number) { return number <= static_cast<int>(lines.size()) ? lines[number - 1] : ""; };

    // TMP.DAT gets lines 1 to 3n and 3n+4 to 3c; KOV_ARCH.DAT stays as it is
    // until TMP.DAT is complete.
    files::Text t;
    files::Assign(t, kTmpFile);
    files::Rewrite(t);
    for (int k = 1; k <= 3 * c; ++k)
        if (k <= 3 * n || k > 3 * n + 3) files::WriteLn(t, line(k));
    files::Close(t);
    if (const uint16_t code = files::IOResult()) {
        if (t.open) dos::Close(t.handle);
        files::IOResult();
        dos::Erase(kTmpFile);
        FILEERROR(code);
    }

    if (const uint16_t code = WRITESLOTS(BUF)) UNDO(code, oldSlots, nullptr);
    files::File a;
    files::Assign(a, kArchFile);
    files::Erase(a);
    if (const uint16_t code = files::IOResult()) UNDO(code, oldSlots, nullptr);
    files::File tmp;
    files::Assign(tmp, kTmpFile);
    files::Rename(tmp, kArchFile);
    if (const uint16_t code = files::IOResult()) UNDO(code, oldSlots, &oldArch);
}

void ADDEXT(int c) {
    if (c >= patch::kSlotCount) {
        txt::WriteLn();
        txt::WriteLn("   All 20 places are in use: delete an extension before adding one");
        PRESSENTER();
        return;
    }
    std::string ext;
    for (;;) {
        txt::WriteLn("   Enter extension to be added : ");
        ext = READTEXT();
        if (ext.size() <= 3) break;
        txt::WriteLn("   Extension invalid, Try again");
    }
    if (ext.empty()) {
        txt::WriteLn("   No extension entered, nothing added");
        PRESSENTER();
        return;
    }
    ext.resize(3, ' ');
    for (char& ch : ext)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');

    const std::string oldArch = READARCHFILE();
    char oldSlots[sizeof BUF];
    std::memcpy(oldSlots, BUF, sizeof BUF);
    std::memcpy(BUF + 3 * c, ext.data(), 3);
    if (const uint16_t code = WRITESLOTS(BUF)) UNDO(code, oldSlots, nullptr);

    files::Text t;
    files::Assign(t, kArchFile);
    files::Append(t);
    files::WriteLn(t, "Enter path+file+options for extracting " + ext + " files (See KOVCFG.DOC for help)");
    files::WriteLn(t, "Same for archiving " + ext + " files");
    files::WriteLn(t, "");
    files::Close(t);
    if (const uint16_t code = files::IOResult()) {
        if (t.open) dos::Close(t.handle);
        UNDO(code, oldSlots, &oldArch);
    }

    txt::WriteLn();
    txt::WriteLn("!!! Edit the file KOV_ARCH.DAT to fill in the Path, File and Options to !!!");
    txt::WriteLn("!!! use with extension \"" + ext + "\". (See KOVCFG.DOC for help, if needed)      !!!");
    PRESSENTER();
}

}  // namespace

void SETARCH() {
    for (;;) {
        txt::TextBackground(2);
        txt::ClrScr();
        READSLOTS();
        txt::WriteLn();
        txt::WriteLn("   Current Extensions :");
        const int c = USEDSLOTS();
        for (int k = 0; k < c; ++k) txt::WriteLn("   " + std::to_string(k) + " : " + std::string(BUF + 3 * k, 3));
        I = static_cast<uint16_t>(3 * c + 1);
        txt::WriteLn();
        txt::WriteLn("   1 : Delete an extension");
        txt::WriteLn("   2 : Add an extension");
        txt::WriteLn("   3 : Go to main menu");
        txt::WriteLn();
        txt::Write("   Choice : ");
        if (!READNUMBER(CHOICE)) continue;
        switch (CHOICE) {
            case 1: DELETEEXT(c); break;
            case 2: ADDEXT(c); break;
            case 3: return;
            default: break;
        }
    }
}
