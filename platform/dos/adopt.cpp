// Making the host working folder current inside the machine. It lives with
// the DOS services because the directory names it records are DOS names.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace machine {

void AdoptHostWorkingDir() {
    using namespace dos::detail;
    char* cwdReal = ::realpath(".", nullptr);
    if (!cwdReal) return;
    const std::string cwd(cwdReal);
    std::free(cwdReal);
    Machine& m = Current();
    for (int d = 0; d < 26; ++d) {
        if (!m.config.drives[d].mapped || CheckDrive(d) != dos::errOk) continue;
        const std::string root = DriveRootReal(d);
        if (root.empty() || !Confined(cwd, root)) continue;
        // Walk down from the root, naming each folder as DOS shows it.
        std::string rel = cwd.size() > root.size() ? cwd.substr(root.size() + (root == "/" ? 0 : 1)) : "";
        std::string host = root, dosDir;
        bool ok = true;
        size_t start = 0;
        while (ok && start < rel.size()) {
            size_t slash = rel.find('/', start);
            if (slash == std::string::npos) slash = rel.size();
            const std::string part = rel.substr(start, slash - start);
            start = slash + 1;
            if (part.empty()) continue;
            std::vector<NamedEntry> entries;
            ok = ListDirectory(host, root, entries);
            bool found = false;
            for (const NamedEntry& e : entries)
                if (e.host == part) {
                    dosDir += (dosDir.empty() ? "" : "\\") + e.dos;
                    found = true;
                    break;
                }
            ok = ok && found;
            host += "/" + part;
        }
        if (!ok || dosDir.size() >= sizeof(m.state->curDir[d])) continue;
        m.state->currentDrive = static_cast<uint8_t>(d);
        std::memset(m.state->curDir[d], 0, sizeof(m.state->curDir[d]));
        std::memcpy(m.state->curDir[d], dosDir.data(), dosDir.size());
        return;
    }
    // Outside every drive: the folder becomes the first free letter, like a
    // floppy holding it, for this run only.
    for (int d = 0; d < 26; ++d) {
        if (m.config.drives[d].mapped) continue;
        DriveMap& map = m.config.drives[d];
        map.mapped = true;
        map.folder = cwd;
        map.removable = true;
        map.readonly = false;
        m.temporaryDrive = d;
        m.state->currentDrive = static_cast<uint8_t>(d);
        std::memset(m.state->curDir[d], 0, sizeof(m.state->curDir[d]));
        return;
    }
}

}  // namespace machine
