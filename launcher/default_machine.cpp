#include "launcher/default_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/launcher_block.h"
#include "common/patch_block.h"
#include "launcher/install_stamp.h"
#include "launcher/kov_com.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/process/printable.h"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// The user's own files: copied when missing, never replaced.
bool IsUserData(const std::string& name) {
    return name == "KOV_ARCH.DAT" || name == "KOV_UTIL.DAT" || name == "VIEW.CFG";
}

// The launcher, its window module, the image server and the server of the
// drives' views for DOSBox are host programs that run the machine: they
// stay in the distribution folder and have no place on the DOS drive.
constexpr const char* kHostFiles[] = {"kov", "libkovsdl.so", "kovfat", "kovdosview"};

bool IsHostFile(const std::string& name) {
    for (const char* host : kHostFiles)
        if (name == host) return true;
    return false;
}

// A text every build of the host program has had: one of the launcher's
// messages, the module's one exported name, the server's mount options.
std::string_view MarkOf(const std::string& name) {
    if (name == "kov") return "names no shell at offset 207";
    if (name == "libkovsdl.so") return "kov_sdl_create";
    if (name == "kovdosview") return "subtype=kovdosview";
    return "subtype=kovfat";
}

// In one read of the file's size: the programs are megabytes, and a
// character at a time costs seconds in a debugging build.
bool ReadWhole(const fs::path& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Read in one piece: a byte at a time takes a minute for the programs
    // of a debugging build.
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    data.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), size);
    return !in.bad() && in.gcount() == size;
}

// Writes data beside `to` and renames it over, so that a failed write
// leaves the old file whole. Permissions and modification time are those of
// `like`, the distribution's file: the copy is then exactly as new as it,
// and only a later build is newer.
bool WriteReplacing(const fs::path& to, const std::vector<uint8_t>& data, const fs::path& like,
                    std::error_code& ec) {
    const fs::path temp = to.string() + ".kov-new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            ec = std::make_error_code(std::errc::io_error);
            fs::remove(temp, ec);
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
    }
    fs::permissions(temp, fs::status(like, ec).permissions(), ec);
    const auto when = ec ? fs::file_time_type{} : fs::last_write_time(like, ec);
    if (!ec) fs::last_write_time(temp, when, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

bool CopyReplacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    std::vector<uint8_t> data;
    if (!ReadWhole(from, data)) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    return WriteReplacing(to, data, from, ec);
}

// ARJOFS as the installer finds it: the first "~~" in 30000 bytes from
// file offset 95000, plus 2; -1 when there is none.
long FindArjOfs(const std::vector<uint8_t>& file) {
    const size_t start = patch::kInstallScanStart;
    const size_t end = std::min(file.size(), start + patch::kInstallScanSize);
    for (size_t i = start; i + 1 < end; ++i)
        if (file[i] == '~' && file[i + 1] == '~') return static_cast<long>(i + 2);
    return -1;
}

bool Newer(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const auto ta = fs::last_write_time(a, ec1), tb = fs::last_write_time(b, ec2);
    return ec2 || (!ec1 && ta > tb);
}

std::string Show(const fs::path& p) { return proc::Printable(p.string(), 4096); }

// A host file that earlier starts copied into C:\UTILS: a plain ELF file
// that holds the mark of that program. A file of the user's under the same
// name stays.
bool IsOurOldCopy(const fs::path& file, const std::string& name) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
    std::vector<uint8_t> data;
    if (!ReadWhole(file, data) || data.size() < 4 || std::memcmp(data.data(), "\x7f" "ELF", 4) != 0)
        return false;
    const std::string_view mark = MarkOf(name);
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return text.find(mark) != std::string_view::npos;
}

void RemoveOldHostCopies(const fs::path& utils) {
    for (const std::string name : kHostFiles) {
        const fs::path copy = utils / name;
        std::error_code ec;
        if (IsOurOldCopy(copy, name)) fs::remove(copy, ec);
    }
}

}  // namespace

std::vector<uint8_t> KeepLauncherSettings(const std::vector<uint8_t>& fresh,
                                          const std::vector<uint8_t>& old) {
    if (!kovcom::CheckImage(old).empty() || !kovcom::CheckImage(fresh).empty()) return fresh;
    std::vector<uint8_t> out = fresh;
    out[lblock::kOptions - lblock::kImage] = old[lblock::kOptions - lblock::kImage];
    out[lblock::kOptions2 - lblock::kImage] = old[lblock::kOptions2 - lblock::kImage];
    std::copy_n(old.begin() + lblock::kShellPathFileOffset, lblock::kShellPathSize,
                out.begin() + lblock::kShellPathFileOffset);
    return out;
}

