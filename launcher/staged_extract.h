// An archiver that unpacks where it runs and replaces what is there without
// asking runs in a fresh folder inside its destination; what it unpacked is
// moved into the destination afterwards, never over an entry that is
// already there.
#pragma once

#include <string>
#include <vector>

namespace runner {

// A fresh empty folder inside hostDest, "" when none can be made. The
// caller removes it with RemoveStaging.
std::string MakeStaging(const std::string& hostDest);
void RemoveStaging(const std::string& staging);

// Moves every entry of staging into hostDest. A directory that exists in
// both (as a directory, not a link) is merged; any other entry whose name
// is already taken, whatever its case, stays out. Returns one line for
// each, naming it under dosDest ("C:\OUT\").
std::vector<std::string> MoveStagedIn(const std::string& staging, const std::string& hostDest,
                                      const std::string& dosDest);

}  // namespace runner
