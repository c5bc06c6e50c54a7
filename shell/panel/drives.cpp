// Changing the current drive through its button, waiting for a drive that
// is not ready, and the volume label of the status panel.
#include "shell/panel/drives.h"

#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

// k is 0-based: 0 gives "A:", 2 gives "C:".
std::string DriveName(int k) { return std::string(1, static_cast<char>('A' + k)) + ":"; }

void ClearButtonFace(int x0) {
    gfx::SetFillStyle(gfx::SolidFill, 11);
    // Fills only the inside of the button, one pixel in from x0, so the frame around it survives.
    gfx::Bar(x0 + 1, 24, x0 + 24, 36);
}

void DrawPressedDrive(int x0, int k) {
    ClearButtonFace(x0);
    gfx::SetColor(10);
    gfx::Line(x0 + 1, 24, x0 + 24, 24);
    gfx::Line(x0 + 1, 24, x0 + 1, 36);
    gfx::SetColor(15);
    gfx::OutTextXY(x0 + 7, 28, DriveName(k));
}

// A label DOS reports as "NAME.EXT" is shown as the 11 characters.
std::string LabelWithoutDot(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    // Joins the parts before and after the dot, taking at most three characters from the second:
    // "MYDISK12.ABC" becomes "MYDISK12ABC".
    return name.substr(0, dot) + name.substr(dot + 1, 3);
}

}  // namespace

void ReadVolumeLabel(char driveLetter) {
    dos::SearchRec rec;
    const std::string pattern = std::string(1, driveLetter) + ":\\*.*";
    for (uint16_t err = dos::FindFirst(pattern, dos::faVolumeID, rec); err == dos::errOk;
         err = dos::FindNext(rec)) {
        // A DOS search by attribute can also return ordinary files, so each hit is tested for the
        // label bit and skipped without it.
        if ((rec.attr & dos::faVolumeID) != 0) {
            VolumeLabel = LabelWithoutDot(rec.name);
            return;
        }
    }
    VolumeLabel = "No Volume label";
}

// Asks for the drive's current directory until that succeeds or RetryWanted is false after the
// error box. Only on success are the directory change made and the label read; on giving up, the
// arrow cursor is restored and false returned.
bool CheckDrive(int k) {
    RetryWanted = true;
    for (;;) {
        std::string ignored;
        // DOS numbers drives from 1 here, 0 being the current one, so k = 0 (A:) is passed as 1.
        if (dos::GetCurDir(static_cast<uint8_t>(k + 1), ignored) == dos::errOk) break;
        SetCursorShape(ArrowCursor);
        // Whatever DOS answered, the user is told the drive is not ready.
        ShowDosError(dos::errNotReady);
        if (!RetryWanted) break;
        SetCursorShape(BusyCursor);
    }
    if (!RetryWanted) {
        SetCursorShape(ArrowCursor);
        return false;
    }
    dos::ChDir(DriveName(k));
    ReadVolumeLabel(static_cast<char>('A' + k));
    return true;
}

void ChangeDrive(int k, const CursorShape& cursor, bool dirsOnly) {
    // Buttons stand 25 pixels apart, so drive C: (k = 2) begins at x = 160.
    const int x0 = 110 + 25 * k;
    HideMouse();
    DrawPressedDrive(x0, k);
    ShowMouse();

    // The pressed look stays until the button is let go; the normal face is drawn back before the
    // drive is accessed, which may take long or fail.
    WaitForRelease();

    HideMouse();
    ClearButtonFace(x0);
    DrawDriveButton(x0, 23, k + 1);
    SetCursorShape(BusyCursor);
    ShowMouse();

    // On failure the table and the list on screen are left alone, and CheckDrive has already put
    // the arrow back.
    if (!CheckDrive(k)) return;
    ReadDirectory(dirsOnly);
    TopIndex = 1;
    ShowDirectory(1);
    // The busy cursor lasts through reading and drawing; the caller's own cursor returns only now.
    SetCursorShape(cursor);
}
