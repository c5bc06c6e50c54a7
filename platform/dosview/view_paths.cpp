/*
 * Turns slash-separated view paths into DOS paths, and DOS error codes into negated errno values.
 */
#include "platform/dosview/view_paths.h"

#include <cerrno>

#include "platform/dos/dos.h"

namespace dosview {

// For "/" alone it returns true with out left at its defaults; after false, out may already hold a
// letter and part of a path, so it must not be used.
bool ParseViewPath(std::string_view path, ViewPath& out) {
    out = ViewPath{};
    if (path.empty() || path[0] != '/') return false;
    path.remove_prefix(1);
    if (path.empty()) return true;
    const size_t slash = path.find('/');
    const std::string_view letter = path.substr(0, slash);
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') return false;
    out.letter = letter[0];
    out.dos = std::string(1, out.letter) + ":\\";
    if (slash == std::string_view::npos || slash + 1 == path.size()) {
        out.root = true;
        return true;
    }
    // For "/C/A/B" dos starts as "C:\" and rest as "A/B", giving "C:\A\B"; one trailing slash
    // leaves rest empty and is accepted.
    std::string_view rest = path.substr(slash + 1);
    bool first = true;
    while (!rest.empty()) {
        const size_t next = rest.find('/');
        const std::string_view name = rest.substr(0, next);
        if (!dos::IsValidShortName(name) || dos::IsDeviceName(name) || name == "." || name == "..") return false;
        // The drive's root already ends in a backslash, so only later names need one.
        if (!first) out.dos += '\\';
        out.dos += name;
        first = false;
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return true;
}

int ErrnoOf(uint16_t e) {
    switch (e) {
        case dos::errOk: return 0;
        case dos::errFileNotFound:
        case dos::errPathNotFound:
        case dos::errNoMoreFiles:
        case dos::errInvalidDrive: return -ENOENT;
        case dos::errTooManyFiles: return -EMFILE;
        case dos::errAccessDenied: return -EACCES;
        case dos::errInvalidHandle: return -EBADF;
        case dos::errInsufficientMemory: return -ENOMEM;
        case dos::errWriteProtect: return -EROFS;
        case dos::errCurrentDirectory: return -EBUSY;
        case dos::errNotSameDevice: return -EXDEV;
        case dos::errFileExists: return -EEXIST;
        case dos::errInvalidFunction:
        case dos::errInvalidAccess:
        case dos::errInvalidData: return -EINVAL;
        // A code not listed still gives an error, so it cannot pass for success.
        default: return -EIO;
    }
}

}  // namespace dosview
