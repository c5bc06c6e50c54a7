// Running an archiver that the shell handed over together with the one
// directory it may write in: whatever names or links an archive holds, the
// archiver creates and changes files only below that directory, and the
// links it made that lead out of the drive, or nowhere, are removed after
// it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/run_command.h"

namespace runner {

struct ConfinedResult {
    Result run;
    // One line for each link the archiver made that was removed ("The link
    // C:\OUT\LNK led out of drive C: and was removed") and each unpacked
    // entry that was not put in place.
    std::vector<std::string> notes;
};

// Runs ProgPath and CmdTail confined to the DOS directory dosFolder. With
// runThere the archiver runs in a fresh folder inside it, and what it
// unpacked is moved in without replacing anything (see staged_extract.h). A
// folder that is not there, or a system that cannot confine a program, runs
// nothing and says why in run.error.
ConfinedResult RunConfined(std::string_view progPath, std::string_view tail, const std::string& dosFolder,
                           bool runThere = false);

// The links below hostFolder, not entered, whose status changed at or after
// since and that lead out of hostDriveRoot or nowhere, are removed; returns
// their paths relative to hostFolder. Links that stay inside the drive are
// left as they are.
std::vector<std::string> RemoveEscapingLinks(const std::string& hostFolder, const std::string& hostDriveRoot,
                                             const timespec& since);

}  // namespace runner
