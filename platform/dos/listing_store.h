// The listings of large folders, kept on disk between runs of the programs.
// Reading the names of a folder of tens of thousands of entries, naming them
// and looking at each one's birth for the order of writing costs several
// times the rest of a start; a folder that has not changed since gives the
// same listing, so it is read from the store instead. The store lives beside
// the alias tables ($XDG_STATE_HOME/kov/listings), one file per directory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_internal.h"

namespace dos::detail {

// The fewest entries a listing needs to be stored: smaller folders are read
// faster than a stored listing would be checked.
constexpr size_t kStoredListingMin = 4096;

// Where the listing of a directory is stored, and what the store must hold
// for the directory as it is now: its device, inode, birth and times (any
// change of its entries changes its change time) and the alias table its
// names come from. Taken before the directory is read, so that a change
// during the read or the naming leaves a listing that never matches.
struct ListingSpot {
    std::string file;   // "" when the store cannot be used
    std::string stamp;
    // The parts of the stamp that name the directory (not its times nor its
    // alias table's): what a listing stored of it earlier starts with.
    std::string head, tail;
};
// st: the stat of hostDir, taken by the caller.
ListingSpot ListingSpotOf(const std::string& hostDir, const std::string& rootReal, const struct stat& st);

// The stored listing into out when it was stored for the directory as the
// spot describes it; false (out untouched) otherwise.
bool LoadStoredListing(const ListingSpot& spot, std::vector<NamedEntry>& out);
// The births of the entries of the listing stored for the same directory
// in an earlier state (its times or its alias table since changed): by host
// name and inode number. False when there is none.
struct EarlierBirths {
    struct Entry {
        std::string_view host;  // into data
        uint64_t ino;
        int64_t born;
    };
    std::string data;
    std::vector<Entry> entries;
};
bool LoadEarlierBirths(const ListingSpot& spot, EarlierBirths& out);
// Stores a listing read after the spot was taken. The caller has made sure
// that it can be kept: the directory had settled before the read, and no
// entry is a link or of an untold type.
void StoreListing(const ListingSpot& spot, const std::vector<NamedEntry>& entries);

}  // namespace dos::detail
