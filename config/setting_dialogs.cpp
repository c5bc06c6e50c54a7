// The six setting dialogues behind the main menu. They change OPTIONS,
// OPTIONS2 and SP in memory only; QUIT and SAVE writes them.
#include "common/options.h"
#include "config/kovcfg.h"
#include "platform/textscreen/textscreen.h"

namespace {

// Asks one question per dialogue on a cleared green screen and turns the typed line into a changed
// bit, bit field or byte. The two-way questions share one loop that repeats until the answer is
// usable; the sort, mouse and exploding-windows questions take any line and fall back to a fixed
// result. Each dialogue touches only its own bits, so the other settings in the same option byte
// survive. If the input ends at a prompt, the program leaves from there and unsaved changes are
// lost.
void GreenScreen() {
    txt::TextBackground(2);
    txt::ClrScr();
}

// The other seven bits keep their value: 0x11 with bit 0x20 on becomes 0x31, and with bit 0x10 off
// becomes 0x01.
void SetBit(uint8_t& byte, uint8_t bit, bool on) {
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// A dialogue that repeats until the answer is '1' or '2'; true for '2'.
bool OneOrTwo(const char* const* lines, int count, const char* prompt) {
    for (;;) {
        GreenScreen();
        for (int k = 0; k < count; ++k) txt::WriteLn(lines[k]);
        txt::Write(prompt);
        // Only the first character counts, so "12" is taken as '1'; an empty line gives '\r' and
        // asks again.
        CH = READCHAR();
        if (CH == '1' || CH == '2') return CH == '2';
    }
}

}  // namespace

void SETNUMCOLS() {
    static const char* const kLines[] = {
        "",
        "   Enter number of columns to be on screen (1 or 2) at startup.",
        "   With 2 columns only Filename, Extension and Size are displayed,",
        "   with 1 column all filedata are displayed.",
        "   NOTE : the number of columns can be toggled from within KOV",
        "",
    };
    // Negated because the bit stands for one column while OneOrTwo is true for '2': answer '1'
    // sets 0x20, answer '2' clears it. The count passed must equal the number of entries in
    // kLines.
    SetBit(OPTIONS, opt::kOneColumn, !OneOrTwo(kLines, 6, "   Number of Columns : "));
}

void SETDATEFORMAT() {
    static const char* const kLines[] = {
        "",
        "   Enter",
        "   1 : American Date Format (MM-DD-YY)",
        "   2 : European Date Format (DD-MM-YY)",
        "",
    };
    SetBit(OPTIONS, opt::kEuropeanDate, OneOrTwo(kLines, 5, "   Choice : "));
}

void SETDTWNDW() {
    static const char* const kLines[] = {
        "",
        "   Enter",
        "   1 : NO window displaying Date and Time at startup",
        "   2 : YES window displaying Date and Time at startup",
        "",
        "   NOTE : the presence of this window can be toggled from within KOV",
        "",
    };
    SetBit(OPTIONS, opt::kDateWindow, OneOrTwo(kLines, 7, "   Choice : "));
}

void SETSORT() {
    GreenScreen();
    txt::WriteLn();
    txt::WriteLn("   The files in a directory will be displayed in a sorted order.");
    txt::WriteLn("   Choose the order in which to sort the files at startup.");
    txt::WriteLn("   NOTE : The sort order can be changed from within KOV");
    txt::WriteLn();
    txt::WriteLn("   1 : Sorted by Name");
    txt::WriteLn("   2 : Sorted by Extension");
    txt::WriteLn("   3 : Sorted by Size");
    txt::WriteLn("   4 : Sorted by Time");
    txt::WriteLn("   5 : Not Sorted, i.e. displayed in the order they were written onto disk");
    txt::WriteLn();
    txt::Write("   Choice : ");
    CH = READCHAR();
    // Any other answer keeps the present order. With OPTIONS 0x11, answer '3' clears the low three
    // bits to 0x10 and gives 0x13.
    if (CH >= '1' && CH <= '5')
        OPTIONS = static_cast<uint8_t>((OPTIONS & ~opt::kSortMask) | (CH - '0'));
}

void SETMOUSEJUMPS() {
    GreenScreen();
    txt::WriteLn();
    txt::WriteLn("   Sometimes when you press a button, a window pops up with options");
    txt::WriteLn("   to click on.");
    txt::WriteLn("   Your mouse cursor will jump to a place inside this window.");
    txt::WriteLn("   If you don't want this to happen, for instance because your mouse pad");
    txt::WriteLn("   covers precisely your screen, then you can turn this \"jumping\" off.");
    txt::WriteLn("   Type 'n' or 'N' for No Jumping, any other key for Yes.");
    txt::WriteLn();
    txt::WriteLn("   NOTE : You can toggle this option from inside KOV, under the \"Disp\"-button.");
    txt::WriteLn();
    txt::Write("   Jumping : ");
    const std::string answer = READTEXT();
    // The empty test comes first because Enter alone counts as Yes.
    const bool no = !answer.empty() && (answer[0] == 'n' || answer[0] == 'N');
    SetBit(OPTIONS2, opt::kMouseJumps, !no);
}

void SETEXPLOD() {
    GreenScreen();
    txt::WriteLn();
    txt::WriteLn("   If you want the windows in KOV to explode to your screen choose \"Yes\",");
    txt::WriteLn("   otherwise choose \"No\".");
    txt::WriteLn();
    txt::WriteLn("   NOTE : You can toggle this option from inside KOV, under the \"Disp\"-button.");
    txt::WriteLn();
    txt::Write("   Answer (y/n) : ");
    EX = READTEXT();
    // The whole line is compared, so "yes" counts as No; SP then stays as it was.
    if (EX != "y" && EX != "Y") {
        SetBit(OPTIONS2, opt::kExplodeWindows, false);
        return;
    }
    SetBit(OPTIONS2, opt::kExplodeWindows, true);
    // The delay screen keeps the green of the question.
    for (;;) {
        txt::ClrScr();
        txt::WriteLn();
        txt::WriteLn("   Exploding windows uses a delay that depends on the speed of your machine.");
        txt::WriteLn("   Faster machines need higher values.");
        txt::WriteLn("   The suggested value for a 33 MHz 80386 is 10, for a 16 MHz 80386(SX) is 5.");
        txt::WriteLn("   Other processortypes and speeds will have to experiment with this.");
        txt::WriteLn();
        txt::Write("   Enter value (between 0 and 255) : ");
        // READNUMBER leaves SPEED untouched when it fails, so its result is tested first;
        // otherwise "abc" would pass with the number from before. 300 fits 16 bits and is refused
        // only by the range test.
        if (READNUMBER(SPEED) && SPEED >= 0 && SPEED <= 255) break;
    }
    // The loop lets only 0 to 255 through, so the cast loses nothing.
    SP = static_cast<uint8_t>(SPEED);
}
