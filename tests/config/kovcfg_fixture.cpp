#include "tests/config/kovcfg_fixture.h"

#include <sys/stat.h>

#include <cstring>

namespace cfgtest {

std::string SlotBytes(const std::string& used) {
    std::string s = used;
    while (s.size() < 60) s += '~';
    return s;
}

// Counted from kArjofs, the slots fill 0 to 59, the zero byte is at 60, the length 45 at 61, the
// directory at 62 to 106 and the speed at 107, where Speed() reads it. The leading 62 counts the
// "~~" and the 60 slot bytes.
std::string ShellFile(const std::string& slots, int speed, size_t size) {
    std::string prg(size, 'x');
    std::string block;
    block += static_cast<char>(62);
    block += "~~" + SlotBytes(slots);
    block += '\0';
    block += static_cast<char>(45);
    std::string dir = "%%C:\\UTILS\\";
    dir.resize(45, '%');
    block += dir;
    block += static_cast<char>(speed);
    // Replaces as many bytes as the block holds, so the file keeps its size; size must reach past
    // the block.
    prg.replace(kArjofs - 3, block.size(), block);
    return prg;
}

std::string LauncherFile(uint8_t options, uint8_t options2) {
    std::string com(256, '\0');
    com[0] = '\xEB';
    com[1] = 'K';
    com[2] = 'V';
    com[3] = static_cast<char>(options);
    com[4] = static_cast<char>(options2);
    return com;
}

std::string DosLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.push_back("L" + std::to_string(k));
    return v;
}

void KovcfgTest::SetUp() {
    // The machine has to be installed before files can be put on it.
    m.Install();
    Put("KOV.COM", LauncherFile(0x11, 0x01));
    Put("KOV.PRG", ShellFile());
    Put("KOV_ARCH.DAT", DosLines(NumberedLines(18)));
    m.SetCurrent("C:\\KOV");
}

harness::TextRun KovcfgTest::Run(const std::string& input) { return harness::RunTextProgram(KOVCFG, input); }

bool KovcfgTest::Exists(const std::string& name) const {
    struct stat st;
    return ::stat(m.HostPath("C:\\KOV\\" + name).c_str(), &st) == 0;
}

void KovcfgTest::MakeReadOnly(const std::string& name) { ::chmod(m.HostPath("C:\\KOV\\" + name).c_str(), 0444); }

}  // namespace cfgtest
