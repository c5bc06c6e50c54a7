#include "launcher/dosbox_confine.h"

#include <filesystem>

namespace dosrun {

proc::Access DosboxAccess(const DosboxRun& run, const std::string& runFolder, const std::string& dosbox,
                          const std::string& home, const std::string& xauthority) {
    proc::Access access;
    access.confineReads = true;
    // The system's libraries and shared data (locales, the X keyboard and
    // input method tables) are the same for every user.
    access.readable = {dosbox, "/usr", "/lib", "/lib32", "/lib64", "/libx32", "/etc/ld.so.cache",
                       "/etc/ld.so.preload", "/etc/localtime", "/etc/locale.alias", "/dev/urandom", "/dev/zero"};
    if (!run.silent) {
        // A run with a window: the X server's cookie, and sound (the
        // PulseAudio client's and ALSA's settings and devices).
        if (!xauthority.empty()) access.readable.push_back(xauthority);
        for (const char* path : {"/etc/machine-id", "/etc/pulse", "/etc/alsa", "/etc/asound.conf"})
            access.readable.push_back(path);
        if (!home.empty()) {
            access.readable.push_back(home + "/.config/pulse");
            access.readable.push_back(home + "/.asoundrc");
        }
        access.devices = {"/dev/snd", "/dev/dsp"};
    }
    // The mount lines name the drives' views (a host drive's kovdosview
    // folder, a link in the run's folder to an image drive's kovfat folder):
    // each right is given to the folder the line mounts, never to a host
    // drive's own folder, which only the view reads and writes.
    for (const auto& d : run.drives) (d.readonly ? access.readable : access.writable).push_back(d.folder);
    // A CD image that DOSBox mounts itself: its folder in the run holds
    // links to the image's files, each of them read.
    for (const auto& d : run.drives)
        if (!d.image.empty()) {
            std::error_code ec;
            const std::filesystem::path folder = std::filesystem::path(d.image).parent_path();
            for (const auto& e : std::filesystem::directory_iterator(folder, ec))
                access.readable.push_back(e.path().string());
        }
    access.writable.push_back(runFolder);
    return access;
}

}  // namespace dosrun
