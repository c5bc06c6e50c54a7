// A copy or move keeps its original's host name: the user's "index.md"
// arrives as "index.md", not as INDEX.MD, and "My Report 2024.txt" keeps its
// long name. The DOS side sees the same 8.3 name either way: where the name
// the target folder would give the host name differs from the DOS name
// asked for, that DOS name is remembered for it.
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/alias_store.h"
#include "platform/dos/dos_internal.h"

namespace dos::detail {

namespace {

std::string LastDosName(const ResolvedPath& r) { return r.dosPath.substr(r.dosPath.rfind('\\') + 1); }

std::string LastHostName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

}  // namespace

CarriedName CarryHostName(const ResolvedPath& to, const ResolvedPath& from) {
    CarriedName out{to.hostPath, {}};
    if (to.device || from.device || !from.exists || to.exists) return out;
    const std::string dosName = LastDosName(to);
    // Only a copy under the original's own DOS name: a name the user typed
    // is made as typed.
    if (dosName != LastDosName(from) || HasWildcards(dosName)) return out;
    const std::string host = LastHostName(from.hostPath);
    const std::string dir = to.hostPath.substr(0, to.hostPath.rfind('/'));
    if (host.empty() || host == LastHostName(to.hostPath)) return out;
    struct stat st;
    // Any entry of that host name in the target folder, listed by DOS or
    // not, keeps the DOS form of the name.
    if (::lstat((dir + "/" + host).c_str(), &st) == 0 || errno != ENOENT) return out;
    out.hostPath = dir + "/" + host;
    std::string natural;
    if (!ShortCandidate(host, natural) || natural != dosName) out.remember = dosName;
    return out;
}

void KeepCarriedName(const CarriedName& carried) {
    if (carried.remember.empty()) return;
    const size_t slash = carried.hostPath.rfind('/');
    RememberAlias(carried.hostPath.substr(0, slash), carried.hostPath.substr(slash + 1), carried.remember);
}

}  // namespace dos::detail
