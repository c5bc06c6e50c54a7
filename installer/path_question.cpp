// The path question and the checks on the answer.
#include "common/patch_block.h"
#include "installer/install.h"
#include "platform/dos/dos.h"
#include "platform/textscreen/textscreen.h"

namespace {

void WriteQuestion() {
    txt::ClrScr();
    txt::WriteLn();
    txt::WriteLn("   Welcome to the INSTALL program of KOV version 2.10");
    txt::WriteLn();
    txt::WriteLn("   KOV only works with VGA and a mouse. If you don't have both abort");
    txt::WriteLn("   the installation now");
    txt::WriteLn();
    txt::WriteLn("   Please enter the drive and directory you wish to install KOV to.");
    txt::WriteLn("   e.g. C:\\UTILS");
    txt::WriteLn("   Press <ENTER> to abort installation");
    txt::WriteLn();
    txt::WriteLn("   THE PATHNAME CAN BE MAXIMALLY 42 CHARACTERS LONG !!!");
    txt::WriteLn();
    txt::Write("   Path : ");
}

}  // namespace

bool PathTooLong(const std::string& answer) {
    // The directory is stored with its final backslash in 42 characters, so
    // 42 characters without one would need a 43rd.
    if (answer.size() > static_cast<size_t>(patch::kDirMax)) return true;
    // Reached only with a full-length answer, so back() never meets an empty string.
    return answer.size() == static_cast<size_t>(patch::kDirMax) && answer.back() != '\\';
}

// Enter alone passes the length check and comes back as "", which Install takes as the wish to
// stop.
std::string AskTargetPath() {
    for (;;) {
        WriteQuestion();
        std::string answer;
        if (!txt::ReadLn(answer)) return std::string();  // the input ended: as Enter alone
        if (PathTooLong(answer)) {
            txt::WriteLn("   Path too long, <PRESS ENTER>\a");
            // Waits for a line so that the message can be read before the next round clears the
            // screen.
            std::string ignored;
            if (!txt::ReadLn(ignored)) return std::string();
            continue;
        }
        // Only a to z change. TargetFreeSpace relies on it, as it counts drives from the capital
        // letters.
        for (char& c : answer)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return answer;
    }
}

// The answer must not be empty. "C:\UTILS" gives 67 - 64 = 3, while "\UTILS" gives 92 - 64 = 28
// and so -1, which Install treats like a drive with too little space.
int64_t TargetFreeSpace(const std::string& answer) {
    const int drive = static_cast<unsigned char>(answer[0]) - 64;  // A = 1
    if (drive < 1 || drive > 26) return -1;
    return dos::DiskFree(static_cast<uint8_t>(drive));
}

// Trying to enter first lets an existing directory pass. A newly made one is not entered here;
// Install changes to it after the copying.
bool EnterTargetDirectory(const std::string& target) {
    if (dos::ChDir(target) == dos::errOk) return true;
    return dos::MkDir(target) == dos::errOk;
}
