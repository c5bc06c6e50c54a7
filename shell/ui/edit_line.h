// The modal line editor every prompt of the shell uses.
#pragma once

#include <string>

void EditLine(int x, int y, int width, const std::string& prompt, const std::string& initial,
              std::string& result);
