// The installer: copies the distribution from the current directory into a
// directory the user names, writes that directory into the copied shell file
// and the shell's path into the copied launcher file, and starts KOVCFG.EXE
// there.
#pragma once

#include <cstdint>
#include <string>

// The whole program; ends through proc::ExitProgram (0, or the number of a
// file error that stopped it).
int Install();

// The files of the distribution, in the order they are copied.
extern const char* const DistributionFiles[9];

constexpr int64_t RequiredFreeSpace = 200000;

// The source directory: the current directory, with a final backslash.
std::string SourceDirectory();
// File offset of the first slot of the patch block in the shell file of the
// current directory (the first "~~" from offset 95000, plus 2).
int32_t FindBlockOffset();
// Asks for the target path until it fits; "" when the user gave none (or the
// input ended). Upper case, as typed otherwise.
std::string AskTargetPath();
// True when the answer is longer than the directory field can hold once its
// final backslash is there.
bool PathTooLong(const std::string& answer);
// Free bytes of the drive the answer's first character names; -1 when DOS
// does not know that drive.
int64_t TargetFreeSpace(const std::string& answer);
// Changes to the target directory, creating it (one level) when needed.
bool EnterTargetDirectory(const std::string& target);
// Copies every distribution file from source to target (both with a final
// backslash), writing a line for each.
void CopyDistribution(const std::string& source, const std::string& target);
// The lines of KOV_UTIL.DAT with the directory the shipped lines name
// (C:\UTILS\, in any case) replaced by target, which ends in a backslash.
std::string UtilLinesFor(const std::string& lines, const std::string& target);
// Makes the copied KOV_UTIL.DAT of target name target where the shipped one
// names C:\UTILS\; nothing is reported, and a failure leaves the copy as it was.
void PointUtilLinesAt(const std::string& target);
// The 42 bytes of the directory field and the 49 bytes of the launcher path
// field for a target path with its final backslash.
std::string DirectoryField(const std::string& target);
std::string LauncherPathField(const std::string& target);
// Writes both fields into the copied files; a file error ends the program.
void PatchInstalledFiles(const std::string& target, int32_t blockOffset);
// Starts KOVCFG.EXE of the current directory and waits for it.
void StartKovcfg();

[[noreturn]] void InstallError(uint16_t code);
