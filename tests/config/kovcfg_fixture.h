// A temporary machine whose C:\KOV holds a launcher file, a shell file with
// its patch block at the shipped place, and KOV_ARCH.DAT, for running
// KOVCFG in-process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/kovcfg.h"
#include "tests/harness/harness.h"

namespace cfgtest {

constexpr int kArjofs = 103397;  // the pair "~~" at 103395
constexpr const char* kShippedSlots = "ARJZIPLZHPAKARCZOO";

// A shell file of size bytes with the block's length byte at kArjofs - 3.
std::string ShellFile(const std::string& slots = kShippedSlots, int speed = 10, size_t size = 110000);
std::string LauncherFile(uint8_t options, uint8_t options2);
// Lines joined with CR LF, each one ended.
std::string DosLines(const std::vector<std::string>& lines);
// "L1" .. "Ln".
std::vector<std::string> NumberedLines(int n);

class KovcfgTest : public ::testing::Test {
protected:
    void SetUp() override;

    harness::TextRun Run(const std::string& input);
    std::string File(const std::string& name) const { return m.ReadFile("C:\\KOV\\" + name); }
    void Put(const std::string& name, const std::string& content) { m.WriteFile("C:\\KOV\\" + name, content); }
    bool Exists(const std::string& name) const;
    uint8_t Options() const { return static_cast<uint8_t>(File("KOV.COM").at(3)); }
    uint8_t Options2() const { return static_cast<uint8_t>(File("KOV.COM").at(4)); }
    std::string Slots() const { return File("KOV.PRG").substr(kArjofs, 60); }
    uint8_t Speed() const { return static_cast<uint8_t>(File("KOV.PRG").at(kArjofs + 107)); }
    void MakeReadOnly(const std::string& name);

    harness::TempMachine m;
};

// Slots as the file holds them: the used ones, then "~~~" up to twenty.
std::string SlotBytes(const std::string& used);

}  // namespace cfgtest
