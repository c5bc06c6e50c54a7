// A stored listing of a folder: whatever the file after its stamp holds,
// a listing taken from it has only entries the store could have written.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "platform/dos/alias_store.h"
#include "platform/dos/listing_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dos::detail;
    static const std::string folder = [] {
        const std::string f = fuzz::MachineRoot() + "/big folder";
        std::filesystem::create_directories(f);
        return f;
    }();
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) std::abort();
    const ListingSpot spot = ListingSpotOf(folder, folder, st);
    if (spot.file.empty() || !MakeDirs(spot.file.substr(0, spot.file.rfind('/')))) std::abort();
    std::string file = spot.stamp;
    file.append(reinterpret_cast<const char*>(data), size);
    fuzz::WriteHostFile(spot.file, reinterpret_cast<const uint8_t*>(file.data()), file.size());

    // The births of an earlier listing of the folder are taken from the
    // same file: each host name lies inside it.
    EarlierBirths earlier;
    if (LoadEarlierBirths(spot, earlier)) {
        const char* begin = earlier.data.data();
        for (const EarlierBirths::Entry& e : earlier.entries)
            if (e.host.empty() || e.host.data() < begin || e.host.data() + e.host.size() > begin + earlier.data.size()) {
                std::fprintf(stderr, "an earlier birth names what the file does not hold\n");
                std::abort();
            }
    }

    std::vector<NamedEntry> entries;
    if (!LoadStoredListing(spot, entries)) return 0;
    for (const NamedEntry& e : entries) {
        const bool badHost = e.host.empty() || e.host == "." || e.host == ".." ||
                             e.host.find_first_of(std::string("/\0", 2)) != std::string::npos;
        const bool badDos = e.dos.empty() || e.dos == "." || e.dos == ".." ||
                            e.dos.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
        if (badHost || badDos || e.type == DT_LNK || e.type == DT_UNKNOWN || e.born == NamedEntry::kNoBirth) {
            std::fprintf(stderr, "a stored entry the store never writes was taken\n");
            std::abort();
        }
    }
    return 0;
}
