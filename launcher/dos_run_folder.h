// The private folder of one DOS program run: a link per mounted drive
// (so that DOSBox's mount lines hold only names of our own making, whatever
// the drive folders are called), the run's own drive with the screen dump
// program, and DOSBox's configuration. Removed with the run; the links go,
// never what they point to.
#pragma once

#include <string>

#include "launcher/dosbox_config.h"

namespace dosrun {

class RunFolder {
public:
    RunFolder() = default;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder();

    // Makes the folder and fills run with the machine's drives, current
    // directories and environment, program and tail; silent: no sound, no
    // picture. False with a message.
    bool Make(const std::string& dosProgram, const std::string& tail, bool silent, DosboxRun& run,
              std::string& error);
    // Writes DOSBox's configuration for run.
    bool WriteConfig(const DosboxRun& run, std::string& error);

    const std::string& Path() const { return path_; }
    std::string ConfigPath() const { return path_ + "/dosbox.conf"; }
    std::string LogPath() const { return path_ + "/dosbox.log"; }
    // A file the batch left on the run's own drive; "" when it is not there.
    std::string Read(const char* name) const;

private:
    std::string path_;
};

}  // namespace dosrun
