// The machine's host drives as DOSBox sees them: kovdosview serves them
// through FUSE with the DOS layer's names for as long as one DOS program
// runs, so that DOSBox lists, opens and creates every entry under the 8.3
// name the shell shows (aliases included), never reaches a link that leads
// out of a drive, and makes new files under the host names the shell would.
// Image drives are left to kovfat, which names them as the FAT does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace dosrun {

struct ViewDrive {
    char letter = 'C';
    std::string folder;  // the drive's host folder
    bool readonly = false;
    bool removable = false;
};

class DriveView {
public:
    DriveView() = default;
    DriveView(const DriveView&) = delete;
    DriveView& operator=(const DriveView&) = delete;
    // Unmounts and removes the view's folder.
    ~DriveView();

    // Serves drives below a fresh folder, one folder per letter; returns
    // once the view answers. False with a message.
    bool Start(const std::vector<ViewDrive>& drives, std::string& error);
    // The folder of the drive's view ("/tmp/kov-view-XXXXXX/C").
    std::string FolderOf(char letter) const { return path_ + "/" + letter; }

private:
    std::string path_;
    pid_t server_ = -1;
};

// True for a drive that kovdosview serves: a folder of the host, not an
// image drive's folder (kovfat serves that).
bool ServedByView(char letter);

}  // namespace dosrun
