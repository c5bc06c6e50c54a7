// Reading a host directory and giving its entries their DOS names: their own
// where they have one, the aliases remembered for the directory, new aliases
// for the rest. A walk over whole drives (the directory tree) names only the
// entries that may be directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/alias_store.h"
#include "platform/dos/births.h"
#include "platform/dos/dos_internal.h"

namespace dos::detail {
namespace {

// One name as the directory read gives it.
struct HostEntry {
    std::string name;
    unsigned char type;  // DT_DIR, ...; DT_UNKNOWN when not given
    uint32_t read;       // its place in the directory read
    uint64_t ino;
    bool operator<(const HostEntry& o) const { return name < o.name; }
};

bool MayBeDirectory(unsigned char type) { return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN; }

// The names of the directory open as openDir, read from its beginning
// whoever read it before. Links that lead outside the drive or nowhere are
// left out. False when it cannot be read (errno tells why). births, when
// given, is handed every entry kept.
bool ReadHostEntries(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<HostEntry>& listed, BirthReader* births, bool* leftOut = nullptr) {
    listed.clear();
    if (leftOut) *leftOut = false;
    if (::lseek(openDir, 0, SEEK_SET) < 0) return false;
    // A small directory is read through a buffer on the stack; one that
    // fills half of it goes on through a large one, in fewer calls.
    char small[32768];
    std::unique_ptr<char[]> large;
    char* buf = small;
    size_t size = sizeof small;
    for (;;) {
        const ssize_t got = ::getdents64(openDir, buf, size);
        if (got <= 0) return true;  // a failing read ends the listing, as the end does
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(openDir, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    // A directory that may be read but not searched still
                    // gives the names; nothing can be reached through them.
                    if (errno != EACCES) continue;
                } else if (S_ISLNK(st.st_mode) && !Confined(hostDir + "/" + std::string(n), rootReal)) {
                    if (leftOut) *leftOut = true;
                    continue;
                }
            }
            listed.push_back({std::string(n), e->d_type, static_cast<uint32_t>(listed.size()), e->d_ino});
            if (births) births->Add(listed.back().name);
        }
        if (!large && static_cast<size_t>(got) > sizeof small / 2) {
            size = 1 << 20;
            large.reset(new char[size]);
            buf = large.get();
        }
    }
}

// Every host name is a DOS name exactly as it stands (upper case, 8.3, no
// device's name).
bool AllInDosForm(const std::vector<HostEntry>& listed) {
    std::string dos;
    for (const HostEntry& e : listed)
        if (!ShortCandidate(e.name, dos) || DosToHost(dos) != e.name) return false;
    return true;
}

// The common case of a directory whose names are all valid 8.3 names once
// upper-cased, no two alike: each is its own DOS name, so no aliases are
// needed, nor the passes that settle which name keeps its own. False (out
// untouched) otherwise; the host names are moved into out.
bool AllShortAndUnique(std::vector<HostEntry>& listed, std::vector<NamedEntry>& out) {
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
    for (size_t i = 0; i < count; ++i) {
        out[i] = {std::move(listed[i].name), std::move(candidate[i]), listed[i].type};
        out[i].ino = listed[i].ino;
    }
    return true;
}

// The names that are settled before any new alias is made: host names
// already in DOS form keep them first (a lookup finds those without a
// listing); then the names the table remembers; then the other host names
// that are valid once upper-cased, the first of them in sorted host order
// where several upper-case alike. The order of listed does not matter.
struct KnownNames {
    std::vector<std::string> dos;
    std::vector<bool> named;
    std::unordered_set<std::string> taken;
    AliasTable kept;  // the remembered names still in use, in their order
};

void SettleKnownNames(const std::vector<HostEntry>& listed, const AliasTable& table, KnownNames& k) {
    const size_t count = listed.size();
    std::vector<std::string> candidate(count);
    std::vector<bool> valid(count);
    for (size_t i = 0; i < count; ++i) valid[i] = ShortCandidate(listed[i].name, candidate[i]);
    k.dos.assign(count, std::string());
    k.named.assign(count, false);
    k.taken.clear();
    k.taken.reserve(count * 2);
    k.kept = AliasTable{};
    auto give = [&](size_t i, const std::string& dos) {
        k.dos[i] = dos;
        k.named[i] = true;
    };
    for (size_t i = 0; i < count; ++i)
        if (valid[i] && DosToHost(candidate[i]) == listed[i].name && k.taken.insert(candidate[i]).second)
            give(i, candidate[i]);
    if (!table.names.empty()) {
        std::unordered_map<std::string_view, size_t> index;
        index.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) index.emplace(listed[i].name, i);
        for (const auto& [host, dos] : table.names) {
            const auto it = index.find(host);
            if (it == index.end() || k.named[it->second]) continue;
            if (!IsValidShortName(dos) || DeviceOf(dos) != Device::None || !k.taken.insert(dos).second) continue;
            give(it->second, dos);
            k.kept.names.emplace_back(host, dos);
        }
    }
    std::unordered_map<std::string_view, size_t> holder;  // candidate -> entry given it in this pass
    for (size_t i = 0; i < count; ++i) {
        if (!valid[i] || k.named[i]) continue;
        if (k.taken.insert(candidate[i]).second) {
            give(i, candidate[i]);
            holder.emplace(candidate[i], i);
            continue;
        }
        const auto it = holder.find(candidate[i]);
        if (it == holder.end() || !(listed[i].name < listed[it->second].name)) continue;
        const size_t before = it->second;
        k.named[before] = false;
        k.dos[before].clear();
        holder.erase(it);
        give(i, candidate[i]);
        holder.emplace(candidate[i], i);
    }
}

