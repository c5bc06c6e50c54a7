// KOV.COM, the launcher image: as the launcher loads it into its segment and
// as KOVCFG reads and saves its option bytes. An image is refused or loaded
// whole; the settings an update keeps are the old image's; a save changes
// the two option bytes and nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/launcher_block.h"
#include "config/kovcfg.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_machine.h"
#include "launcher/default_machine.h"
#include "launcher/kov_com.h"
#include "launcher/launcher.h"
#include "platform/dos/dos.h"
#include "platform/process/process.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string utils;

void Setup() {
    utils = fuzz::DriveC() + "/UTILS";
    std::filesystem::create_directories(utils);
    const std::vector<uint8_t> shell = fuzz::ShellFileWithBlock(95000);
    fuzz::WriteHostFile(utils + "/KOV.PRG", shell.data(), shell.size());
    if (dos::ChDir("C:\\UTILS") != dos::errOk) std::abort();
    proc::SetHarnessMode(true);
    // KOVCFG's menu and messages go nowhere.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (utils.empty()) Setup();
    fuzz::WriteHostFile(utils + "/KOV.COM", data, size);
    const std::vector<uint8_t> input(data, data + size);

    // The launcher.
    std::vector<uint8_t> image;
    std::string shellHost, error;
    const bool loaded = launcher::LoadImage(image, shellHost, error);
    const bool usable = kovcom::CheckImage(input).empty();
    if (loaded && (!usable || image != input || kovcom::ShellPath(image).empty()))
        Finding("an image the launcher must refuse was loaded");
    if (!loaded && error.empty()) Finding("an image was refused without a reason");
    if (loaded) {
        static uint8_t segment[65536];
        launcher::InitSegment(segment, image);
        if (segment[lblock::kOptions] != input[3] || segment[lblock::kOptions2] != input[4])
            Finding("the option bytes did not reach the segment");
        if (lblock::Get16(segment, lblock::kBlockCount) != 0 || launcher::ReadProgPath(segment) != "" ||
            launcher::ReadCmdTail(segment) != "")
            Finding("the image's bytes stand where the launcher's fields start empty");
    }

    // An update of the programs keeps the old image's settings.
    const std::vector<uint8_t> fresh = fuzz::ShippedLauncherImage();
    const std::vector<uint8_t> kept = launcher::KeepLauncherSettings(fresh, input);
    if (!kovcom::CheckImage(kept).empty() || kept.size() != fresh.size()) Finding("an update left no usable image");
    if (usable && (kept[3] != input[3] || kept[4] != input[4] || kovcom::ShellPath(kept) != kovcom::ShellPath(input)))
        Finding("an update lost the settings of the old image");
    if (!usable && kept != fresh) Finding("an update took settings from an unusable image");

    // KOVCFG: start-up reads the option bytes, a save writes them back.
    try {
        STARTUP();
    } catch (const proc::ProgramExit&) {
        if (size >= 5) Finding("KOVCFG refused an image that holds the option bytes");
        return 0;
    }
    if (size < 5 || OPTIONS != input[3] || OPTIONS2 != input[4]) Finding("KOVCFG read other option bytes");
    OPTIONS ^= 0x3F;
    OPTIONS2 ^= 0x03;
    try {
        SAVE();
    } catch (const proc::ProgramExit&) {
        Finding("KOVCFG could not save");
    }
    const std::string saved = fuzz::ReadHostFile(utils + "/KOV.COM");
    std::string want(input.begin(), input.end());
    want[3] = static_cast<char>(input[3] ^ 0x3F);
    want[4] = static_cast<char>(input[4] ^ 0x03);
    if (saved != want) Finding("a save changed more than the option bytes");
    return 0;
}
