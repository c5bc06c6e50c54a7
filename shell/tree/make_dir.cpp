// Making directories: the Mdir prompt and the M key's directory named after
// the archive being extracted. Both enter the new directory into the tree
// cache when one exists.
#include <string>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/tree/tree.h"
#include "shell/tree/tree_keys.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"

bool MakeDirectory() {
    for (;;) {
        gfx::SetTextJustify(gfx::LeftText, gfx::TopText);
        EditLine(200, 200, 180, "Directory name :", "", InputLine);
        if (InputLine.empty()) return false;
        const uint16_t err = dos::MkDir(InputLine);
        if (err == dos::errOk) {
            TreeInsert(InputLine);
            return true;
        }
        ShowDosError(err);
    }
}

void ArcDirectoryKey() {
    if (const uint16_t err = dos::MkDir(ArcName)) {
        ShowDosError(err);
        return;
    }
    TreeInsert(ArcName);
    dos::ChDir(ArcName);  // a failure is ignored
    ReadDirectory(true);
    TopIndex = 1;
    ShowDirectory(1);
}
