// Every shipped pair of pack and extract lines through kov with the real
// archivers: what Arch packs (marked directories with their trees where
// the format holds directories), a click extracts again byte for byte, with
// content that each packer compresses by its strongest method.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;

namespace {

using e2e::HostHas;
using e2e::ReadHost;

std::string Numbers(int last) {
    std::string s;
    for (int i = 1; i <= last; ++i) s += std::to_string(i) + "\n";
    return s;
}

// Relative path and bytes of each file; the directories come with them.
std::vector<std::pair<std::string, std::string>> Files(bool withTree) {
    std::mt19937 gen(11);
    std::string words, bin(5000, '\0');
    const char* pool[] = {"alpha ", "beta ", "gamma ", "delta "};
    for (int i = 0; i < 5000; ++i) words += pool[gen() % 4];
    for (char& c : bin) c = static_cast<char>(gen() & 0xFF);
    // Runs of bytes in between random ones: what a packer packs by runs.
    std::string runs;
    while (runs.size() < 20000) runs += std::string(1 + gen() % 40, static_cast<char>(gen() & 0xFF));
    std::vector<std::pair<std::string, std::string>> files{
        {"NUMS.TXT", Numbers(5000)}, {"NUMS2.TXT", Numbers(8731)}, {"NUMS3.TXT", Numbers(217)},
        {"WORDS.TXT", words},        {"RANDOM.BIN", bin},          {"RUNS.BIN", runs},
    };
    if (withTree) {
        files.push_back({"DOCS/B.TXT", words.substr(0, 3000)});
        files.push_back({"DOCS/SUB/C.TXT", Numbers(1000)});
    }
    return files;
}

struct PairCase {
    const char* ext;
    int slot;
    const char* packer;
    const char* unpacker;
    bool tree;                 // the format holds directories
    const char* listing[3];    // what the listing must show: the strongest methods
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.ext; }

class ArchiveRoundTrip : public e2e::ShellEndToEnd, public ::testing::WithParamInterface<PairCase> {
protected:
    void SetUp() override {
        ShellEndToEnd::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(m.driveC + "/A/OUT");
        fs::create_directories(m.driveC + "/S");
    }

};

TEST_P(ArchiveRoundTrip, WhatArchPacksAClickExtractsByteForByte) {
    const PairCase& c = GetParam();
    if (!HostHas(c.packer) || !HostHas(c.unpacker))
        GTEST_SKIP() << c.packer << " or " << c.unpacker << " is not installed (scripts/deps.sh)";
    const auto files = Files(c.tree);
    for (const auto& [name, data] : files) {
        fs::create_directories(fs::path(m.driveC + "/S/" + name).parent_path());
        std::ofstream(m.driveC + "/S/" + name, std::ios::binary) << data;
    }
    // C:\S, the second entry of C:\: A marks everything, Arch opens the
    // menu, the slot's row, the archive's name into C:\A.
    const std::string name = std::string("C:\\A\\NEW.") + c.ext;
    auto packed = RunScript("wait 2\nclick 100 57\nwait 2\nkey a\nwait 1\nclick 40 305\nwait 2\nclick 230 " +
                            std::to_string(310 + 15 * c.slot) + "\nwait 2\ntype " + name +
                            "\nkey Enter\nwait 3\nkey Esc\n");
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    const std::string archive = m.driveC + "/A/NEW." + c.ext;
    ASSERT_TRUE(fs::exists(archive)) << packed.output;

    // The packer's own listing shows every file, packed by its strongest method.
    const std::string ext = c.ext;
    std::vector<std::string> lister = ext == "ARJ"   ? std::vector<std::string>{"/usr/bin/arj", "v", archive}
                                      : ext == "ZIP" ? std::vector<std::string>{"/usr/bin/unzip", "-v", archive}
                                                     : std::vector<std::string>{"/usr/bin/arc", "v", archive};
    auto listing = e2e::Run(lister, {}, m.root);
    for (const auto& [file, data] : files)
        EXPECT_NE(listing.output.find(file), std::string::npos) << file << "\n" << listing.output;
    for (const char* method : c.listing) {
        if (method) {
            EXPECT_NE(listing.output.find(method), std::string::npos) << method << "\n" << listing.output;
        }
    }

    // C:\A holds "..", OUT and the archive: the archive, OUT in the picker, Go.
    auto extracted = RunScript("wait 2\nclick 100 46\nwait 2\nclick 100 67\nwait 2\nclick 100 56\nwait 2\n"
                               "click 40 250\nwait 3\nkey Esc\n");
    EXPECT_EQ(extracted.exitCode, 0) << extracted.output;
    for (const auto& [file, data] : files) {
        const std::string host = m.driveC + "/A/OUT/" + file;
        ASSERT_TRUE(fs::exists(host)) << file << "\n" << extracted.output;
        EXPECT_TRUE(ReadHost(host) == data) << file << " differs\n" << extracted.output;
    }
}

// ARC holds no directories: its pair is tried with files alone. arc packs
// numbers by squeezing and words by crunching; arj's method 1 is its
// strongest and shows as "1" after the attributes; zip deflates.
INSTANTIATE_TEST_SUITE_P(
    Shipped, ArchiveRoundTrip,
    ::testing::Values(PairCase{"ARJ", 0, "arj", "arj", true, {"DOCS/SUB/C.TXT", "---   1", nullptr}},
                      PairCase{"ZIP", 1, "zip", "unzip", true, {"Defl:", "DOCS/SUB/C.TXT", nullptr}},
                      PairCase{"ARC", 4, "arc", "nomarch", false, {"Squeezed", "Crunched", nullptr}}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.ext); });

}  // namespace
