// A CD image as DOSBox mounts it: links with plain names in a folder of the
// run, so that the image's path on DOSBox's command line holds only safe
// characters and a CUE sheet still finds its files beside it.
#pragma once

#include <string>

#include "platform/machine/machine.h"

namespace dosrun {

// For a drive whose source is a CD image or a CUE sheet: makes folder with
// the links and returns the path DOSBox mounts; "" for any other drive, or
// when the links cannot be made (DOSBox then mounts the drive's folder).
std::string CdImageLinks(const machine::DriveMap& map, const std::string& folder);

}  // namespace dosrun
