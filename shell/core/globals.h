// Global state of the shell that many parts of it read.
#pragma once

#include <cstdint>
#include <string>

// Option bytes: the shell's copies, written back to the launcher at every
// hand-over.
inline uint8_t OPTIONS = 0;
inline uint8_t OPTIONS2 = 0;

// Display and behaviour flags taken from the option bytes.
inline bool OneColumn = false;
inline bool DateWindow = false;
inline bool EuropeanDate = false;
inline bool MouseJumps = false;
inline bool ExplodeWindows = false;

// Directory of the viewer and the data files, with its final backslash.
inline std::string InstallDir;
inline char LastDriveLetter = 'E';

// Result of the last poll of the main loop.
inline int MouseX = 0, MouseY = 0, Buttons = 0;
// Index of the entry under the last click in the file list.
inline int ClickedIndex = 0;

// Clock texts last drawn; "99" forces the next poll to draw all three.
inline std::string LastHour = "99", LastMinute = "99", LastSecond = "99";

inline bool EscHit = false;
inline bool RetryWanted = false;
inline bool Aborted = false;
inline bool FullView = false;
inline bool ArcOpened = false;
inline std::string ArcName;
inline bool Has4DOS = false;
inline bool EmptyConfirmed = false;

// Answers of the prompts (up to 255 characters).
inline std::string InputLine;
inline std::string SavedLabel;

// Launcher block values read at start-up.
inline int BlockMouseX = 0, BlockMouseY = 0;
inline int BlockCount = 0;

// The launcher's segment (the block lives there); never null while the shell
// runs: without a launcher it is a private copy made from KOV.COM.
inline uint8_t* LauncherSeg = nullptr;
inline bool LauncherPresent = false;
