// Scripted input: KOV_SCRIPT names a script file, one step a line, '#'
// starting a comment:
//   move X Y | down [left|right|middle|both] | up | click X Y [right|middle|both]
//   key K | type TEXT | shift on|off | wait N | shot FILE | wheel up|down
//   drop PATH (a host file or folder dropped onto the window)
// Each step takes effect at the next poll (a key step at the next key read or
// poll). When the script is used up the program ends with exit code 3 and the
// message "script ended". The position reached is kept in the machine state,
// so the launcher hands the rest of the script to the next run of the shell.
#pragma once

#include <string>
#include <vector>

namespace input {

struct ScriptStep {
    enum Kind { Move, Down, Up, Click, Key, Type, Shift, Wait, Shot, Wheel, Drop } kind;
    int x = 0, y = 0;
    int buttons = 1;          // Down / Click
    unsigned char ch = 0, scan = 0;  // Key
    bool insertKey = false;          // Key Ins
    std::string text;         // Type: the characters; Shot, Drop: the path (resolved)
    bool on = false;          // Shift
    int count = 0;            // Wait; Wheel: +1 a notch down, -1 up
    int line = 0;             // line of the script file
};

struct ScriptError { std::string message; };  // "FILE:LINE: ..."

// Parses a whole script; throws ScriptError on a malformed line.
std::vector<ScriptStep> ParseScript(const std::string& text, const std::string& fileName,
                                    const std::string& baseDir);

// True when this process reads its input from a script (KOV_SCRIPT).
bool ScriptActive();
// Loads the script of KOV_SCRIPT now (done by the first poll otherwise). A
// malformed script stops the program with a message naming the line.
void LoadScriptFromEnv();

// Makes text the script of this process (the test harness): the whole text is
// checked first and a malformed line throws ScriptError; "shot" files are
// relative to baseDir. The run starts at the position kept in the machine
// state (scriptLine, scriptSubStep), as a run started from KOV_SCRIPT does.
void LoadScriptText(const std::string& text, const std::string& name, const std::string& baseDir);

// The number of polls a step takes: click 3, type one a character, wait N,
// every other step 1.
int StepPolls(const ScriptStep& step);

}  // namespace input
