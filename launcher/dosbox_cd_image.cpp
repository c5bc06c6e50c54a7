/*
 * Gives a CD drive a new folder of symbolic links, DISC.ISO alone or DISC.CUE beside the sheet's
 * files under their own names, and returns the link to mount; DosboxAccess lists that folder to
 * grant reading.
 */
#include "launcher/dosbox_cd_image.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/machine/drive_kinds.h"

namespace dosrun {

std::string CdImageLinks(const machine::DriveMap& map, const std::string& folder) {
    const machine::DriveKind kind = machine::KindOf(map);
    if (kind != machine::DriveKind::cdImage && kind != machine::DriveKind::cueSheet) return "";
    // mkdir also fails when the folder exists, so each call needs a new path whose parent is
    // there.
    if (::mkdir(folder.c_str(), 0700) != 0) return "";
    const std::string& source = map.source;
    if (kind == machine::DriveKind::cdImage) {
        const std::string link = folder + "/DISC.ISO";
        return ::symlink(source.c_str(), link.c_str()) == 0 ? link : "";
    }
    machine::CueSheet sheet;
    std::string why;
    if (!machine::ReadCueSheet(source, sheet, why)) return "";
    // DOSBox takes the sheet's FILE names from the sheet's own folder.
    for (size_t k = 0; k < sheet.files.size(); ++k) {
        const std::string& name = sheet.names[k];
        // A slash would lead the link's path into another folder, and DISC.CUE is kept for the
        // sheet's own link below.
        if (name.empty() || name.find('/') != std::string::npos || name == "DISC.CUE") return "";
        // symlink never replaces an entry, so a name that came twice would end here with "".
        if (::symlink(sheet.files[k].c_str(), (folder + "/" + name).c_str()) != 0) return "";
    }
    const std::string link = folder + "/DISC.CUE";
    return ::symlink(source.c_str(), link.c_str()) == 0 ? link : "";
}

}  // namespace dosrun
