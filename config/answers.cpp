// Reading the answers typed at the prompts.
#include <string>

#include "config/kovcfg.h"
#include "platform/textscreen/textscreen.h"

namespace {

std::string ReadOrLeave() {
    std::string line;
    if (!txt::ReadLn(line)) LEAVE();
    return line;
}

}  // namespace

bool READNUMBER(int16_t& n) {
    // The number is the first word of the line; the rest is discarded.
    const std::string line = ReadOrLeave();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    long value = 0;
    int code = 0;
    files::Val(line.substr(start, end - start), value, code);
    if (code != 0 || value < -32768 || value > 32767) return false;
    n = static_cast<int16_t>(value);
    return true;
}

char READCHAR() {
    const std::string line = ReadOrLeave();
    return line.empty() ? '\r' : line[0];
}

std::string READTEXT() { return ReadOrLeave(); }

void WAITENTER() { ReadOrLeave(); }