std::vector<uint8_t> KeepPatchBlock(const std::vector<uint8_t>& fresh, const std::vector<uint8_t>& old) {
    const long newOfs = FindArjOfs(fresh), oldOfs = FindArjOfs(old);
    const long first = patch::kExtListLenOfs;  // the block starts 3 bytes before ARJOFS
    if (newOfs < 0 || oldOfs < 0) return fresh;
    if (static_cast<size_t>(newOfs + first + patch::kBlockSize) > fresh.size() ||
        static_cast<size_t>(oldOfs + first + patch::kBlockSize) > old.size())
        return fresh;
    std::vector<uint8_t> out = fresh;
    std::copy_n(old.begin() + oldOfs + first, patch::kBlockSize, out.begin() + newOfs + first);
    return out;
}

namespace {

int CopyDistribution(const std::string& dist, const std::string& utils, const std::string& root,
                     bool announceUpdate, std::string& error) {
    std::error_code ec;
    if (fs::equivalent(dist, utils, ec)) return 0;  // kov runs from C:\UTILS itself
    RemoveOldHostCopies(utils);
    int replaced = 0;
    bool announced = false;
    auto announce = [&] {
        if (!announced && announceUpdate)
            std::printf("Updating the programs in C:\\UTILS from %s\n", Show(dist).c_str());
        announced = true;
    };
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dist, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (ec) {
        error = "cannot read " + Show(dist) + ": " + ec.message();
        return -1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& from : files) {
        const std::string name = from.filename().string();
        if (IsHostFile(name)) continue;
        const fs::path to = fs::path(utils) / name;
        const bool present = fs::exists(to, ec);
        if (present && (IsUserData(name) || !Newer(from, to))) continue;
        announce();
        std::vector<uint8_t> fresh, old;
        bool ok;
        const bool keepsSettings = name == "KOV.COM" || name == "KOV.PRG";
        if (present && keepsSettings && ReadWhole(from, fresh) && ReadWhole(to, old)) {
            ok = WriteReplacing(to, name == "KOV.COM" ? KeepLauncherSettings(fresh, old)
                                                      : KeepPatchBlock(fresh, old),
                                from, ec);
        } else {
            ok = CopyReplacing(from, to, ec);
        }
        if (!ok) {
            error = "cannot copy " + Show(from) + " into C:\\UTILS: " + ec.message();
            return -1;
        }
        ++replaced;
    }
    const fs::path interpreter = fs::path(dist) / "COMMAND.COM", rootCopy = fs::path(root) / "COMMAND.COM";
    if (fs::exists(interpreter, ec) && Newer(interpreter, rootCopy)) {
        if (!CopyReplacing(interpreter, rootCopy, ec)) {
            error = "cannot copy COMMAND.COM into C:\\: " + ec.message();
            return -1;
        }
        ++replaced;
    }
    return replaced;
}

}  // namespace

int UpdateDefaultMachine(const std::string& dist, const std::string& utils, const std::string& root,
                         std::string& error) {
    return CopyDistribution(dist, utils, root, true, error);
}

bool InstallDefaultMachine(std::string& error) {
    std::error_code ec;
    const fs::path dist = machine::ProgramFolder(ec);
    if (ec) {
        error = "cannot find the distribution folder: " + ec.message();
        return false;
    }
    dos::ResolvedPath image, utils, root;
    // Nothing changed since the last check left C:\UTILS up to date (the
    // stamp names KOV.COM there too): nothing to do.
    const std::string stamp = machine::DefaultMachineDir() + "/installed";
    if (dos::Resolve("C:\\UTILS", utils) == dos::errOk && utils.exists && dos::Resolve("C:\\", root) == dos::errOk &&
        StampHolds(stamp, {dist.string(), utils.hostPath, root.hostPath}))
        return true;
    const bool installed = dos::Resolve("C:\\UTILS\\KOV.COM", image) == dos::errOk && image.exists;
    uint16_t rc = installed ? static_cast<uint16_t>(dos::errOk) : dos::MkDir("C:\\UTILS");
    if ((rc != dos::errOk && rc != dos::errAccessDenied) ||
        dos::Resolve("C:\\UTILS", utils) != dos::errOk || !utils.exists ||
        dos::Resolve("C:\\", root) != dos::errOk) {
        error = "cannot create C:\\UTILS (DOS error " + std::to_string(rc) + ")";
        return false;
    }
    if (!installed)
        std::printf("Installing the distribution from %s into C:\\UTILS\n", Show(dist).c_str());
    if (CopyDistribution(dist.string(), utils.hostPath, root.hostPath, installed, error) < 0) return false;
    WriteStamp(stamp, {dist.string(), utils.hostPath, root.hostPath});
    return true;
}

}  // namespace launcher
