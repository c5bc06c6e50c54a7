// Two questions about files that DOS never had to ask, for the installer:
// whether two DOS paths name one host file, and carrying a program's host
// execute permission over to its copy (DOS knows a program by its name; the
// host starts only files that may be executed).
#pragma once

#include <string_view>

namespace dos {

// True when both DOS paths resolve to one existing host file (the same
// folder under two names included).
bool SameFile(std::string_view a, std::string_view b);

// Gives the copy the execute permissions of the original; false when either
// cannot be resolved or changed.
bool CopyExecutePermission(std::string_view from, std::string_view to);

}  // namespace dos
