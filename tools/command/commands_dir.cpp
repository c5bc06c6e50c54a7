// DIR and VOL.
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "tools/command/interpreter.h"
#include "tools/command/parse.h"

namespace cmd {

namespace {

// Both strings come out of one full path, so the heading and the search agree on the directory.
struct Listing {
    std::string pattern;   // full DOS pattern, "C:\X\*.*"
    std::string dir;       // the directory listed, "C:\X"
    // Zero-based, 0 for A:. GetVolumeLabel takes it as it is, while GetCurDir and DiskFree are
    // passed drive + 1.
    int drive = 0;
};

// Turns DIR's argument into the directory and the pattern to list.
uint16_t MakeListing(const std::string& arg, Listing& out) {
    std::string path = arg.empty() ? "." : arg;
    std::string full;
    if (NamesDirectory(path)) {
        full = dos::FullPath(path);
        // The full path of a root directory already ends in a backslash, and a second one would
        // spoil the pattern.
        if (full.back() != '\\') full += '\\';
        full += "*.*";
    } else {
        full = dos::FullPath(path);
        std::string dir, name;
        SplitLastComponent(full, dir, name);
        // A name without a dot matches every extension: "FOO" becomes "C:\X\FOO.*". A name that
        // has a dot is searched for as typed.
        if (name.find('.') == std::string::npos) full += ".*";
    }
    std::string dir, name;
    SplitLastComponent(full, dir, name);
    // "C:\X\" loses its backslash for the heading. "C:\" has exactly three characters and keeps
    // it, because "C:" alone would not mean the root.
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    // The drive number below is computed from dir[0], so a path without a drive letter has to stop
    // here.
    if (dir.size() < 2 || dir[1] != ':') return dos::errPathNotFound;
    out.pattern = full;
    out.dir = dir;
    out.drive = dir[0] - 'A';
    return dos::errOk;
}

void SplitName(const std::string& name, std::string& base, std::string& ext) {
    size_t dot = name.find('.');
    // Without this test ".." would split at its first dot into an empty base and the extension
    // ".", and the parent entry would be listed without its name.
    if (name == "." || name == ".." || dot == std::string::npos) {
        base = name;
        ext.clear();
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

// The high word holds the date and the low word the time. 0x1F9F68A0 gives year 15 + 1980, month
// 12, day 31, hour 13 and minute 5, printed as "12-31-95   1:05p".
std::string DateTimeText(uint32_t packed) {
    unsigned date = packed >> 16, time = packed & 0xFFFF;
    unsigned year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
    unsigned hour = time >> 11, minute = (time >> 5) & 63;
    // Hours 0 and 12 both show as 12, and the letter tells them apart: 12:00a is midnight, 12:00p
    // is noon.
    unsigned hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u  %2u:%02u%c", month % 100, day % 100, year % 100,
                  hour12 % 100, minute % 100, hour < 12 ? 'a' : 'p');
    return buf;
}

// Longer text is returned uncut, so a long name pushes its row to the right instead of losing
// characters.
std::string Padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A failed label query and an empty label print the same line, so callers check the drive before
// they come here.
void PrintVolumeLine(Shell& sh, int drive) {
    std::string label;
    char letter = static_cast<char>('A' + drive);
    if (dos::GetVolumeLabel(static_cast<uint8_t>(drive), label) == dos::errOk && !label.empty())
        PrintLn(sh, std::string(" Volume in drive ") + letter + " is " + label);
    else
        PrintLn(sh, std::string(" Volume in drive ") + letter + " has no label");
}

}  // namespace

int CmdDir(Shell& sh, std::string_view tail) {
    Arguments args = ParseArguments(tail);
    bool wide = false;
    for (const auto& s : args.switches) {
        if (s == "W") {
            wide = true;
        } else if (s != "P") {
            PrintLn(sh, "Invalid switch - /" + s);
            return 1;
        }
    }
    if (args.words.size() > 1) {
        PrintLn(sh, "Too many parameters - " + args.words[1]);
        return 1;
    }
    Listing listing;
    uint16_t rc = MakeListing(args.words.empty() ? "" : args.words[0], listing);
    if (rc == dos::errOk) {
        std::string probe;
        // Only the return code matters. It reports a bad drive before the heading is printed.
        rc = dos::GetCurDir(static_cast<uint8_t>(listing.drive + 1), probe);
    }
    if (rc != dos::errOk) {
        PrintLn(sh, DosMessage(rc));
        return 1;
    }
    PrintVolumeLine(sh, listing.drive);
    PrintLn(sh, " Directory of " + listing.dir);
    PrintLn(sh);

    dos::SearchRec rec;
    int count = 0, column = 0;
    long long bytes = 0;
    std::string row;  // a line of the wide listing
    // The hidden and system attributes are not in the mask, so they are not asked for.
    rc = dos::FindFirst(listing.pattern, dos::faDirectory | dos::faReadOnly | dos::faArchive, rec);
    while (rc == dos::errOk) {
        bool isDir = (rec.attr & dos::faDirectory) != 0;
        std::string base, ext;
        SplitName(rec.name, base, ext);
        if (wide) {
            std::string cell = isDir ? "[" + rec.name + "]" : rec.name;
            // The first four cells are padded to 16 columns and the fifth is not, so a row ends
            // with its last name.
            row += column + 1 < 5 ? Padded(cell, 16) : cell;
            if (++column == 5) {
                PrintLn(sh, Trim(row));
                row.clear();
                column = 0;
            }
        } else {
            char size[16];
            std::snprintf(size, sizeof size, "%8ld", static_cast<long>(rec.size));
            std::string field = isDir ? "<DIR>   " : size;
            PrintLn(sh, Padded(base, 8) + " " + Padded(ext, 3) + " " + field + " " + DateTimeText(rec.time));
        }
        ++count;
        // Directories count as entries in the total but add no bytes.
        if (!isDir) bytes += rec.size;
        rc = dos::FindNext(rec);
    }
    // Prints a row that was not filled: of seven entries, the loop prints five and this line the
    // last two.
    if (column != 0) PrintLn(sh, Trim(row));
    // With no entries the loop body never ran, so rc still holds the result of FindFirst.
    if (count == 0) {
        // A directory the host does not let us read is not an empty one.
        PrintLn(sh, rc == dos::errAccessDenied ? DosMessage(rc) : "File not found");
        return 1;
    }
    char line[80];
    std::snprintf(line, sizeof line, "%9d file(s) %10lld bytes", count, bytes);
    PrintLn(sh, line);
    std::snprintf(line, sizeof line, "%20s%10lld bytes free", "",
                  static_cast<long long>(dos::DiskFree(static_cast<uint8_t>(listing.drive + 1))));
    PrintLn(sh, line);
    return 0;
}

int CmdVol(Shell& sh, std::string_view tail) {
    std::string arg = Trim(tail);
    int drive = dos::GetCurrentDrive();
    if (!arg.empty()) {
        std::string up = Upper(arg);
        // The argument must be exactly a letter and a colon. "C" and "C:\" are both refused.
        if (up.size() != 2 || up[1] != ':' || up[0] < 'A' || up[0] > 'Z') {
            PrintLn(sh, "Invalid drive");
            return 1;
        }
        drive = up[0] - 'A';
    }
    std::string probe;
    if (dos::GetCurDir(static_cast<uint8_t>(drive + 1), probe) != dos::errOk) {
        PrintLn(sh, "Invalid drive");
        return 1;
    }
    PrintVolumeLine(sh, drive);
    return 0;
}

}  // namespace cmd
