// One pass of the installer, from the path question to KOVCFG.EXE.
#include <cstdio>
#include <string>

#include "common/io_errors.h"
#include "installer/install.h"
#include "launcher/run_command.h"
#include "platform/dos/dos.h"
#include "platform/process/process.h"
#include "platform/textscreen/textscreen.h"

void InstallError(uint16_t code) {
    txt::WriteLn();
    txt::WriteLn("   Error " + std::to_string(code) + " (" + ioerr::Text(code) + ")");
    txt::NormVideo();
    proc::ExitProgram(code);
}

namespace {

// The terminal gets its own colours back at every end.
[[noreturn]] void End(int code) {
    std::fflush(stdout);
    txt::NormVideo();
    proc::ExitProgram(code);
}

}  // namespace

void StartKovcfg() {
    // Through the launcher's runner, never a host shell; whether it could be
    // started is not looked at.
    std::fflush(stdout);
    runner::Program program;
    std::string error;
    if (runner::FindProgram("KOVCFG.EXE", program, error)) runner::RunProgram(program, {});
}

int Install() {
    std::string source = SourceDirectory();
    const int32_t blockOffset = FindBlockOffset();
    txt::TextBackground(1);
    txt::TextColor(15);

    std::string target = AskTargetPath();
    if (target.empty()) End(0);
    if (TargetFreeSpace(target) < RequiredFreeSpace) {
        txt::ClrScr();
        txt::WriteLn();
        txt::WriteLn("   Not enough disk space on target drive.\a");
        txt::WriteLn("   You need at least 200 Kb free disk space.");
        End(0);
    }
    if (target.back() == '\\') target.pop_back();
    if (source.back() != '\\') source += '\\';
    if (!EnterTargetDirectory(target)) {
        txt::WriteLn("   An error occurred while creating " + target + "\a");
        End(0);
    }
    target += '\\';
    txt::WriteLn();
    CopyDistribution(source, target);
    PointUtilLinesAt(target);
    dos::ChDir(target.substr(0, target.size() - 1));
    PatchInstalledFiles(target, blockOffset);
    StartKovcfg();
    End(0);
}
