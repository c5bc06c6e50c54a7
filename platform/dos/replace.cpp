// Writing a file's new contents without losing the old ones: a copy goes to
// a file of a unique name beside the target (as DOS function 5Ah makes one)
// and takes the target's place only once it is complete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/host_files.h"
#include "platform/dos/run_cache.h"

namespace dos {

uint16_t CreateTemp(std::string_view dir, uint8_t attr, int& handle, std::string& path) {
    handle = -1;
    std::string base(dir);
    if (!base.empty() && base.back() != '\\' && base.back() != ':') base += '\\';
    // The names of one run are tried in turn; another run, or a file left
    // by a run that was stopped, takes a name that is then passed over.
    static unsigned counter = static_cast<unsigned>(::getpid());
    for (int tries = 0; tries < 4096; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "KOV%05X.$$$", (counter++) & 0xFFFFF);
        path = base + name;
        const uint16_t err = CreateNew(path, attr, handle);
        if (err != errFileExists) return err;
    }
    return errAccessDenied;
}

uint16_t ReplaceFile(std::string_view from, std::string_view to) {
    ResolvedPath a, b;
    if (const uint16_t err = Resolve(from, a)) return err;
    if (const uint16_t err = Resolve(to, b)) return err;
    if (a.drive != b.drive) return errNotSameDevice;
    if (const uint16_t err = detail::CheckWritable(a.drive)) return err;
    if (!a.exists) return errFileNotFound;
    if (a.device || b.device || b.dosPath.size() == 3) return errAccessDenied;
    struct stat st;
    if (::lstat(a.hostPath.c_str(), &st) != 0) return detail::FromErrno(errno);
    if (S_ISDIR(st.st_mode)) return errAccessDenied;
    if (b.exists) {
        // The old file as DOS sees it (through a link) must be one that DOS
        // would let be erased; the entry itself is what gets replaced.
        if (::stat(b.hostPath.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0))
            return errAccessDenied;
        if (::lstat(b.hostPath.c_str(), &st) != 0) return detail::FromErrno(errno);
        if (S_ISDIR(st.st_mode)) return errAccessDenied;
    }
    // One step: the target's name holds the old file or the new one, never
    // nothing, and a link or a further name of the old file is replaced as
    // a name, never written through.
    if (::rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0) return detail::FromErrno(errno);
    if (detail::InRun()) {
        detail::RunNoteGone(a.hostPath);
        detail::RunNoteMade(b.hostPath, b.dosPath.substr(b.dosPath.rfind('\\') + 1), DT_REG);
    }
    return errOk;
}

bool IsSpecialFile(std::string_view path) {
    ResolvedPath r;
    if (Resolve(path, r) != errOk || !r.exists || r.device) return false;
    struct stat st;
    return ::stat(r.hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace dos
