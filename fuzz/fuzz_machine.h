// A machine for the targets that read through the DOS layer: drive C: is a
// fresh temporary folder and current, and the stores live in its own state
// folder, so that nothing of the user's is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Creates and installs the machine on the first call; the folder is removed
// when the program ends. Returns the temporary folder.
const std::string& MachineRoot();
// The host folder of drive C:.
std::string DriveC();
// Writes bytes to a host file, replacing it; aborts when that fails, as no
// input may pass unexamined.
void WriteHostFile(const std::string& path, const uint8_t* data, size_t size);
// The whole host file.
std::string ReadHostFile(const std::string& path);

}  // namespace fuzz
