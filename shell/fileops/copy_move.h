// Copy and Move of the marked entries: files with their date and time, whole
// directory trees, the overwrite question and the floppy probe.
#pragma once

#include <string>

struct WorkItem;

enum class CopyOutcome { Copied, Skipped, Failed };

// The user answered All: later existing targets of the command are replaced.
inline bool OverwriteAll = false;

// 'Y', 'N' or 'A'.
char AskOverwrite(const std::string& name);
// Copies name (current directory) into targetDir (an absolute DOS path that
// ends in '\'); with useTypedName the target's name is InputLine. A move
// (moveSource) erases name once its copy is complete. Under an AheadScope
// (shell/fileops/in_turn.h) Copied may mean "handed to a worker": what
// becomes of it is shown in its turn.
CopyOutcome CopyFile(const std::string& name, const std::string& targetDir, bool useTypedName,
                     bool moveSource = false);
void CopyDir(const std::string& targetDir, const std::string& dirName, const std::string& newName);
void MoveDir(const std::string& targetDir, const std::string& dirName, bool sameDrive);
// The "*." and ".*" shorthand of a name typed for item, applied to InputLine.
void ExpandTypedName(const WorkItem& item);
// Sets Aborted when the floppy in drive (A or B) cannot be written.
void ProbeWrite(char drive);
// False when target is empty (the user cancelled the picker).
bool CopyFiles(std::string target);
bool MoveFiles(std::string target);
