// DOS names: 8.3 form, wildcards, aliases of host names that DOS cannot show.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <unordered_set>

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

std::string CleanPart(std::string_view s, size_t max) {
    std::string out;
    for (char c : s) {
        if (out.size() >= max) break;
        const unsigned char u = static_cast<unsigned char>(c);
        out += (IsForbiddenNameChar(u) || c == '.' || c == '*' || c == '?') ? '_' : UpperChar(c);
    }
    return out;
}

// Splits a CP437 host name into the alias's base (up to 6 characters) and
// extension (up to 3, from the last dot). Leading dots are dropped.
void AliasParts(const std::string& cp, std::string& base, std::string& ext) {
    size_t start = 0;
    while (start < cp.size() && cp[start] == '.') ++start;
    const std::string body = cp.substr(start);
    const size_t dot = body.rfind('.');
    base = CleanPart(dot == std::string::npos ? std::string_view(body) : std::string_view(body).substr(0, dot), 6);
    ext = dot == std::string::npos ? "" : CleanPart(std::string_view(body).substr(dot + 1), 3);
    if (base.empty()) base = "_";
}

std::string AliasName(const std::string& base, const std::string& ext, int n) {
    const std::string tail = "~" + std::to_string(n);
    std::string name = base.substr(0, std::min<size_t>(base.size(), 8 - tail.size())) + tail;
    return ext.empty() ? name : name + "." + ext;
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

// The 8.3 name a host name has once upper-cased; false when it has none (not
// a valid 8.3 name, characters without a CP437 form, or a device's name).
bool ShortCandidate(const std::string& host, std::string& candidate) {
    // A plain ASCII name is its own CP437 form: upper-cased, it is valid when
    // it is 1 to 8 allowed characters, then a dot and 1 to 3 more (the
    // rules of NormalizeComponent, checked without building its parts).
    if (host.size() <= 12 && std::all_of(host.begin(), host.end(), [](char c) { return c > 0; })) {
        candidate = UpperName(host);
        const size_t dot = candidate.find('.');
        const size_t name = dot == std::string::npos ? candidate.size() : dot;
        const size_t ext = dot == std::string::npos ? 0 : candidate.size() - dot - 1;
        if (name < 1 || name > 8 || (dot != std::string::npos && (ext < 1 || ext > 3))) return false;
        for (size_t i = 0; i < candidate.size(); ++i) {
            const unsigned char u = static_cast<unsigned char>(candidate[i]);
            if (i != dot && (IsForbiddenNameChar(u) || u == '*' || u == '?')) return false;
        }
        return DeviceOf(candidate) == Device::None;
    }
    std::string cp;
    const bool exact = HostToCp437(host, cp);
    candidate = UpperName(cp);
    return exact && IsValidShortName(candidate) && DeviceOf(candidate) == Device::None;
}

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

}  // namespace

bool ListDirectory(const std::string& hostDir, const std::string& rootReal,
                   std::vector<NamedEntry>& out) {
    out.clear();
    DIR* dir = ::opendir(hostDir.c_str());
    if (!dir) return false;
    std::vector<HostEntry> listed;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            const std::string full = hostDir + "/" + n;
            if (::lstat(full.c_str(), &st) != 0) {
                // A directory that may be read but not searched still gives
                // the names; nothing can be reached through them.
                if (errno != EACCES) continue;
            } else if (S_ISLNK(st.st_mode) && !Confined(full, rootReal)) {
                continue;
            }
        }
        listed.push_back({n, e->d_type});
    }
    ::closedir(dir);
    std::sort(listed.begin(), listed.end());
    if (AllShortAndUnique(listed, out)) return true;
    std::vector<std::string> names;
    names.reserve(listed.size());
    for (const auto& l : listed) names.push_back(l.name);

    const size_t count = names.size();
    std::vector<std::string> candidate(count);
    std::vector<bool> valid(count), named(count, false);
    for (size_t i = 0; i < count; ++i) valid[i] = ShortCandidate(names[i], candidate[i]);
    out.resize(count);
    std::unordered_set<std::string> taken;
    taken.reserve(count * 2);
    // Real names: a host name already in DOS form keeps it first, then the
    // others that are valid once upper-cased, in sorted order.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            if (!valid[i] || named[i]) continue;
            if (pass == 0 && DosToHost(candidate[i]) != names[i]) continue;
            if (!taken.insert(candidate[i]).second) continue;
            out[i] = {names[i], candidate[i], listed[i].type};
            named[i] = true;
        }
    }
    // Aliases, numbered in sorted host order, never equal to a real name.
    std::map<std::string, int> next;
    for (size_t i = 0; i < count; ++i) {
        if (named[i]) continue;
        std::string cp, base, ext;
        HostToCp437(names[i], cp);
        AliasParts(cp, base, ext);
        int& n = next[base + "." + ext];
        std::string alias;
        do {
            alias = AliasName(base, ext, ++n);
        } while (!taken.insert(alias).second && n < 999999);
        out[i] = {names[i], alias, listed[i].type};
    }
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
