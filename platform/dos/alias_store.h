// The short names given to host names, remembered per directory so that an
// alias stays with its file whatever else comes and goes, across runs of
// every program, as a FAT directory keeps its short names. The tables live
// in the user's state folder ($XDG_STATE_HOME/kov/names, else
// ~/.local/state/kov/names), one file per host directory, so that nothing is
// written into the user's folders and read-only drives keep their aliases
// too. A directory is known by its file system and inode (which a rename of
// the folder keeps) and its creation time (which tells a new folder that
// took a removed one's inode).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dos::detail {

struct AliasTable {
    // Host name and the DOS name it was given, in the order they were given.
    std::vector<std::pair<std::string, std::string>> names;
    bool known = false;  // the table file existed
};

// A folder of the user's state folder for kov's stores ("" when neither
// XDG_STATE_HOME nor HOME names one), and the making of a folder's path.
std::string StateFolder(const std::string& sub);
bool MakeDirs(const std::string& path);

// Where a store keeps what it knows of a directory: one file per
// directory, named by its file system and inode.
struct StoreKey {
    std::string file;  // the path in the store
    std::string born;  // creation time of the directory, "" when unknown
};
bool StoreKeyOf(int dirFd, const std::string& sub, StoreKey& key);

// What the alias table of a directory is now (its inode, size and
// modification time; "none" when there is no table; "" when it cannot be
// told), from the directory's key in another store: a store that holds
// names given from the table holds them only while this stays.
std::string AliasTableStamp(const StoreKey& key);

// The table of the directory open as dirFd (empty when there is none).
AliasTable LoadAliases(int dirFd);
// Replaces the table; an empty one removes it. False when the state folder
// cannot be written (the aliases then hold for this listing only).
bool SaveAliases(int dirFd, const std::string& hostDir, const AliasTable& table);
// Gives the host entry `host` of hostDir the DOS name `dos` for good.
void RememberAlias(const std::string& hostDir, const std::string& host, const std::string& dos);

// The folders of image drives keep their short names themselves (see
// image_names.cpp). True when dirFd is such a folder; table is then the
// FAT's short names of its entries whose host names are not their DOS names.
bool ImageFolderNames(int dirFd, AliasTable& table);
bool IsImageFolder(int dirFd);
// The stored attribute bytes of the entries of an image folder by host
// name; nullptr for any other folder.
using ImageAttributes = std::unordered_map<std::string, uint8_t>;
std::shared_ptr<const ImageAttributes> ImageFolderAttributes(const std::string& hostDir);
// Gives the entry host of hostDir the short name dos on an image drive;
// false when hostDir is no folder of one.
bool SetImageShortName(const std::string& hostDir, const std::string& host, const std::string& dos);

// Holds the store's lock, so that a table is read, changed and written by
// one process at a time.
class AliasLock {
public:
    AliasLock();
    ~AliasLock();
    AliasLock(const AliasLock&) = delete;
    AliasLock& operator=(const AliasLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace dos::detail
