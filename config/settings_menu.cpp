// Start-up, the main menu and QUIT and SAVE.
#include <string>

#include "common/options.h"
#include "common/patch_block.h"
#include "config/kovcfg.h"
#include "platform/process/process.h"
#include "platform/textscreen/textscreen.h"

// Loads the two option bytes and locates the patch block, then loops over the menu until a choice
// ends it, and leaves with exit code 0. The dialogues work on the globals defined here, and only
// choice 8 writes those back. The archiver editor writes its own files straight away, so choice 9
// does not take its changes back. All steps share the one file variable F, so each file is closed
// before the next is assigned.
uint8_t OPTIONS = 0;
uint8_t OPTIONS2 = 0;
int32_t ARJOFS = 0;
uint8_t SP = 10;
int16_t SPEED = 0;
int16_t CHOICE = 0;
char CH = 0;
std::string EX;
std::string SS;
uint16_t I = 0;
bool Q = false;
files::File F;

namespace {

const char* SortName(int order) {
    switch (order) {
        case 1: return "Name";
        case 2: return "Extension";
        case 3: return "Size";
        case 4: return "Time";
        case 5: return "Not sorted";
        default: return nullptr;
    }
}

void WriteMenu() {
    txt::TextBackground(1);
    txt::ClrScr();
    txt::WriteLn();
    txt::WriteLn("   Welcome to the KOV configuration program");
    txt::WriteLn();
    txt::WriteLn("   Options :");
    txt::WriteLn();
    txt::WriteLn("   1 : Set startup number of columns to display (1 or 2)");
    SS = (OPTIONS & opt::kOneColumn) ? "1" : "2";
    txt::WriteLn("       Current : " + SS + " columns");
    txt::WriteLn("   2 : Set Date format European(DD-MM-YY) or American(MM-DD-YY)");
    SS = (OPTIONS & opt::kEuropeanDate) ? "European" : "American";
    txt::WriteLn("       Current : " + SS);
    txt::WriteLn("   3 : Set Date-Time-window present at startup (Yes or No)");
    SS = (OPTIONS & opt::kDateWindow) ? "Yes" : "No";
    txt::WriteLn("       Current : " + SS);
    txt::WriteLn("   4 : Add or Delete Archivers");
    txt::WriteLn("   5 : Set Sort order at startup");
    // Orders 0, 6 and 7 have no name; the shell sorts nothing by them.
    const int order = OPTIONS & opt::kSortMask;
    SS = SortName(order) ? SortName(order) : "an undefined order (" + std::to_string(order) + ")";
    txt::WriteLn("       Current : Sort by " + SS);
    txt::WriteLn("   6 : Set mouse jumps (Yes or No), Default = Yes");
    txt::WriteLn("   7 : Set Exploding Windows (Yes or No), Default = No");
    txt::WriteLn("   8 : QUIT and SAVE");
    txt::WriteLn("   9 : QUIT without save");
    txt::WriteLn();
    txt::Write("   Enter your choice : ");
}

}  // namespace

void STARTUP() {
    txt::TextColor(15);
    Q = false;
    files::Assign(F, "KOV.COM");
    files::Reset(F);
    DROPRESULT();
    files::Seek(F, 3);
    IOCHECK();
    uint8_t bytes[2] = {0, 0};
    uint32_t done = 0;
    files::BlockRead(F, bytes, 2, done);
    IOCHECK();
    // A short read raises no I/O error, so the count has to be tested as well.
    if (done < 2) FILEERROR(100);  // too short to hold the option bytes
    OPTIONS = bytes[0];
    OPTIONS2 = bytes[1];
    files::Close(F);
    IOCHECK();
    // Needs F closed, as it opens KOV.PRG through the same variable. It ends the program if there
    // is no usable block, so the menu runs only with a valid ARJOFS.
    ARJOFS = FIND_ARJOFS();
    // The stored SPEED is not read: a save writes 10 unless SETEXPLOD has taken another number.
    SP = 10;
}

void MAINMENU() {
    while (!Q) {
        WriteMenu();
        // CHOICE keeps its old value when the line holds no number, so going on would repeat the
        // previous choice.
        if (!READNUMBER(CHOICE)) continue;
        switch (CHOICE) {
            case 1: SETNUMCOLS(); break;
            case 2: SETDATEFORMAT(); break;
            case 3: SETDTWNDW(); break;
            case 4: SETARCH(); break;
            case 5: SETSORT(); break;
            case 6: SETMOUSEJUMPS(); break;
            case 7: SETEXPLOD(); break;
            case 8:
                SAVE();
                Q = true;
                break;
            case 9: Q = true; break;
            default: break;
        }
    }
}

void SAVE() {
    uint32_t done = 0;
    files::Assign(F, "KOV.COM");
    files::Reset(F);
    DROPRESULT();
    files::Seek(F, 3);
    IOCHECK();
    const uint8_t bytes[2] = {OPTIONS, OPTIONS2};
    files::BlockWrite(F, bytes, 2, done);
    IOCHECK();
    files::Close(F);
    IOCHECK();

    files::Assign(F, "KOV.PRG");
    files::Reset(F);
    DROPRESULT();
    // With ARJOFS 96000 this is offset 96107. FIND_ARJOFS has checked that the file reaches this
    // byte, so the write replaces it and adds nothing.
    files::Seek(F, ARJOFS + patch::kSpeedOfs);
    IOCHECK();
    files::BlockWrite(F, &SP, 1, done);
    IOCHECK();
    files::Close(F);
    IOCHECK();
}

// Also reached from the answer functions when the input ends, so nothing is saved here.
void LEAVE() {
    txt::TextBackground(0);
    txt::TextColor(7);
    txt::ClrScr();
    txt::NormVideo();
    proc::ExitProgram(0);
}

int KOVCFG() {
    STARTUP();
    MAINMENU();
    // Does not return, which is why no return statement follows.
    LEAVE();
}
