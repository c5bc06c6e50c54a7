// Running clicked and typed programs through the launcher.
#pragma once

#include <string>

void RunProgramEntry();
void ExecCommand(const std::string& initial);
std::string SearchFile(const std::string& name, const std::string& searchList);
