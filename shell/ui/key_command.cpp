/*
 * Turns one keystroke into an action on the file list. KeyCommand gets the character and scan code
 * from the mouse poll, sends characters to CharacterKey and handles the paging keys itself. The
 * outcome depends on shared globals: DirsOnly decides which letters act, and WorkListInUse shuts
 * out keys that would disturb a running command. ListDrawHeld is raised around the key when the
 * list is covered, so drawing can wait for DrawOwedList.
 */
#include "shell/ui/key_command.h"

#include "common/options.h"
#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/display_options.h"
#include "shell/panel/marking.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree_keys.h"
#include "shell/ui/screen_hold.h"

namespace {

void GoToRoot() {
    // With an empty CurrentDir there is no drive letter to build the root path from. "C:\GAMES"
    // gives "C:\".
    if (CurrentDir.empty()) return;
    dos::ChDir(std::string(1, CurrentDir[0]) + ":\\");  // a failure is ignored
    ReadDirectory(DirsOnly);
    TopIndex = 1;
    ShowDirectory(1);
}

// The keys that change the marks, the table's entries or the directory.
bool ChangesWhatACommandWorksOn(uint8_t ch) {
    switch (ch) {
        case '\\': case 'A': case 'a': case 'N': case 'n':
        case 'W': case 'w': case 'E': case 'e':
            return true;
        default:
            return false;
    }
}

void CharacterKey(uint8_t ch) {
    // While a command works on its list, these keys are dropped without a sign; Esc, the column
    // keys and paging still act.
    if (WorkListInUse && ChangesWhatACommandWorksOn(ch)) return;
    switch (ch) {
        case 27:
            // Only a flag is raised here. The loop that is polling sees it, and whoever acts on it
            // must clear it.
            EscHit = true;
            break;
        case '1':
            // The redraw happens only on a real change, and the OPTIONS bit must move together
            // with OneColumn.
            if (!OneColumn) {
                OneColumn = true;
                OPTIONS |= opt::kOneColumn;
                ShowDirectory(TopIndex);
            }
            break;
        case '2':
            if (OneColumn) {
                OneColumn = false;
                OPTIONS &= ~opt::kOneColumn;
                ShowDirectory(TopIndex);
            }
            break;
        case '\\':
            if (!FullView) GoToRoot();
            break;
        case 'A': case 'a':
            if (!DirsOnly) MarkAll();
            break;
        case 'N': case 'n':
            if (!DirsOnly) MarkNone();
            break;
        case 'W': case 'w':
            if (!DirsOnly) WriteMarksFile();
            break;
        case 'E': case 'e':
            if (!DirsOnly) ShowExecutables();
            break;
        case 'F': case 'f':
            if (DirsOnly) FullViewKey();
            break;
        case 'M': case 'm':
            if (DirsOnly && ArcOpened) ArcDirectoryKey();
            break;
        default:
            break;
    }
}

}  // namespace

void KeyCommand(uint8_t ch, uint8_t scan) {
    // Under an open dialog the list is only redrawn once the dialog has put
    // back the screen it covers.
    const bool outer = ListDrawHeld;
    // A hold already in force on entry stays in force during the key and is put back afterwards,
    // so nested calls do not release it.
    ListDrawHeld = outer || ListCovered();
    if (scan == 0) {
        CharacterKey(ch);
    } else {
        switch (scan) {
            case 71: PageFirst(); break;
            case 79: PageLast(); break;
            case 73: PageUp(); break;
            case 81: PageDown(); break;
            default: break;
        }
    }
    ListDrawHeld = outer;
    DrawOwedList();
}
