// Extraction of a clicked archive into a directory the user picks.

#include "common/launcher_block.h"
#include "platform/dos/cp437.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/panel/entry_table.h"
#include "shell/programs/archives.h"
#include "shell/tree/tree.h"
#include "shell/ui/mouse.h"

void ExtractArchive(uint16_t slot) {
    const std::string archive = Entries[ClickedIndex].Name + Entries[ClickedIndex].Ext;
    std::string dest;
    PickDestination(dest, ArchiveCursor);
    ArcOpened = false;
    if (dest.empty()) return;
    if (dest.back() != '\\') dest += '\\';

    const int lineNo = 3 * slot + 1;
    std::string raw;
    if (!ReadArchLine(lineNo, kExtractKeep, raw)) {
        ArchFileNotFoundMessage();
        return;
    }
    std::string line;
    bool namesDest = false;
    if (!BuildExtractLine(raw, archive, dest, line, &namesDest)) {
        ArchLineErrorMessage(lineNo);
        return;
    }
    // The archiver may write into the picked directory and nowhere else; a
    // line that does not name it unpacks where it runs, so it is run there.
    ConfineHandOver(dest, !namesDest);
    HandOverAndExit(line, lblock::kExitProgram, "Extracting " + cp437::ToUtf8(archive));  // a DOS name
}
