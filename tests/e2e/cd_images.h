// CD images for the tests, made with xorriso from a folder: an ISO image
// (Rock Ridge and Joliet names), and the same file system as the data track
// of a BIN (raw 2352-byte sectors) with an audio track of silence after it,
// described by a CUE sheet.
#pragma once

#include <string>

namespace e2e {

// False with xorriso's complaint in why.
bool MakeIso(const std::string& folder, const std::string& label, const std::string& iso, std::string& why);
// Writes bin and cue (the sheet names the BIN by its bare name) from iso.
bool MakeCueBin(const std::string& iso, const std::string& bin, const std::string& cue, int audioSeconds,
                std::string& why);

}  // namespace e2e
