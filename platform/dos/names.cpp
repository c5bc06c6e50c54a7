// DOS names: 8.3 form, wildcards, aliases of host names that DOS cannot show.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/alias_store.h"

#include "platform/dos/cp437.h"
#include "platform/dos/dos_internal.h"

namespace dos {
namespace detail {
namespace {

// The 11-character directory form of a name or pattern: name blank-padded
// to 8, extension to 3, '*' turned into '?' up to the end of its part.
void ToFcb(std::string_view s, char out[11]) {
    std::fill(out, out + 11, ' ');
    if (s == "." || s == "..") {
        std::copy(s.begin(), s.end(), out);
        return;
    }
    size_t i = 0;
    for (int pos = 0; i < s.size() && s[i] != '.'; ++i) {
        if (s[i] == '*') {
            while (pos < 8) out[pos++] = '?';
        } else if (pos < 8) {
            out[pos++] = UpperChar(s[i]);
        }
    }
    if (i < s.size() && s[i] == '.') ++i;
    for (int pos = 8; i < s.size() && s[i] != '.'; ++i) {
        if (s[i] == '*') {
            while (pos < 11) out[pos++] = '?';
        } else if (pos < 11) {
            out[pos++] = UpperChar(s[i]);
        }
    }
}

}  // namespace

char UpperChar(char c) { return static_cast<char>(cp437::ToUpper(static_cast<uint8_t>(c))); }

std::string UpperName(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool IsForbiddenNameChar(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
    return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool NormalizeComponent(std::string_view comp, bool allowWildcards, std::string& out) {
    while (!comp.empty() && comp.back() == ' ') comp.remove_suffix(1);
    if (comp.empty() || comp == "." || comp == "..") return false;
    std::string name, ext;
    bool inExt = false;
    for (char c : comp) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (inExt) return false;
            inExt = true;
            continue;
        }
        if (c == '*' || c == '?') {
            if (!allowWildcards) return false;
        } else if (IsForbiddenNameChar(u)) {
            return false;
        }
        (inExt ? ext : name) += UpperChar(c);
    }
    if (name.empty()) return false;
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    out = ext.empty() ? name : name + "." + ext;
    return true;
}

bool HostToCp437(const std::string& host, std::string& out) {
    out.clear();
    bool exact = true;
    size_t i = 0;
    while (i < host.size()) {
        const unsigned char b = static_cast<unsigned char>(host[i]);
        char32_t u = 0;
        int len = 0;
        if (b < 0x80) { u = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { u = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { u = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { u = b & 0x07; len = 4; }
        bool ok = len > 0 && i + len <= host.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cb = static_cast<unsigned char>(host[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else u = (u << 6) | (cb & 0x3F);
        }
        uint8_t c = 0;
        if (ok && cp437::FromUnicode(u, c) && c != 0) {
            out += static_cast<char>(c);
            i += len;
        } else {
            out += '_';
            exact = false;
            i += ok ? len : 1;
        }
    }
    return exact;
}

std::string DosToHost(std::string_view dosName) { return cp437::ToUtf8(dosName); }

bool Confined(const std::string& path, const std::string& rootReal) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string r(real);
    std::free(real);
    if (rootReal.empty()) return false;
    if (r == rootReal) return true;
    if (rootReal == "/") return true;
    return r.size() > rootReal.size() && r.compare(0, rootReal.size(), rootReal) == 0 &&
           r[rootReal.size()] == '/';
}

namespace {

// One name as the directory read gives it.
struct HostEntry {
    std::string name;
    unsigned char type;  // DT_DIR, ...; DT_UNKNOWN when not given
    bool operator<(const HostEntry& o) const { return name < o.name; }
};

// The common case of a directory whose names are all valid 8.3 names once
// upper-cased, no two alike: each is its own DOS name, so no aliases are
// needed, nor the passes that settle which name keeps its own. False (out
// untouched) otherwise.
bool AllShortAndUnique(const std::vector<HostEntry>& listed, std::vector<NamedEntry>& out) {
    const size_t count = listed.size();
    std::vector<std::string> candidate(count);
    for (size_t i = 0; i < count; ++i)
        if (!ShortCandidate(listed[i].name, candidate[i])) return false;
    // An open-addressed table of indices into candidate, at most half full.
    size_t size = 16;
    while (size < count * 2) size *= 2;
    std::vector<uint32_t> table(size, UINT32_MAX);
    const std::hash<std::string_view> hash;
    for (size_t i = 0; i < count; ++i) {
        size_t slot = hash(candidate[i]) & (size - 1);
        while (table[slot] != UINT32_MAX) {
            if (candidate[table[slot]] == candidate[i]) return false;
            slot = (slot + 1) & (size - 1);
        }
        table[slot] = static_cast<uint32_t>(i);
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i) out[i] = {listed[i].name, std::move(candidate[i]), listed[i].type};
    return true;
}

// Gives every listed entry its DOS name. Host names already in DOS form keep
// them first (a lookup finds those without a listing); then the names the
// table remembers; then the other host names that are valid once
// upper-cased; the rest get new aliases, lowest free number first, in sorted
// host order. table becomes what is to be remembered: the names of entries
// that are gone are dropped, new aliases are added.
void AssignNames(const std::vector<HostEntry>& listed, AliasTable& table, std::vector<NamedEntry>& out) {
    const size_t count = listed.size();
    std::vector<std::string> candidate(count);
    std::vector<bool> valid(count), named(count, false);
    for (size_t i = 0; i < count; ++i) valid[i] = ShortCandidate(listed[i].name, candidate[i]);
    out.resize(count);
    std::unordered_set<std::string> taken;
    taken.reserve(count * 2);
    auto give = [&](size_t i, const std::string& dos) {
        out[i] = {listed[i].name, dos, listed[i].type};
        named[i] = true;
    };
    for (size_t i = 0; i < count; ++i)
        if (valid[i] && DosToHost(candidate[i]) == listed[i].name && taken.insert(candidate[i]).second)
            give(i, candidate[i]);
    AliasTable kept;
    if (!table.names.empty()) {
        std::unordered_map<std::string_view, size_t> index;
        index.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) index.emplace(listed[i].name, i);
        for (const auto& [host, dos] : table.names) {
            const auto it = index.find(host);
            if (it == index.end() || named[it->second]) continue;
            if (!IsValidShortName(dos) || DeviceOf(dos) != Device::None || !taken.insert(dos).second) continue;
            give(it->second, dos);
            kept.names.emplace_back(host, dos);
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (valid[i] && !named[i] && taken.insert(candidate[i]).second) give(i, candidate[i]);
    // Within one pass no name is freed, so the lowest free number of a basis
    // only grows: the search for the next one starts where the last ended.
    std::unordered_map<std::string, int> next;
    for (size_t i = 0; i < count; ++i) {
        if (named[i]) continue;
        std::string base, ext;
        AliasBasis(listed[i].name, base, ext);
        int& n = next[base + "." + ext];
        std::string alias;
        do {
            alias = AliasName(base, ext, ++n);
        } while (!taken.insert(alias).second && n < 999999);
        give(i, alias);
        kept.names.emplace_back(listed[i].name, alias);
    }
    kept.known = table.known;
    table = std::move(kept);
}

}  // namespace

bool ListDirectory(const std::string& hostDir, const std::string& rootReal,
                   std::vector<NamedEntry>& out) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool listed = ListDirectoryAt(fd, hostDir, rootReal, out);
    const int e = errno;
    ::close(fd);
    errno = e;
    return listed;
}

bool ListDirectoryAt(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<NamedEntry>& out) {
    out.clear();
    const int dirFd = ::fcntl(openDir, F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0) return false;
    // The read starts at the directory's beginning whoever read it before.
    ::lseek(dirFd, 0, SEEK_SET);
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        const int e = errno;
        ::close(dirFd);
        errno = e;
        return false;
    }
    std::vector<HostEntry> listed;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // A directory that may be read but not searched still gives
                // the names; nothing can be reached through them.
                if (errno != EACCES) continue;
            } else if (S_ISLNK(st.st_mode) && !Confined(hostDir + "/" + n, rootReal)) {
                continue;
            }
        }
        listed.push_back({n, e->d_type});
    }
    AliasTable table = LoadAliases(dirFd);
    // Where every name is its own DOS name the order does not matter; the
    // numbering of aliases follows the sorted host names.
    if (!table.names.empty() || !AllShortAndUnique(listed, out)) {
        std::sort(listed.begin(), listed.end());
        const AliasTable before = table;
        AssignNames(listed, table, out);
        if (table.names != before.names) {
            // Settled again under the store's lock, from the table as it is
            // now, so that two programs listing at once give the same names.
            AliasLock lock;
            table = LoadAliases(dirFd);
            AssignNames(listed, table, out);
            SaveAliases(dirFd, hostDir, table);
        }
    }
    ::closedir(dir);
    return true;
}

}  // namespace detail

bool IsValidShortName(std::string_view name) {
    std::string norm;
    if (!detail::NormalizeComponent(name, false, norm)) return false;
    return norm == name;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    char p[11], n[11];
    detail::ToFcb(pattern, p);
    detail::ToFcb(name, n);
    for (int i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

}  // namespace dos
