// The shell's reading of its patched settings.
#pragma once

#include <cstdint>
#include <string>

#include "common/patch_block.h"

// The block as it stands in the shell's initialised data, read through a
// pointer the compiler cannot see through, so that a patched file is honoured.
const patch::PatchBlock& ThePatchBlock();
std::string ReadInstallDir(const patch::PatchBlock& block);
bool FindArchiverSlot(uint16_t& slot);
bool FindArchiverSlotIn(const patch::PatchBlock& block, const std::string& ext, uint16_t& slot);
uint8_t SPEED();
