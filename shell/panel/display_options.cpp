// The Sort and Disp menus and the executables view.
#include "shell/panel/display_options.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/options.h"
#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/panels.h"
#include "shell/ui/widgets.h"

namespace {

// Takes the current state and returns the change a click would make, so a setting that is on
// yields "OFF".
const char* OnOff(bool on) { return on ? "OFF" : "ON"; }

// The item of a menu whose items start at the given y and end at the
// given bottoms (inclusive); 0 outside.
int ItemBetween(int y, int top, const std::vector<int>& bottoms) {
    // Bottoms must ascend, because the first one at or below y wins. A click on a bottom line
    // still belongs to that item, and one below the last bottom falls through to 0.
    if (y < top) return 0;
    for (size_t k = 0; k < bottoms.size(); ++k)
        if (y <= bottoms[k]) return static_cast<int>(k) + 1;
    return 0;
}

// The comparison is exact: the dot and capital letters are required. ".BTM" counts only while
// Has4DOS is set.
bool IsExecutableExt(const std::string& ext) {
    return ext == ".COM" || ext == ".EXE" || ext == ".BAT" || (ext == ".BTM" && Has4DOS);
}

// After a reread the list may have shrunk under the page shown.
void KeepTopInList() {
    // With an empty list Count is 0, so TopIndex still becomes 1 and never 0.
    if (TopIndex > Count) TopIndex = 1;
}

void FileMaskItem() {
    EditLine(130, 250, 350, "Enter mask for files to be displayed :", "*.*", FileMask);
    // An empty answer only puts the mask back to "*.*"; the table is not read again and the list
    // on screen stays as it is.
    if (FileMask.empty()) {
        FileMask = "*.*";
        return;
    }
    // The stored mask is cut down to its name pattern before ReadDirectory runs, so a typed path
    // cannot lead the listing out of the current directory.
    FileMask = NameMask(FileMask);
    DirsOnly = false;
    ReadDirectory(false);
    TopIndex = 1;
    ShowDirectory(1);
}

void DateWindowItem() {
    // "99" can be no real hour, minute or second, so the remembered time differs from whatever the
    // clock gives next.
    LastHour = LastMinute = LastSecond = "99";
    DateWindow = !DateWindow;
    // The flag and its bit in OPTIONS are flipped separately, so they stay in step only if they
    // agreed before.
    OPTIONS ^= opt::kDateWindow;
    HideMouse();
    ShowDateWindow();
    gfx::SetFillStyle(gfx::SolidFill, 11);
    ShowMouse();
}

}  // namespace

std::string NameMask(const std::string& typed) {
    // The cut falls after the last backslash or colon, whichever comes later: "C:\DOS\*.TXT" gives
    // "*.TXT", while "A:" leaves nothing and gives "*.*".
    const size_t cut = typed.find_last_of("\\:");
    const std::string name = cut == std::string::npos ? typed : typed.substr(cut + 1);
    return name.empty() ? "*.*" : name;
}

int SortItemAt(int x, int y) {
    if (x < 196 || x > 294) return 0;
    // The bottoms follow the order of the items in SortMenu's text, and the result is used
    // directly as the sort order: y = 256 is 1 (Name), y = 257 is 2 (Extension).
    return ItemBetween(y, 243, {256, 271, 286, 301, 316});
}

int DispItemAt(int x, int y) {
    if (x < 226 || x > 379) return 0;
    // These seven bottoms must match the item order of DispMenuText and the cases in DispMenu; y =
    // 290 gives 2, y = 291 gives 3.
    return ItemBetween(y, 263, {275, 290, 305, 320, 335, 350, 365});
}

std::string DispMenuText() {
    return std::string(OneColumn ? "Two Columns" : "One Column") + "#Date & Time " +
           OnOff(DateWindow) + "#Blank Screen#File Mask#Executables#Mouse Jumps " +
           OnOff(MouseJumps) + "#Explod Wndws " + OnOff(ExplodeWindows);
}

void ChooseSortOrder(int n) {
    if (n >= 1 && n <= 4) {
        if (SortOrder == 5) {
            SortOrder = static_cast<int16_t>(n);
            DirsOnly = false;
            ReadDirectory(false);
            KeepTopInList();
            // Sorting starts behind the DirCount directories, which occupy the first places of the
            // table.
            SortEntries(DirCount + 1, Count, n);
        } else if (SortOrder != n) {
            // The directories keep their name order; marks move with their
            // entries.
            SortOrder = static_cast<int16_t>(n);
            SortEntries(DirCount + 1, Count, n);
        }
    } else if (n == 5) {
        // Sorting has overwritten the unsorted sequence in the table, so it can be had back only
        // by reading the directory again.
        if (SortOrder != 5) {
            SortOrder = 5;
            DirsOnly = false;
            ReadDirectory(false);
            KeepTopInList();
        }
    } else {
        return;
    }
    // Only the sort bits are replaced; the other options sharing this byte keep their values.
    OPTIONS = static_cast<uint8_t>((OPTIONS & ~opt::kSortMask) | (SortOrder & opt::kSortMask));
    ShowDirectory(TopIndex);
}

