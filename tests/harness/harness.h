// The in-process test harness: a temporary machine (drive folders in a
// temporary directory), the headless display, scripted input, and a
// program's main run until it ends through proc::ExitProgram.
#pragma once

#include <functional>
#include <string>

#include "platform/machine/machine.h"

namespace harness {

// A machine whose drives are folders under a fresh temporary directory.
// Drive C: is mapped by default (folder root/C) and current (C:\).
// Install() makes it the machine of this process (machine::Install) with a
// private state; the destructor removes the directory.
struct TempMachine {
    TempMachine();
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    std::string root;                 // the temporary directory
    machine::MachineConfig config;

    // Maps a drive letter to root/<letter> (created) and returns the folder.
    std::string MapDrive(char letter, bool removable = false, bool readonly = false);
    // Host path of a DOS path on a mapped drive ("C:\DIR\A.TXT"); no checks.
    std::string HostPath(const std::string& dosPath) const;
    // Writes a file (creating the directories on the way) / reads one.
    void WriteFile(const std::string& dosPath, const std::string& content);
    std::string ReadFile(const std::string& dosPath) const;
    void MakeDir(const std::string& dosPath);
    void SetEnv(const std::string& name, const std::string& value);
    void SetCurrent(const std::string& dosDir);
    void Install();
    machine::Machine& M();            // machine::Current() after Install()

    // Set by Install(): later changes of drives, environment and current
    // directory then reach the installed machine too.
    bool installed = false;
};

// Runs a program's main with input from script text (the script language of
// the platform layer; "shot FILE" is relative to the test's output folder).
// Graphics run on the headless display, pauses count instead of sleeping.
// Returns the exit code given to proc::ExitProgram (3 when the script ran out,
// or main's own return value).
int RunProgram(const std::function<int()>& main, const std::string& script);

// Reads the text drawn with the 8 x 8 font whose top-left pixel is (x, y):
// up to maxChars glyphs, matched against the font in any foreground colour
// on any uniform background; stops at the first cell that is no glyph.
// Trailing blanks are dropped.
std::string TextAt(int x, int y, int maxChars = 80);
// True when every pixel of the rectangle has colour index c.
bool RectIs(int x1, int y1, int x2, int y2, int c);
// Colour index at a pixel.
int PixelAt(int x, int y);
// Writes the screen to <test output dir>/<name>.png and returns the path.
std::string SaveScreen(const std::string& name);
// Directory for test output (screenshots): $KOV_TEST_OUTPUT or build/test-output.
std::string OutputDir();

// Makes every failing test that ran a program (or left graphics open) write
// its screen to OutputDir()/<Suite>.<Test>.png. Registered automatically in
// every test program that uses the harness; calling it again does nothing.
void InstallFailureScreenshots();

}  // namespace harness

namespace harness {

// What a text-mode program printed and how it ended.
struct TextRun {
    int code = -1;        // the exit code given to proc::ExitProgram, or main's result
    std::string output;   // standard output, with the answers echoed
};

// Runs a text-mode program's main in-process with input as its standard
// input (the answers, one a line) and captures its standard output. Programs
// it starts share both.
TextRun RunTextProgram(const std::function<int()>& main, const std::string& input);

}  // namespace harness
