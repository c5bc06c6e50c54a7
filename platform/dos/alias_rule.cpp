// Which host names are DOS names as they stand, and the short alias of a name
// that is not: the rule of FAT file systems for long names. The name is
// upper-cased through the code page's own table, spaces and all periods but
// the last are dropped, characters a short name cannot hold become '_', and
// the first six characters of the name take a tail ~N.
#include <algorithm>

#include "platform/dos/cp437.h"
#include "platform/dos/dos_internal.h"

namespace dos::detail {

namespace {

// A character of the alias: upper case, or '_' for one DOS forbids.
char AliasChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (IsForbiddenNameChar(u) || c == '*' || c == '?') ? '_' : UpperChar(c);
}

}  // namespace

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
    if (!HostToCp437(host, cp)) return false;
    // A letter whose capital drops its accent would give a name that no
    // longer reads as the host's: such a name gets an alias.
    for (char c : cp)
        if (!cp437::UpperKeepsLetter(static_cast<uint8_t>(c))) return false;
    candidate = UpperName(cp);
    return IsValidShortName(candidate) && DeviceOf(candidate) == Device::None;
}

void AliasBasis(const std::string& host, std::string& base, std::string& ext) {
    std::string cp;
    HostToCp437(host, cp);
    std::string body;
    for (char c : cp)
        if (c != ' ') body += c;
    const size_t start = body.find_first_not_of('.');
    body = start == std::string::npos ? "" : body.substr(start);
    const size_t dot = body.rfind('.');
    base.clear();
    ext.clear();
    for (size_t i = 0; i < (dot == std::string::npos ? body.size() : dot) && base.size() < 6; ++i)
        if (body[i] != '.') base += AliasChar(body[i]);
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < body.size() && ext.size() < 3; ++i) ext += AliasChar(body[i]);
    if (base.empty()) base = "_";
}

std::string AliasName(const std::string& base, const std::string& ext, int n) {
    const std::string tail = "~" + std::to_string(n);
    std::string name = base.substr(0, std::min<size_t>(base.size(), 8 - tail.size())) + tail;
    return ext.empty() ? name : name + "." + ext;
}

}  // namespace dos::detail
