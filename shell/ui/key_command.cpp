#include "shell/ui/key_command.h"

#include "common/options.h"
#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree_keys.h"

namespace {

void GoToRoot() {
    if (CurrentDir.empty()) return;
    dos::ChDir(std::string(1, CurrentDir[0]) + ":\\");  // a failure is ignored
    ReadDirectory(DirsOnly);
    TopIndex = 1;
    ShowDirectory(1);
}

void CharacterKey(uint8_t ch) {
    switch (ch) {
        case 27:
            EscHit = true;
            break;
        case '1':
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
        case 'F':
        case 'f':
            if (DirsOnly) FullViewKey();
            break;
        case 'M':
        case 'm':
            if (DirsOnly && ArcOpened) ArcDirectoryKey();
            break;
        // A, N, W and E (marking, the marks file, the executables display)
        // are not built yet.
        default:
            break;
    }
}

}  // namespace

void KeyCommand(uint8_t ch, uint8_t scan) {
    if (scan == 0) {
        CharacterKey(ch);
        return;
    }
    switch (scan) {
        case 71: PageFirst(); break;
        case 79: PageLast(); break;
        case 73: PageUp(); break;
        case 81: PageDown(); break;
        default: break;
    }
}
