// The per-user default machine: installed from the distribution (the folder
// of the running kov) at its first start, and its programs brought up to date
// when the distribution is newer, keeping the user's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// First start (no C:\UTILS\KOV.COM yet): puts the distribution (but the
// host programs) into C:\UTILS and COMMAND.COM into the root of C:. Later starts update it as
// UpdateDefaultMachine does.
// False with a message on failure.
bool InstallDefaultMachine(std::string& error);

// Replaces every program of C:\UTILS (and C:\COMMAND.COM) that is older than
// its copy in the distribution folder dist. The host programs kov and
// libkovsdl.so are never copied, and the copies of them that earlier starts
// left in C:\UTILS are removed. The user's settings stay: the
// option bytes and the shell path of KOV.COM, the patched block of KOV.PRG,
// and the data files KOV_ARCH.DAT, KOV_UTIL.DAT and VIEW.CFG, which are only
// copied when missing. Nothing happens when dist is C:\UTILS itself. Returns
// the number of files replaced, -1 with a message on failure.
int UpdateDefaultMachine(const std::string& dist, const std::string& utils,
                         const std::string& root, std::string& error);

// The new launcher image with the option bytes (file offsets 3 and 4) and the
// shell path field (file offset 207) of the old one; the new image alone when
// the old one is no usable image.
std::vector<uint8_t> KeepLauncherSettings(const std::vector<uint8_t>& fresh,
                                          const std::vector<uint8_t>& old);

// The new shell file with the patched block of the old one (archiver
// extensions, install directory, SPEED); the new file alone when either has
// no block where the installer looks for it.
std::vector<uint8_t> KeepPatchBlock(const std::vector<uint8_t>& fresh, const std::vector<uint8_t>& old);

}  // namespace launcher
