// The configuration program KOVCFG: its globals and procedures. It works on
// KOV.COM (the option bytes at file offsets 3 and 4) and KOV.PRG (the patch
// block) in the current directory, which must be the install directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/files.h"

extern uint8_t OPTIONS;       // copy of KOV.COM file offset 3
extern uint8_t OPTIONS2;      // copy of KOV.COM file offset 4
extern int32_t ARJOFS;        // file offset of slot 0 in KOV.PRG
extern uint8_t SP;            // what QUIT and SAVE writes into SPEED
extern int16_t SPEED;         // the number typed in the delay prompt
extern int16_t CHOICE;        // the number typed at a menu prompt
extern char CH;               // first character of a one-key answer
extern std::string EX;        // answer of the exploding-windows question
extern std::string SS;        // current value shown in the main menu
extern uint16_t I;            // position after the last used slot in BUF (1-based)
extern bool Q;                // ends the menu loop
extern files::File F;         // KOV.COM or KOV.PRG
extern char BUF[60];          // the twenty slots read from KOV.PRG

// The whole program: start-up, menu loop, leaving. Ends through
// proc::ExitProgram (0, or the number of the first file error).
int KOVCFG();

// Start-up and the main menu (settings_menu.cpp).
void STARTUP();
void MAINMENU();
void SAVE();
[[noreturn]] void LEAVE();

// The setting dialogues (setting_dialogs.cpp).
void SETNUMCOLS();
void SETDATEFORMAT();
void SETDTWNDW();
void SETSORT();
void SETMOUSEJUMPS();
void SETEXPLOD();

// The archiver list editor (archivers.cpp, find_arjofs.cpp).
int32_t FIND_ARJOFS();
void SETARCH();

// Answers (answers.cpp). At the end of the input the program leaves as by
// choice 9, so a closed input never makes a prompt spin.
bool READNUMBER(int16_t& n);   // false when the line holds no number
char READCHAR();               // '\r' for an empty line
std::string READTEXT();
void WAITENTER();

// File results (io_check.cpp). IOCHECK ends the program on a pending error;
// DROPRESULT forgets the result of an open, which the seek after it tests.
void IOCHECK();
void DROPRESULT();
[[noreturn]] void FILEERROR(uint16_t code);
