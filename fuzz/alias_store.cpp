// The alias table of a folder as the state folder holds it: whatever a
// damaged or foreign table holds, loading it must not fail, and an alias
// remembered afterwards must be found with every alias the table gave before.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "platform/dos/alias_store.h"

namespace {

const char kHost[] = "new host name.text";
const char kDos[] = "NEWHOS~1.TEX";

std::string Folder() {
    static const std::string folder = [] {
        const std::string f = fuzz::MachineRoot() + "/folder";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dos::detail;
    const std::string folder = Folder();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) std::abort();
    StoreKey key;
    if (!StoreKeyOf(dirFd, "names", key) || !MakeDirs(key.file.substr(0, key.file.rfind('/')))) std::abort();
    // The input follows the table's own header, so that the table is taken
    // as this folder's; the header's third field (the folder) is the input's.
    std::string file = std::string("KOVNAMES1") + '\0' + key.born + '\0';
    file.append(reinterpret_cast<const char*>(data), size);
    fuzz::WriteHostFile(key.file, reinterpret_cast<const uint8_t*>(file.data()), file.size());

    const AliasTable before = LoadAliases(dirFd);
    RememberAlias(folder, kHost, kDos);
    const AliasTable after = LoadAliases(dirFd);
    ::close(dirFd);

    bool found = false;
    for (const auto& [host, dos] : after.names)
        if (host == kHost) found = dos == kDos;
    if (!found) {
        std::fprintf(stderr, "the remembered alias is not in the table\n");
        std::abort();
    }
    for (const auto& [host, dos] : before.names) {
        if (host == kHost) continue;
        bool kept = false;
        for (const auto& pair : after.names)
            if (pair.first == host) kept = pair.second == dos;
        if (!kept) {
            std::fprintf(stderr, "the alias of a host name was lost or changed by remembering another\n");
            std::abort();
        }
    }
    return 0;
}
