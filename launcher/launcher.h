// The resident launcher: loads KOV.COM into its segment, starts the shell,
// runs the commands the shell hands over and starts the shell again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// Reads and checks the launcher image named by the machine's `launcher`
// setting and resolves the shell path it holds. False with a message.
bool LoadImage(std::vector<uint8_t>& image, std::string& shellHostPath, std::string& error);

// The block as it is before the first start of the shell.
void InitSegment(uint8_t* segment, const std::vector<uint8_t>& image, bool zeroed = false);

// The command of a hand-over: ProgPath up to its zero byte, the characters
// of CmdTail after its length byte.
std::string ReadProgPath(const uint8_t* segment);
std::string ReadCmdTail(const uint8_t* segment);

// The whole program; argv as main's.
int Main(int argc, char** argv);

}  // namespace launcher