void SortMenu() {
    if (MouseJumps) SetMousePos(250, 280);
    int x = 0, y = 0;
    PopupWindow(190, 230, 300, 330, 5, 1, "Name#Extension#Size#Time#Don't Sort", x, y);
    // A click outside the items gives 0, which ChooseSortOrder ignores. EscHit is cleared
    // afterwards so that this Esc is not taken for a later one.
    if (!EscHit) ChooseSortOrder(SortItemAt(x, y));
    EscHit = false;
}

void BlankScreen() {
    gfx::SetScreenRefresh(false);
    int x = 0, y = 0, b = 0;
    for (;;) {
        // A key only ends the blanking: it is read and thrown away, never
        // handed to the keyboard commands.
        PollMouseNoKeys(x, y, b);
        if (input::KeyPressed()) {
            // An extended key arrives as 0 followed by a second code; both are read, or the second
            // would remain as a keystroke of its own.
            if (input::ReadKey() == 0) input::ReadKey();
            break;
        }
        // Waits until the button is up again, so the click that wakes the screen is not still held
        // when the caller goes on.
        if (b != 0) {
            while (b != 0) PollMouseNoKeys(x, y, b);
            break;
        }
        if (ShiftHeld()) break;
    }
    // Each way out of the loop breaks to this line, so the display comes back on however the
    // blanking ended.
    gfx::SetScreenRefresh(true);
}

void DispMenu() {
    if (MouseJumps) SetMousePos(295, 275);
    int x = 0, y = 0;
    PopupWindow(220, 250, 370, 380, 6, 1, DispMenuText(), x, y);
    // Esc becomes item 0 and reaches the default case, so the coordinates are not looked at after
    // a cancelled pop-up.
    const int item = EscHit ? 0 : DispItemAt(x, y);
    switch (item) {
        case 1:
            OneColumn = !OneColumn;
            OPTIONS ^= opt::kOneColumn;
            ShowDirectory(TopIndex);
            break;
        case 2: DateWindowItem(); break;
        case 3: BlankScreen(); break;
        case 4: FileMaskItem(); break;
        case 5: ShowExecutables(); break;
        case 6:
            MouseJumps = !MouseJumps;
            OPTIONS2 ^= opt::kMouseJumps;
            break;
        case 7:
            ExplodeWindows = !ExplodeWindows;
            OPTIONS2 ^= opt::kExplodeWindows;
            break;
        default: break;
    }
    EscHit = false;
}

void ShowExecutables() {
    // Matches are gathered here first, so that a search without any result leaves the table, marks
    // and counts untouched.
    std::vector<DirEntry> taken;
    const char drive = CurrentDir.empty() ? 'C' : CurrentDir[0];
    int64_t bytes = 0;
    dos::SearchRec rec;
    uint16_t err = dos::FindFirst("*.*", dos::faAnyFile, rec);
    // The search stops at 512 matches, the most that Entries can hold from index 1 on.
    while (err == dos::errOk && taken.size() < static_cast<size_t>(kMaxEntries)) {
        DirEntry e;
        SplitName(rec.name, e);
        // The volume label is no file, whatever its name looks like.
        if ((rec.attr & dos::faVolumeID) == 0 && IsExecutableExt(e.Ext)) {
            e.Size = rec.size;
            e.Attr = rec.attr;
            e.Time = rec.time;
            // Adds the space taken in whole allocation units rather than the bare size, in 64 bits
            // so that the sum cannot overflow before it is clamped below.
            bytes += RoundUpToUnit(rec.size, drive);
            taken.push_back(e);
        }
        err = dos::FindNext(rec);
    }
    if (taken.empty()) {
        MessageBox(100, 150, 400, 205, "No executables in this directory");
        return;
    }
    Count = static_cast<uint16_t>(taken.size());
    // The vector counts from 0 and the table from 1, hence the shift by one.
    for (int i = 1; i <= Count; ++i) Entries[i] = taken[i - 1];
    // No directory block precedes the entries in this view, so the sort below begins at 1.
    DirCount = 0;
    ListedBytes = static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
    // Marks belong to table positions, not names; old ones would now point at different entries.
    // The count and byte total must be cleared along with them.
    for (int i = 1; i <= kMaxEntries; ++i) Marks[i] = 0;
    MarkedCount = 0;
    MarkedBytes = 0;
    if (SortOrder != 5) SortEntries(1, Count, SortOrder);
    TopIndex = 1;
    ShowDirectory(1);
}
