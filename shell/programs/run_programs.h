// Running clicked and typed programs through the launcher.
#pragma once

#include <string>

void RunProgramEntry();
void ExecCommand(const std::string& initial);
std::string SearchFile(const std::string& name, const std::string& searchList);

// The words of the command interpreter that are never searched for as files,
// in the order they are compared.
constexpr int kInternalCommandCount = 13;
extern const char* const InternalCommands[kInternalCommandCount];

// The command line for a typed Exec line (COMSPEC and PATH read now); false
// when the program is not found.
bool ExecCommandLine(const std::string& input, std::string& line);
// The command line for a clicked program entry: with arguments after "Yes"
// (a tail of at least one blank), without after "No".
std::string ProgramEntryLine(const std::string& name, const std::string& ext, bool withArgs,
                             const std::string& args);
