// The temporary folders a run of kov makes (an archiver's private folder,
// an extraction's staging folder, a DOS run's folder and its drive view)
// are noted in a record of the process that made them, in the mount
// folder. A process killed before it removed them leaves the record, and
// the next start of kov removes what it names.
#pragma once

#include <string>

namespace runner {

// The folder that holds the mount folders of kov's runs and these records:
// $XDG_RUNTIME_DIR/kov-mounts, else /tmp/kov-mounts-UID.
std::string MountBase();

// Notes a folder this process just made, for removal should it die first.
void NoteTemporary(const std::string& folder);

// Removes the folders noted by processes that are gone, then their records.
void CleanStaleTemporaries(const std::string& mountBase);

// At the end of a run: what this process noted and did not remove goes,
// and so does its record.
void ForgetTemporaries();

}  // namespace runner
