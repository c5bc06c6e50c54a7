/*
 * Builds CD images for the tests in two stages: xorriso packs a folder into an ISO file, then
 * MakeCueBin wraps each 2048-byte block of it in a raw 2352-byte sector, adds silent audio sectors
 * as a second track, and writes the cue sheet that tells where each track begins. Both stages
 * report failure by returning false with the reason in why.
 */
#include "tests/e2e/cd_images.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace e2e {
namespace {

int Bcd(int v) { return ((v / 10) << 4) | (v % 10); }

// There are 75 frames to a second, so 4650 frames give 01:02:00.
std::string Msf(int frames) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", frames / (75 * 60), (frames / 75) % 60, frames % 75);
    return buf;
}

}  // namespace

bool MakeIso(const std::string& folder, const std::string& label, const std::string& iso, std::string& why) {
    const ProcessResult r = Run({"/usr/bin/xorriso", "-as", "mkisofs", "-J", "-R", "-V", label, "-o", iso, folder},
                                {}, "", 60);
    if (r.exitCode != 0) why = "xorriso: " + r.output;
    return r.exitCode == 0;
}

bool MakeCueBin(const std::string& iso, const std::string& bin, const std::string& cue, int audioSeconds,
                std::string& why) {
    std::ifstream in(iso, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    // An ISO that could not be opened reads as empty and is refused here too.
    if (data.empty() || data.size() % 2048 != 0) {
        why = "the ISO image is no whole number of sectors";
        return false;
    }
    const int sectors = static_cast<int>(data.size() / 2048);
    std::ofstream out(bin, std::ios::binary);
    // Mode 1: sync, the sector's address (150 frames of lead-in before the
    // first), the mode, 2048 bytes of data, and room for EDC/ECC.
    for (int s = 0; s < sectors; ++s) {
        std::string sector(2352, '\0');
        for (int k = 1; k <= 10; ++k) sector[k] = '\xFF';
        // Sector 0 is thus stamped 00:02:00, in BCD digits, while the cue sheet counts from the
        // start of the file.
        const int f = s + 150;
        sector[12] = static_cast<char>(Bcd(f / (75 * 60)));
        sector[13] = static_cast<char>(Bcd((f / 75) % 60));
        sector[14] = static_cast<char>(Bcd(f % 75));
        sector[15] = 1;
        sector.replace(16, 2048, data, static_cast<size_t>(s) * 2048, 2048);
        out << sector;
    }
    const std::string silence(2352, '\0');
    for (int s = 0; s < audioSeconds * 75; ++s) out << silence;
    // Closing flushes the buffer, so the test of out below also sees a late write error.
    out.close();
    // The sheet names the file without its folder, so both must lie in the same one.
    const std::string binName = bin.substr(bin.rfind('/') + 1);
    std::ofstream(cue) << "FILE \"" << binName << "\" BINARY\n"
                       << "  TRACK 01 MODE1/2352\n"
                       << "    INDEX 01 00:00:00\n"
                       << "  TRACK 02 AUDIO\n"
                       << "    INDEX 01 " << Msf(sectors) << "\n";
    if (!out) why = "cannot write " + bin;
    return static_cast<bool>(out);
}

}  // namespace e2e
