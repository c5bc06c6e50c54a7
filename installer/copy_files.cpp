// Copying the distribution into the target directory.
#include "installer/install.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"
#include "platform/dos/host_files.h"
#include "platform/textscreen/textscreen.h"

const char* const DistributionFiles[9] = {
    "KOV.COM", "KOV.PRG", "KOVCFG.EXE", "KOV_UTIL.DAT", "KOV_ARCH.DAT", "V.COM", "VIEW.CFG", "KOV210.DOC", "WHATS.NEW",
};

namespace {

constexpr uint32_t kBufferSize = 65535;

// Of the failures here only the lack of a buffer ends the installer; file errors are fetched
// through IOResult and dropped, and the copying goes on with the next name.
void CopyOne(const std::string& from, const std::string& to) {
    if (dos::SameFile(from, to)) return;  // copying a file onto itself would empty it
    void* buffer = dos::GetMem(kBufferSize);
    if (!buffer) InstallError(dos::errInsufficientMemory);
    files::File in, out;
    files::Assign(in, from);
    files::Assign(out, to);
    // The source is only read, so a read-only file is copied like any other.
    const uint8_t mode = files::FileMode;
    // FileMode is shared by the whole program, so it is put back right after this one open.
    files::FileMode = dos::omRead;
    files::Reset(in);
    files::FileMode = mode;
    files::IOResult();
    files::Rewrite(out);
    files::IOResult();
    // A file of 100000 bytes goes over as blocks of 65535 and 34465, and the next read, which gets
    // 0, ends the loop. Since got starts at 0 in each round, a read that delivers nothing ends it
    // too.
    for (;;) {
        uint32_t got = 0, put = 0;
        files::BlockRead(in, buffer, kBufferSize, got);
        files::IOResult();
        if (got == 0) break;
        files::BlockWrite(out, buffer, got, put);
        files::IOResult();
        // A short write gives up on this file and leaves what was written so far.
        if (put < got) break;
    }
    if (in.open) files::Close(in);
    files::IOResult();
    if (out.open) files::Close(out);
    files::IOResult();
    dos::FreeMem(buffer);
    dos::CopyExecutePermission(from, to);
}

}  // namespace

// The names are simply appended, so without the final backslash C:\UTILS would yield
// C:\UTILSKOV.COM.
void CopyDistribution(const std::string& source, const std::string& target) {
    for (const char* name : DistributionFiles) {
        txt::WriteLn(std::string("   Copying file ") + name);
        CopyOne(source + name, target + name);
    }
}
