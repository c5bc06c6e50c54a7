// What DOSBox may touch while it runs a DOS program: the machine's drives
// (a read-only drive only for reading) and the run's own folder, and for
// reading what DOSBox itself needs to start. A host link in a drive that
// leads out of every drive, and a folder that DOSBox's own MOUNT makes a
// drive, then give the DOS program an error, never the host's files.
#pragma once

#include <string>

#include "launcher/dosbox_config.h"
#include "platform/process/confine_writes.h"

namespace dosrun {

// The access for run, whose private folder is runFolder, with DOSBox's
// program at dosbox. home and xauthority are the user's folder and X
// authority file ("" when there is none), read only by a run with a
// window (not silent).
proc::Access DosboxAccess(const DosboxRun& run, const std::string& runFolder, const std::string& dosbox,
                          const std::string& home, const std::string& xauthority);

}  // namespace dosrun
