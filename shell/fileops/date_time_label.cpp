// Setting the machine's date and time (DOS keeps its own checks) and
// writing the volume label of the current drive.
#include "shell/fileops/date_time_label.h"

#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"

namespace {

// The characters of text before position pos (1-based) and after it, the
// latter cut to 10 characters as the original's short strings hold them.
std::string Before(const std::string& text, size_t pos) { return text.substr(0, pos - 1); }
std::string After(const std::string& text, size_t pos) { return text.substr(pos, 10); }

// DOS takes the day, month, hour and minute in byte registers: a value that
// does not fit is refused like any other impossible value, instead of
// landing on whatever its low byte says.
bool FitsByte(uint16_t v) { return v <= 255; }

}  // namespace

uint16_t ParseNumber(const std::string& text) {
    uint16_t value = 0;
    const std::string s = text.substr(0, 10);
    for (unsigned char c : s) value = static_cast<uint16_t>(value * 10 + (c - 48));
    return value;
}

void SetDateCommand() {
    EditLine(210, 200, 200, EuropeanDate ? "Set New Date DD:MM:YY" : "Set New Date MM:DD:YY", "", InputLine);
    if (InputLine.empty()) return;
    const size_t a = InputLine.find(':') + 1;  // 0 when there is none
    if (a == 0 || a >= 4) {
        MessageBox(210, 120, 400, 170, "Invalid Date entered");
        return;
    }
    const uint16_t first = ParseNumber(Before(InputLine, a));
    const std::string rest = After(InputLine, a);
    const size_t b = rest.find(':') + 1;
    if (b == 0 || b > 3) {
        MessageBox(210, 220, 400, 270, "Invalid Date entered");
        return;
    }
    const uint16_t second = ParseNumber(Before(rest, b));
    const uint16_t year = static_cast<uint16_t>(ParseNumber(rest.substr(b)) + 1900);
    const uint16_t day = EuropeanDate ? first : second;
    const uint16_t month = EuropeanDate ? second : first;
    if (FitsByte(day) && FitsByte(month))
        dos::SetDate(year, static_cast<uint8_t>(month), static_cast<uint8_t>(day));  // DOS refuses silently
    LastHour = LastMinute = LastSecond = "99";
    HideMouse();
    ShowDateWindow();
    ShowMouse();
}

void SetTimeCommand() {
    EditLine(210, 200, 200, "Set New Time HH:MM", "", InputLine);
    if (InputLine.empty()) return;
    const size_t a = InputLine.find(':') + 1;
    if (a == 0 || a >= 4) {
        MessageBox(210, 220, 400, 270, "Invalid Time entered");
        return;
    }
    const uint16_t hour = ParseNumber(Before(InputLine, a));
    const uint16_t minute = ParseNumber(After(InputLine, a));
    if (FitsByte(hour) && FitsByte(minute))
        dos::SetTime(static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), 0, 0);  // DOS refuses silently
    // The clock of the date window shows the whole new time at the next poll.
    LastHour = LastMinute = LastSecond = "99";
}

void SetVolumeLabel() {
    EditLine(100, 150, 350, "Enter new Volume label (max 11 chars) :", "", InputLine);
    if (InputLine.empty() && !EmptyConfirmed) return;  // ESC changes nothing
    dos::GetDir(0, CurrentDir);
    const char letter = CurrentDir.empty() ? 'C' : CurrentDir[0];
    const uint8_t drive = static_cast<uint8_t>(letter - 'A');
    dos::ChDir(std::string(1, letter) + ":\\");
    dos::SearchRec rec;
    if (dos::FindFirst("*.*", dos::faVolumeID, rec) == dos::errOk && (rec.attr & dos::faVolumeID)) {
        // A label of 9 to 11 characters is found as NAME.EXT; it is deleted
        // under its 11 characters without the dot.
        std::string found = rec.name;
        if (found.size() > 8 && found[8] == '.') found = found.substr(0, 8) + found.substr(9);
        std::string label;
        if (dos::GetVolumeLabel(drive, label) == dos::errOk && label == found) dos::DeleteVolumeLabel(drive);
    }
    VolumeLabel = InputLine.substr(0, 11);
    HideMouse();
    gfx::SetFillStyle(gfx::SolidFill, 2);
    gfx::Bar(480, 70, 610, 80);
    gfx::SetColor(0);
    if (EmptyConfirmed) {
        VolumeLabel = "No Volume label";  // the label stays removed
        gfx::OutTextXY(485, 70, VolumeLabel);
    } else {
        for (char& c : VolumeLabel)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        gfx::OutTextXY(485, 70, VolumeLabel);
        dos::SetVolumeLabel(drive, VolumeLabel);  // a refusal is not reported
    }
    dos::ChDir(CurrentDir);
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}