// Gives every listed entry (sorted by host name) its DOS name: the known
// names, then new aliases for the rest, lowest free number first, in sorted
// host order. table becomes what is to be remembered: the names of entries
// that are gone are dropped, new aliases are added.
void AssignNames(const std::vector<HostEntry>& listed, AliasTable& table, std::vector<NamedEntry>& out) {
    KnownNames k;
    SettleKnownNames(listed, table, k);
    // Within one pass no name is freed, so the lowest free number of a basis
    // only grows: the search for the next one starts where the last ended.
    std::unordered_map<std::string, int> next;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (k.named[i]) continue;
        std::string base, ext;
        AliasBasis(listed[i].name, base, ext);
        int& n = next[base + "." + ext];
        std::string alias;
        do {
            alias = AliasName(base, ext, ++n);
        } while (!k.taken.insert(alias).second && n < 999999);
        k.dos[i] = alias;
        k.kept.names.emplace_back(listed[i].name, alias);
    }
    out.resize(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        out[i] = {listed[i].name, std::move(k.dos[i]), listed[i].type};
        out[i].ino = listed[i].ino;
    }
    k.kept.known = table.known;
    table = std::move(k.kept);
}

// Names every entry (taking their names out of listed); out comes in the
// order of the directory read.
void NameAll(int dirFd, const std::string& hostDir, std::vector<HostEntry>& listed, std::vector<NamedEntry>& out) {
    // Host names all in DOS form are their own DOS names whatever the store
    // remembers, so it is not read (an image folder's names come from its
    // FAT all the same).
    if (AllInDosForm(listed) && !IsImageFolder(dirFd)) {
        out.resize(listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            out[i].dos = listed[i].name;
            out[i].host = std::move(listed[i].name);
            out[i].type = listed[i].type;
            out[i].ino = listed[i].ino;
        }
        return;
    }
    AliasTable table = LoadAliases(dirFd);
    // Where every name is its own DOS name the order does not matter; the
    // numbering of aliases follows the sorted host names.
    if (table.names.empty() && AllShortAndUnique(listed, out)) return;
    std::sort(listed.begin(), listed.end());
    struct InReadOrder {
        const std::vector<HostEntry>& listed;
        std::vector<NamedEntry>& out;
        ~InReadOrder() {
            std::vector<NamedEntry> read(out.size());
            for (size_t i = 0; i < out.size(); ++i) read[listed[i].read] = std::move(out[i]);
            out = std::move(read);
        }
    } inReadOrder{listed, out};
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

// Names the entries that may be directories as NameAll names them, with no
// work for the files around them where none is needed: a directory whose
// name is in DOS form has it, and one that keeps a remembered alias or its
// valid name is settled without new aliases. False (out untouched) when one
// of them needs a new alias: only the pass over every entry numbers those,
// and it remembers them.
bool NameMaybeDirs(int dirFd, const std::vector<HostEntry>& listed, std::vector<NamedEntry>& out) {
    std::vector<size_t> wanted;
    for (size_t i = 0; i < listed.size(); ++i)
        if (MayBeDirectory(listed[i].type)) wanted.push_back(i);
    std::vector<std::string> dos(wanted.size());
    bool allOwn = true;
    for (size_t w = 0; w < wanted.size(); ++w) {
        const std::string& host = listed[wanted[w]].name;
        if (!ShortCandidate(host, dos[w]) || DosToHost(dos[w]) != host) allOwn = false;
    }
    if (!allOwn) {
        KnownNames k;
        SettleKnownNames(listed, LoadAliases(dirFd), k);
        for (size_t w = 0; w < wanted.size(); ++w) {
            if (!k.named[wanted[w]]) return false;
            dos[w] = std::move(k.dos[wanted[w]]);
        }
    }
    out.clear();
    out.reserve(wanted.size());
    for (size_t w = 0; w < wanted.size(); ++w)
        out.push_back({listed[wanted[w]].name, std::move(dos[w]), listed[wanted[w]].type});
    return true;
}

}  // namespace

bool ListDirectory(const std::string& hostDir, const std::string& rootReal,
                   std::vector<NamedEntry>& out, bool births, bool* leftOut) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool listed = ListDirectoryAt(fd, hostDir, rootReal, out, births, leftOut);
    const int e = errno;
    ::close(fd);
    errno = e;
    return listed;
}

bool ListDirectoryAt(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<NamedEntry>& out, bool births, bool* leftOut) {
    out.clear();
    std::vector<HostEntry> listed;
    // Made only where wanted: its queues cost more than a small folder's read.
    std::optional<BirthReader> reader;
    if (births) reader.emplace(openDir);
    if (!ReadHostEntries(openDir, hostDir, rootReal, listed, reader ? &*reader : nullptr, leftOut)) return false;
    if (reader) reader->Start();
    NameAll(openDir, hostDir, listed, out);
    if (reader) {
        const std::vector<int64_t> born = reader->Finish();
        if (born.size() == out.size())
            for (size_t i = 0; i < out.size(); ++i) out[i].born = born[i];
    }
    return true;
}

bool ListMaybeDirsAt(int openDir, const std::string& hostDir, const std::string& rootReal,
                     std::vector<NamedEntry>& out) {
    out.clear();
    std::vector<HostEntry> listed;
    if (!ReadHostEntries(openDir, hostDir, rootReal, listed, nullptr)) return false;
    if (std::none_of(listed.begin(), listed.end(), [](const HostEntry& e) { return MayBeDirectory(e.type); }))
        return true;
    if (NameMaybeDirs(openDir, listed, out)) return true;
    std::vector<NamedEntry> all;
    NameAll(openDir, hostDir, listed, all);
    for (NamedEntry& e : all)
        if (MayBeDirectory(e.type)) out.push_back(std::move(e));
    return true;
}

}  // namespace dos::detail
